# Read by ctest before it starts any test (TEST_INCLUDE_FILES of the top folder): every test
# runs in the C.UTF-8 locale, whatever the caller's. Names such as "Prüfung 固件.exe" reach
# wine and the file system intact only in a UTF-8 locale, and the POSIX locale of an empty
# environment (a container, env -i) is not one. C.UTF-8 ships with Debian's libc.
set(ENV{LC_ALL} C.UTF-8)
