# Sanitizer and fuzzing builds.
#
# TESSARO_SANITIZE=address,undefined builds the whole project and its tests
# with those sanitizers (gcc or clang); every finding of undefined behaviour
# ends the process, as an AddressSanitizer finding does.
#
# TESSARO_FUZZ=ON (clang only) builds the fuzz targets in tests/fuzz as
# libFuzzer binaries, with the code they reach instrumented for coverage and
# AddressSanitizer plus UndefinedBehaviorSanitizer unless TESSARO_SANITIZE
# names others.
set(TESSARO_SANITIZE "" CACHE STRING "Build everything with these sanitizers (-fsanitize= list, e.g. address,undefined)")
option(TESSARO_FUZZ "Build the libFuzzer targets in tests/fuzz (needs clang)" OFF)

if(TESSARO_FUZZ)
    if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
        message(FATAL_ERROR "TESSARO_FUZZ needs clang: configure with -DCMAKE_CXX_COMPILER=clang++")
    endif()
    if(NOT TESSARO_SANITIZE)
        set(TESSARO_SANITIZE address,undefined)
    endif()
    add_compile_options(-fsanitize=fuzzer-no-link)
endif()

if(TESSARO_SANITIZE)
    add_compile_options(-fsanitize=${TESSARO_SANITIZE} -fno-sanitize-recover=all -fno-omit-frame-pointer)
    add_link_options(-fsanitize=${TESSARO_SANITIZE})

    # The sanitizers' options for every test ctest runs in this build, unless
    # the environment already sets them. An allocation too large to make
    # returns null, as the C library's does: the code under test handles
    # that. Leaks inside the system's libraries may be suppressed by name in
    # lsan.supp; ours never are.
    set(lsan_suppressions ${CMAKE_SOURCE_DIR}/tests/sanitizers/lsan.supp)
    set(environment_file ${CMAKE_BINARY_DIR}/SanitizerTestEnvironment.cmake)
    file(CONFIGURE OUTPUT ${environment_file} @ONLY CONTENT [=[
if(NOT DEFINED ENV{ASAN_OPTIONS})
    set(ENV{ASAN_OPTIONS} "detect_leaks=1:allocator_may_return_null=1:check_initialization_order=1:strict_init_order=1:detect_stack_use_after_return=1")
endif()
if(NOT DEFINED ENV{UBSAN_OPTIONS})
    set(ENV{UBSAN_OPTIONS} "print_stacktrace=1:halt_on_error=1")
endif()
if(NOT DEFINED ENV{TSAN_OPTIONS})
    set(ENV{TSAN_OPTIONS} "halt_on_error=1:second_deadlock_stack=1")
endif()
if(NOT DEFINED ENV{LSAN_OPTIONS})
    set(ENV{LSAN_OPTIONS} "suppressions=@lsan_suppressions@:print_suppressions=0")
endif()
]=])
    set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${environment_file})
endif()
