tallix_test(common_tests common/archiver_choice_test.cpp common/text_test.cpp
            common/config_record_test.cpp common/strip_list_test.cpp common/pcboard_inputs_test.cpp
            common/settings_file_test.cpp LIBS tallix_common)
