tallix_test(fault_tests faults_test.cpp LIBS tallix_counter PROGRAMS tallix)
tallix_test(board_lock_tests board_lock_test.cpp PROGRAMS tallix prepix)
tallix_test(output_commit_tests output_commit_test.cpp LIBS tallix_counter tallix_preparer
            PROGRAMS tallix prepix)
