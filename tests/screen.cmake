# The text-window kit and the run's screens: the virtual screen as data, the
# screens cell by cell over a fake terminal, and tallix in a real terminal
# (tmux) end to end.
tallix_test(screen_tests counter/screen/text_screen_test.cpp counter/screen/run_screens_test.cpp
            counter/screen/terminal_display_test.cpp LIBS tallix_screen)

find_program(TALLIX_TMUX tmux)
if(NOT TALLIX_TMUX)
  set(TALLIX_TMUX /usr/bin/tmux)  # the tests skip themselves without it
endif()
tallix_test(screen_terminal_tests counter/screen/screen_terminal_test.cpp PROGRAMS tallix)
target_compile_definitions(screen_terminal_tests PRIVATE TMUX_PATH="${TALLIX_TMUX}")
