# Regenerates the example settings package into a scratch folder and compares it byte for
# byte with examples/settings/ and examples/settings.zip, so they cannot drift from their
# generator. cmake -DGENERATOR=... -DEXAMPLES=... -DSCRATCH=... -P settings_example_match.cmake
file(REMOVE_RECURSE ${SCRATCH})
file(MAKE_DIRECTORY ${SCRATCH})
execute_process(COMMAND ${GENERATOR} ${EXAMPLES}/kzr3011x.hex ${SCRATCH} RESULT_VARIABLE code)
if(NOT code EQUAL 0)
    message(FATAL_ERROR "make_settings_example failed: ${code}")
endif()
file(GLOB_RECURSE generated RELATIVE ${SCRATCH} ${SCRATCH}/*)
file(GLOB_RECURSE committed RELATIVE ${EXAMPLES} ${EXAMPLES}/settings/* ${EXAMPLES}/settings.zip)
list(SORT generated)
list(SORT committed)
if(NOT generated STREQUAL committed)
    message(FATAL_ERROR "examples/settings has other files than the generator writes:\n"
                        "${committed}\nagainst\n${generated}")
endif()
foreach(name IN LISTS generated)
    execute_process(COMMAND ${CMAKE_COMMAND} -E compare_files ${SCRATCH}/${name}
                            ${EXAMPLES}/${name} RESULT_VARIABLE differs)
    if(NOT differs EQUAL 0)
        message(FATAL_ERROR "examples/${name} differs from what make_settings_example writes; "
                            "regenerate with: make_settings_example examples/kzr3011x.hex examples")
    endif()
endforeach()
file(REMOVE_RECURSE ${SCRATCH})
