tallix_test(power_cut_tests power_cut_test.cpp power_cut_file_system.cpp
            LIBS tallix_counter tallix_preparer tallix_tools)
