# How a sysop gets and follows it: the README's commands, the Debian package,
# the manual pages and a build without GoogleTest, as scripts on the built tree.
add_test(NAME ReadmeCommands.WorkAsPrinted
         COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/install/readme_commands_test.sh
                 ${PROJECT_SOURCE_DIR} ${PROJECT_BINARY_DIR})
add_test(NAME Package.HoldsProgramsManPagesExamples
         COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/install/package_test.sh ${PROJECT_BINARY_DIR})
add_test(NAME ManPages.CompleteAndClean
         COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/install/man_pages_test.sh ${PROJECT_SOURCE_DIR})
# Both install from the build tree; one at a time.
set_tests_properties(ReadmeCommands.WorkAsPrinted Package.HoldsProgramsManPagesExamples
                     PROPERTIES RESOURCE_LOCK build_install TIMEOUT 600)
set_tests_properties(Package.HoldsProgramsManPagesExamples ManPages.CompleteAndClean
                     PROPERTIES SKIP_RETURN_CODE 77)
add_test(NAME ProgramsOnlyBuild.NeedsNoGoogleTest
         COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/install/programs_only_build_test.sh
                 ${PROJECT_SOURCE_DIR})
