tallix_test(platform_tests platform/dos_drives_test.cpp platform/dos_file_test.cpp
            platform/output_batch_test.cpp platform/replacement_test.cpp
            platform/critical_error_test.cpp platform/thread_safety_test.cpp
            platform/temp_files_test.cpp LIBS tallix_platform)
