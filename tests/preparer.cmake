tallix_test(prepix_unit_tests header_skip_test.cpp prepix_failures_test.cpp
            LIBS tallix_preparer)
tallix_test(prepix_program_tests prepix_program_test.cpp PROGRAMS prepix)
tallix_test(prepix_tallix_tests prepix_tallix_test.cpp PROGRAMS prepix tallix)
