tallix_test(tools_unit_tests common/cp437_test.cpp tools/config_fields_test.cpp
            tools/config_text_test.cpp tools/tallixcfg_command_test.cpp LIBS tallix_tools)
tallix_test(tools_program_tests tools/tools_program_test.cpp LIBS tallix_tools
            PROGRAMS tallixcfg tallix)
tallix_test(pcbview_unit_tests tools/display_file_test.cpp tools/screen_render_test.cpp
            LIBS tallix_tools)
tallix_test(pcbview_program_tests tools/pcbview_menu_test.cpp LIBS tallix_tools
            PROGRAMS tallix pcbview)
# The sample board and make demo, from the source tree.
tallix_test(tools_demo_tests tools/tools_demo_test.cpp PROGRAMS tallix tallixcfg pcbview)
target_compile_definitions(tools_demo_tests PRIVATE TALLIX_SOURCE_DIR="${PROJECT_SOURCE_DIR}")
