# The libraries of the Windows cross build, all from Debian: zlib from libz-mingw-w64-dev;
# minizip compiled from Debian's zlib source package (scripts/fetch-minizip-source puts it
# into the build tree); CLI11 is header-only; GoogleTest is built from /usr/src/googletest.
# The static zlib, so kzisp-cli.exe needs no zlib1.dll beside it.
set(ZLIB_USE_STATIC_LIBS ON)
find_package(ZLIB REQUIRED)

set(minizip_dir ${CMAKE_BINARY_DIR}/_deps/zlib-src)
execute_process(
    COMMAND bash ${PROJECT_SOURCE_DIR}/scripts/fetch-minizip-source ${minizip_dir}
    OUTPUT_VARIABLE zlib_source ERROR_VARIABLE fetch_error RESULT_VARIABLE fetch_result
    OUTPUT_STRIP_TRAILING_WHITESPACE)
if(NOT fetch_result EQUAL 0)
    message(FATAL_ERROR "The Windows build cannot get the minizip sources:\n${fetch_error}")
endif()
set(minizip_src ${zlib_source}/contrib/minizip)
add_library(minizip_static STATIC ${minizip_src}/ioapi.c ${minizip_src}/unzip.c
                                 ${minizip_src}/iowin32.c)
target_include_directories(minizip_static SYSTEM PUBLIC ${minizip_src})
target_link_libraries(minizip_static PUBLIC ZLIB::ZLIB)
add_library(PkgConfig::MINIZIP ALIAS minizip_static)

# Only CLI11's own folder, never the rest of the build machine's /usr/include.
find_path(cli11_header CLI/CLI.hpp PATHS /usr/include NO_CMAKE_FIND_ROOT_PATH REQUIRED)
set(cli11_dir ${CMAKE_BINARY_DIR}/_deps/cli11/include)
file(MAKE_DIRECTORY ${cli11_dir})
file(CREATE_LINK ${cli11_header}/CLI ${cli11_dir}/CLI SYMBOLIC)
add_library(CLI11::CLI11 INTERFACE IMPORTED)
target_include_directories(CLI11::CLI11 SYSTEM INTERFACE ${cli11_dir})

if(KZISP_BUILD_TESTS)
    set(gtest_force_shared_crt ON CACHE BOOL "" FORCE)
    set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
    add_subdirectory(/usr/src/googletest ${CMAKE_BINARY_DIR}/_deps/googletest EXCLUDE_FROM_ALL)
    foreach(lib gtest gmock gtest_main)
        if(NOT TARGET GTest::${lib})
            add_library(GTest::${lib} ALIAS ${lib})
        endif()
    endforeach()
endif()
