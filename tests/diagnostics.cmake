# What the programs tell the sysop: diagnostic lines, tallix --check,
# --version and unknown arguments.
tallix_test(diagnostics_tests diagnostics_test.cpp board_check_test.cpp program_version_test.cpp
            LIBS tallix_counter PROGRAMS tallix tallix186 prepix tallixcfg pcbview)
