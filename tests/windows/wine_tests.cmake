# Registers, in the Linux build, the Windows cross build's tests run under wine (label
# "windows"): one fixture builds the cross build (preset windows) into this build tree's
# windows folder, one creates a fresh wine prefix for this run (its creation is the slow
# part), then each suite and the whole-program checks run in it. Each says why it is skipped
# when mingw-w64 or wine is missing. The cross build lives in the build tree whose tests use
# it, wherever that is: nothing is written into the source tree.
set(windows_build ${PROJECT_BINARY_DIR}/windows)
set(wine_prefix ${CMAKE_CURRENT_BINARY_DIR}/windows/wine-prefix)
set(wine_runner ${CMAKE_CURRENT_SOURCE_DIR}/windows/run_under_wine.sh)
file(MAKE_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}/windows)

add_test(NAME windows.cross_build
         COMMAND bash ${wine_runner} build ${PROJECT_SOURCE_DIR} ${windows_build})
add_test(NAME windows.wine_prefix COMMAND bash ${wine_runner} prefix ${wine_prefix})
add_test(NAME windows.wine_stop COMMAND bash ${wine_runner} stop ${wine_prefix})
# From nothing the cross build takes some 10 minutes on two idle cores; the limit leaves room
# for a busy machine (at 30 minutes, one with two other builds running timed out).
set_tests_properties(windows.cross_build PROPERTIES FIXTURES_SETUP windows_build TIMEOUT 3600)
set_tests_properties(windows.wine_prefix PROPERTIES FIXTURES_SETUP wine_prefix TIMEOUT 300)
set_tests_properties(windows.wine_stop PROPERTIES FIXTURES_CLEANUP wine_prefix)

set(windows_suites catalogue/test_catalogue isp/test_isp sim/test_sim engine/test_engine
                   image/test_image timing/test_timing settings/test_settings cli/test_cli
                   test_windows_seams test_profile_api)
# Cases that hold Linux's own file semantics, which Windows does not share: names that differ
# only in case are two files, symbolic links anyone may make, and mode bits.
set(windows_filter_test_settings
    ReadSpecialDevices.TwoSpellingsAndNoExactOneAreRefusedInWords
    SpecialFirmwarePath.FindsFolderAndFileWhateverTheirCase
    UiSettingsTest.SkinBitmapsAreFoundWithoutRegardToCase
    SettingsPackageTest.NamesInAnotherCaseAreFound
    SettingsPackageTest.TheZipFileIsNotWrittenThroughAPlantedSymlink
    SettingsPackageTest.EnsureFolderCreatesRealFoldersOnly
    SettingsPackageTest.DeleteFolderRemovesTheTreeButNotWhatALinkPointsTo
    ProfileWriteTest.LeavesFilesItCannotSafelyChange)
set(windows_filter_test_cli PackCommand.AnUpdaterIsTheProgramThenItsPackageAndIsExecutable
                            FlashSerialTest.TheFileBesideIsFoundInAnyCaseButNotInTwo)
foreach(suite IN LISTS windows_suites)
    get_filename_component(name ${suite} NAME)
    set(filter)
    if(windows_filter_${name})
        list(JOIN windows_filter_${name} ":" excluded)
        set(filter --gtest_filter=-${excluded})
    endif()
    add_test(NAME windows.${name}
             COMMAND bash ${wine_runner} suite ${wine_prefix}
                     ${windows_build}/tests/windows/${suite}.exe ${filter})
    set_tests_properties(windows.${name} PROPERTIES TIMEOUT 600)
endforeach()
add_test(NAME windows.cli_paths_e2e
         COMMAND bash ${wine_runner} e2e ${wine_prefix} ${windows_build} ${PROJECT_SOURCE_DIR}
                 $<TARGET_FILE:kzisp-cli>)
set_tests_properties(windows.cli_paths_e2e PROPERTIES TIMEOUT 300)
add_test(NAME windows.release_zip
         COMMAND bash ${wine_runner} package ${wine_prefix} ${windows_build} ${PROJECT_SOURCE_DIR})
set_tests_properties(windows.release_zip PROPERTIES TIMEOUT 120)

list(TRANSFORM windows_suites REPLACE ".*/" "windows.")
list(TRANSFORM windows_suites REPLACE "^test_" "windows.test_")
foreach(test IN LISTS windows_suites ITEMS windows.cli_paths_e2e windows.release_zip windows.cross_build
                      windows.wine_prefix windows.wine_stop)
    set_property(TEST ${test} APPEND PROPERTY LABELS windows)
    set_property(TEST ${test} PROPERTY SKIP_RETURN_CODE 77)
endforeach()
foreach(test IN LISTS windows_suites ITEMS windows.cli_paths_e2e windows.release_zip)
    set_property(TEST ${test} PROPERTY FIXTURES_REQUIRED windows_build wine_prefix)
endforeach()
