tallix_test(fault_tests counter/faults_test.cpp LIBS tallix_counter PROGRAMS tallix)
tallix_test(board_lock_tests programs/board_lock_test.cpp PROGRAMS tallix prepix)
tallix_test(output_commit_tests programs/output_commit_test.cpp LIBS tallix_counter tallix_preparer
            PROGRAMS tallix prepix)
# tallix --watch with the kernel's own events.
tallix_test(watch_program_tests programs/watch_program_test.cpp PROGRAMS tallix)
