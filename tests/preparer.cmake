tallix_test(prepix_unit_tests preparer/header_skip_test.cpp preparer/prepix_failures_test.cpp
            LIBS tallix_preparer)
tallix_test(prepix_program_tests preparer/prepix_program_test.cpp PROGRAMS prepix)
tallix_test(prepix_tallix_tests preparer/prepix_tallix_test.cpp PROGRAMS prepix tallix)
