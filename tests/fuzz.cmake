# Every fuzz target's seed corpus, replayed by a plain main built with the
# everyday compiler: the seeds run in make check, and under the sanitizers in
# make check-asan. tests/fuzz/run-fuzzers runs the same targets under
# libFuzzer; an input it finds that breaks a target goes into the corpus with
# its fix.
include(${CMAKE_CURRENT_SOURCE_DIR}/fuzz/targets.cmake)
add_library(fuzz_replay_board STATIC fuzz/scratch_board.cpp)
target_link_libraries(fuzz_replay_board PUBLIC tallix_common)
target_include_directories(fuzz_replay_board PUBLIC ${PROJECT_SOURCE_DIR})
foreach(name ${TALLIX_FUZZ_TARGETS})
  add_executable(fuzz_replay_${name} fuzz/fuzz_${name}.cpp fuzz/replay_main.cpp)
  target_link_libraries(fuzz_replay_${name} PRIVATE fuzz_replay_board ${libs_${name}})
  add_test(NAME FuzzCorpus.${name}
           COMMAND fuzz_replay_${name} ${CMAKE_CURRENT_SOURCE_DIR}/fuzz/corpus/${name})
endforeach()
