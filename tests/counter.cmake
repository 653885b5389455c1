tallix_test(counter_tests directory_scan_test.cpp menu_file_test.cpp header_blocks_test.cpp
            plain_display_test.cpp run_driver_test.cpp file_library_test.cpp library_outputs_test.cpp
            LIBS tallix_counter)
tallix_test(tallix_program_tests tallix_program_test.cpp LIBS tallix_counter
            PROGRAMS tallix tallix186)
target_compile_definitions(tallix_program_tests PRIVATE TALLIX_SOURCE_DIR="${PROJECT_SOURCE_DIR}")
# The web library in a browser: Chromium (skipped, and named by make check, where
# it could not be installed).
tallix_test(web_library_tests web_library_test.cpp LIBS tallix_counter)
tallix_test(output_guard_tests output_guard_test.cpp LIBS tallix_counter PROGRAMS tallix)
tallix_test(file_area_audit_tests file_area_audit_test.cpp LIBS tallix_counter PROGRAMS tallix)
# The feed read back with an XML parser: expat, for the tests only.
find_package(EXPAT REQUIRED)
tallix_test(atom_feed_tests atom_feed_test.cpp LIBS tallix_counter EXPAT::EXPAT)
# The feed read by a feed reader library (python3-feedparser), and the board
# after a run read by DOS software (DOSBox); each skips itself, named by make
# check, where its client could not be installed.
tallix_test(feed_reader_tests feed_reader_test.cpp LIBS tallix_counter)
tallix_test(dos_client_tests dos_client_test.cpp PROGRAMS tallix)
