tallix_test(platform_tests dos_drives_test.cpp dos_file_test.cpp output_batch_test.cpp replacement_test.cpp
            critical_error_test.cpp thread_safety_test.cpp temp_files_test.cpp LIBS tallix_platform)
