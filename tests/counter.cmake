tallix_test(counter_tests counter/scan/directory_scan_test.cpp counter/outputs/menu_file_test.cpp
            counter/outputs/header_blocks_test.cpp counter/plain_display_test.cpp
            counter/run_driver_test.cpp counter/library/file_library_test.cpp
            counter/library/library_outputs_test.cpp LIBS tallix_counter)
tallix_test(tallix_program_tests counter/tallix_program_test.cpp LIBS tallix_counter
            PROGRAMS tallix tallix186)
target_compile_definitions(tallix_program_tests PRIVATE TALLIX_SOURCE_DIR="${PROJECT_SOURCE_DIR}")
# The web library in a browser: Chromium (skipped, and named by make check, where
# it could not be installed).
tallix_test(web_library_tests counter/library/web_library_test.cpp LIBS tallix_counter)
tallix_test(output_guard_tests counter/plan/output_guard_test.cpp LIBS tallix_counter
            PROGRAMS tallix)
tallix_test(file_area_audit_tests counter/audit/file_area_audit_test.cpp LIBS tallix_counter
            PROGRAMS tallix)
# The feed read back with an XML parser: expat, for the tests only.
find_package(EXPAT REQUIRED)
tallix_test(atom_feed_tests counter/library/atom_feed_test.cpp LIBS tallix_counter EXPAT::EXPAT)
# The feed read by a feed reader library (python3-feedparser), and the board
# after a run read by DOS software (DOSBox); each skips itself, named by make
# check, where its client could not be installed.
tallix_test(feed_reader_tests counter/library/feed_reader_test.cpp LIBS tallix_counter)
tallix_test(dos_client_tests programs/dos_client_test.cpp PROGRAMS tallix)
# tallix --watch: its decisions against a scripted source and clock, and the
# bytes of every update against a full run's at the same minute.
tallix_test(watch_tests counter/watch/watch_loop_test.cpp counter/watch/directory_update_test.cpp
            counter/watch/watch_check_test.cpp
            LIBS tallix_counter)
