tallix_test(common_tests archiver_choice_test.cpp text_test.cpp config_record_test.cpp
            strip_list_test.cpp pcboard_inputs_test.cpp settings_file_test.cpp LIBS tallix_common)
