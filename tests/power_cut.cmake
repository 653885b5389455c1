tallix_test(power_cut_tests programs/power_cut_test.cpp support/power_cut_file_system.cpp
            LIBS tallix_counter tallix_preparer tallix_tools)
