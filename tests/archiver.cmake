# Archiving the combined list: the program search, the child process on a
# pseudo-terminal, runArchiver with fake archivers, and whole runs.
add_executable(archiver_fake support/archiver_fake.cpp)

tallix_test(archiver_tests platform/program_search_test.cpp platform/child_process_test.cpp
            counter/outputs/archiver_test.cpp LIBS tallix_counter PROGRAMS archiver_fake)
tallix_test(archiver_program_tests counter/outputs/archiver_program_test.cpp LIBS tallix_counter
            PROGRAMS tallix archiver_fake)

# The archiver's output drawn into the window needs the kit's virtual screen.
tallix_test(archiver_window_tests counter/screen/archiver_window_test.cpp
            LIBS tallix_counter tallix_screen)
