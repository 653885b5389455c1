# What the programs tell the sysop: diagnostic lines, tallix --check,
# --version and unknown arguments.
tallix_test(diagnostics_tests programs/diagnostics_test.cpp counter/plan/board_check_test.cpp
            programs/program_version_test.cpp
            LIBS tallix_counter PROGRAMS tallix tallix186 prepix tallixcfg pcbview)
