# Regenerates the example firmware into a scratch folder and compares it byte for byte with
# examples/, so the committed files cannot drift from their generator.
# cmake -DGENERATOR=... -DEXAMPLES=... -DSCRATCH=... -P examples_match.cmake
file(REMOVE_RECURSE ${SCRATCH})
file(MAKE_DIRECTORY ${SCRATCH})
execute_process(COMMAND ${GENERATOR} ${SCRATCH} RESULT_VARIABLE code)
if(NOT code EQUAL 0)
    message(FATAL_ERROR "make_examples failed: ${code}")
endif()
foreach(name kzm30220.qfw kzr3011x.hex kzm32640.bin)
    execute_process(COMMAND ${CMAKE_COMMAND} -E compare_files ${SCRATCH}/${name}
                            ${EXAMPLES}/${name} RESULT_VARIABLE differs)
    if(NOT differs EQUAL 0)
        message(FATAL_ERROR "examples/${name} differs from what make_examples writes; "
                            "regenerate with: make_examples examples")
    endif()
endforeach()
file(REMOVE_RECURSE ${SCRATCH})
