tallix_test(fault_tests faults_test.cpp LIBS tallix_counter PROGRAMS tallix)
