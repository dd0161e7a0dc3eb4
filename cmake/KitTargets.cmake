# The kit compiles its files in batches of eight (a unity build): each batch
# parses the headers its files share once instead of once per file, which
# more than halves a cold build.  A batch shares one translation unit, so a
# file's local names (anonymous namespaces, statics, aliases,
# using-directives) must not meet the next file's: where two files of a
# library would clash, the names go into a namespace named after the file.
# KIT_UNITY=OFF compiles file by file, for quicker edit-and-rebuild of one
# file.
option(KIT_UNITY "Compile libraries and test programs in batches of files" ON)
# File by file, nothing is precompiled either: a forced header (OpenCV's in
# the engine, the toolkit's in the programs, GoogleTest's in the tests) would
# let a file that leans on it without including it compile, which is what
# compiling file by file is there to find.
if(NOT KIT_UNITY)
  set(CMAKE_DISABLE_PRECOMPILE_HEADERS ON)
endif()
# Library files that define a file-local name a neighbour defines too (the
# same helper or record name in two formats, streams or record kinds)
# compile on their own: a clash of the same signature fails to compile, but
# one of another signature would silently become an overload and change
# which function a call reaches.  cmake/unity-apart.txt names them, one path
# from the root a line; cmake/unity_clashes.py lists the files a batch would
# put next to a namesake.
file(STRINGS ${CMAKE_CURRENT_LIST_DIR}/unity-apart.txt KIT_UNITY_APART)
list(TRANSFORM KIT_UNITY_APART PREPEND ${PROJECT_SOURCE_DIR}/)
function(kit_unity_batches target)
  if(KIT_UNITY)
    set_target_properties(${target} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE 8)
    # GCC takes a batch's files for headers and warns that a type uses
    # another file's anonymous namespace: true of every batch.
    target_compile_options(${target} PRIVATE $<$<CXX_COMPILER_ID:GNU>:-Wno-subobject-linkage>)
    get_target_property(srcs ${target} SOURCES)
    foreach(src IN LISTS srcs)
      if(src IN_LIST KIT_UNITY_APART)
        set_source_files_properties(${src} TARGET_DIRECTORY ${target} PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
      endif()
    endforeach()
  endif()
endfunction()

# kit_library(<name> SHARED_NAME <so-name> [DIRS <dir>...]
#             [LINKS <targets...>] [PRIVATE_LINKS <targets...>]
#             [SHARED_LINKS <targets...>] [STATIC_LINKS <targets...>])
#   Builds every .cpp/.c under src/ of each DIR (relative to the calling
#   folder; the folder itself when no DIRS are given) once, as an object
#   library, and links it twice:
#   - <so-name>, the shared library that programs, plug-ins and other
#     libraries link; a process holds one copy of it;
#   - <name>, a static form that only the library's own unit tests link, so
#     that they reach hidden internals.
#   LINKS and PRIVATE_LINKS go to both forms; they name other kit libraries by
#   their shared form only, never a static copy.  SHARED_LINKS and
#   STATIC_LINKS go to one form each.  Public headers live in include/ of each
#   DIR; src/ of each DIR is private to the library.
function(kit_library name)
  cmake_parse_arguments(KL "" "SHARED_NAME" "DIRS;LINKS;PRIVATE_LINKS;SHARED_LINKS;STATIC_LINKS" ${ARGN})
  if(NOT KL_SHARED_NAME)
    message(FATAL_ERROR "kit_library(${name}): SHARED_NAME is required")
  endif()
  if(NOT KL_DIRS)
    set(KL_DIRS .)
  endif()
  set(srcs)
  set(public_includes)
  set(private_includes)
  foreach(dir IN LISTS KL_DIRS)
    get_filename_component(abs ${dir} ABSOLUTE BASE_DIR ${CMAKE_CURRENT_SOURCE_DIR})
    file(GLOB_RECURSE dir_srcs CONFIGURE_DEPENDS ${abs}/src/*.cpp ${abs}/src/*.c)
    list(APPEND srcs ${dir_srcs})
    list(APPEND public_includes ${abs}/include)
    list(APPEND private_includes ${abs}/src)
  endforeach()
  if(NOT srcs)
    # A library folder laid out before its first source file.
    return()
  endif()

  add_library(${name}_objects OBJECT ${srcs})
  kit_unity_batches(${name}_objects)
  target_include_directories(${name}_objects
    PUBLIC ${public_includes}
    PRIVATE ${private_includes})
  target_compile_definitions(${name}_objects PRIVATE N_BUILDING_KIT=1)
  target_link_libraries(${name}_objects PUBLIC ${KL_LINKS} PRIVATE ${KL_PRIVATE_LINKS})

  add_library(${KL_SHARED_NAME} SHARED $<TARGET_OBJECTS:${name}_objects>)
  target_include_directories(${KL_SHARED_NAME} PUBLIC ${public_includes})
  target_link_libraries(${KL_SHARED_NAME} PUBLIC ${KL_LINKS} ${KL_SHARED_LINKS} PRIVATE ${KL_PRIVATE_LINKS})

  add_library(${name} STATIC $<TARGET_OBJECTS:${name}_objects>)
  target_include_directories(${name} PUBLIC ${public_includes})
  target_link_libraries(${name} PUBLIC ${KL_LINKS} ${KL_STATIC_LINKS} PRIVATE ${KL_PRIVATE_LINKS})
  # Unit tests of this library see its private headers through the static form.
  set_property(TARGET ${name} PROPERTY KIT_PRIVATE_INCLUDES ${private_includes})
endfunction()

# Settings every test program shares, whether kit_tests made it or its folder
# did by hand.  Test code is mostly assertions: unoptimised it compiles several
# times faster, and the libraries it calls keep their own optimisation.  Test
# files compile in unity batches like the libraries' (kit_unity_batches):
# each batch instantiates GoogleTest's templates once instead of once per
# file.  So each test file keeps its local names in a namespace named after
# it (FooTest.cpp: FooCases), and helpers several files need belong in a
# shared test header.
function(kit_test_program_settings name)
  target_compile_options(${name} PRIVATE -O0 -g1)
  if(KIT_UNITY)
    kit_unity_batches(${name})
  endif()
endfunction()

# GoogleTest's headers are most of what a test file costs to compile.  Test
# programs compile with the same flags, so one program without code of its
# own, kit_test_headers (testing/), precompiles them and every test program
# reuses its header: one precompilation instead of one per program.  The
# compiler refuses a header made with a macro the user does not define, so
# the maker defines none of the programs' own.  A program whose macros would
# change those headers (the toolkit's _FILE_OFFSET_BITS) or that precompiles
# more precompiles its own instead: kit_tests' PRECOMPILE.
function(kit_test_precompiled_headers name)
  target_precompile_headers(${name} REUSE_FROM kit_test_headers)
endfunction()

# kit_tests(<name> [DIR <dir>] LINKS <targets...> [THREADED <files...>]
#           [HEAVY <files...>] [PRECOMPILE <headers...>] [WEIGHT <n>])
#   One GoogleTest program from every .cpp under tests/ of DIR (the calling
#   folder by default), with the kit's test support; each test case becomes a
#   CTest test.  A test program links exactly one form of each kit library:
#   the static form of the library under test and the shared form of the
#   others.  THREADED names the test files whose suites start threads: the
#   ThreadSanitizer build (KIT_TSAN) compiles only those.  PRECOMPILE gives
#   the program a precompiled header of its own: GoogleTest's and these.
function(kit_tests name)
  if(NOT KIT_BUILD_TESTS)
    return()
  endif()
  cmake_parse_arguments(KT "" "DIR;WEIGHT" "LINKS;THREADED;HEAVY;PRECOMPILE" ${ARGN})
  if(NOT KT_DIR)
    set(KT_DIR .)
  endif()
  get_filename_component(dir ${KT_DIR} ABSOLUTE BASE_DIR ${CMAKE_CURRENT_SOURCE_DIR})
  file(GLOB_RECURSE srcs CONFIGURE_DEPENDS ${dir}/tests/*.cpp)
  if(KIT_SANITIZE OR KIT_TSAN)
    foreach(src IN LISTS srcs)
      get_filename_component(file ${src} NAME)
      if(file IN_LIST KT_HEAVY)
        list(REMOVE_ITEM srcs ${src})
      endif()
    endforeach()
  endif()
  if(KIT_TSAN)
    # The ThreadSanitizer build runs only the suites that start threads:
    # it compiles the test files named THREADED and the support files (those
    # not ending in Test.cpp or Tests.cpp), and no program that names none.
    if(NOT KT_THREADED)
      return()
    endif()
    set(threaded_srcs)
    foreach(src IN LISTS srcs)
      get_filename_component(file ${src} NAME)
      if(NOT file MATCHES "Tests?\\.cpp$" OR file IN_LIST KT_THREADED)
        list(APPEND threaded_srcs ${src})
      endif()
    endforeach()
    set(srcs ${threaded_srcs})
  endif()
  if(NOT srcs)
    return()
  endif()
  add_executable(${name} ${srcs})
  kit_test_program_settings(${name})
  target_include_directories(${name} PRIVATE ${dir}/src ${dir}/tests)
  foreach(lib IN LISTS KT_LINKS)
    if(TARGET ${lib})
      get_property(private_includes TARGET ${lib} PROPERTY KIT_PRIVATE_INCLUDES)
      if(private_includes)
        target_include_directories(${name} PRIVATE ${private_includes})
      endif()
    endif()
  endforeach()
  target_link_libraries(${name} PRIVATE ${KT_LINKS} kit_testing kit_testing_support GTest::gtest GTest::gmock)
  if(KT_PRECOMPILE)
    target_precompile_headers(${name} PRIVATE <gtest/gtest.h> <gmock/gmock.h> ${KT_PRECOMPILE})
  else()
    kit_test_precompiled_headers(${name})
  endif()
  kit_register_tests(${name} WEIGHT ${KT_WEIGHT})
endfunction()

# Registers a test program with CTest.  By default every test is its own CTest
# entry (so `ctest -R` picks tests by name).  With KIT_TEST_SHARDS=N each
# program runs as N processes, each taking every Nth test: a sanitizer
# process costs more to start than most tests take, so the full suite runs
# several times faster this way.  A program whose suites take several times
# as long as most (WEIGHT n) runs as n times as many shards, so that its
# shards spread over the processors instead of finishing last.
#
# No entry has a CTest time limit: a shard is a batch that grows with the
# program's tables and with the machine's load, and every test program guards
# each of its tests itself (KitTest::WatchEveryTest,
# testing/include/KitWatchdog.h).  Every entry runs under the test runner
# (kit_test_runner, testing/runner/), whose status is the program's own; it
# ends every process a test started once the program has ended however it
# ended (a peer left running would hold the entry's output open and CTest
# would wait for it for good), failing a program that passed but left one
# running, and ends a phase of the program that outlasts the per-test limit
# and a minute.
set(KIT_TEST_SHARDS 0 CACHE STRING "Run each test program as this many CTest entries (0: one entry per test)")
set(KIT_TEST_RUNNER ${PROJECT_BINARY_DIR}/testing/kit_test_runner)

# kit_register_tests(<name> [WEIGHT <n>]) and kit_register_gui_tests(<name>
# [WEIGHT <n>]), the second running each entry under testing/gui-test.sh on
# an X server of its own.
function(kit_register_tests name)
  kit_register_test_entries(${name} "" ${ARGN})
endfunction()

function(kit_register_gui_tests name)
  kit_register_test_entries(${name} ${PROJECT_SOURCE_DIR}/testing/gui-test.sh ${ARGN})
endfunction()

# kit_run_tests_through_runner(<name> [<wrapper>]): the test runner, and the
# wrapper after it, go in front of the program as CMake puts an emulator
# there, for gtest_discover_tests' listing and for every test it finds.  For
# programs that call gtest_discover_tests themselves, before that call.
function(kit_run_tests_through_runner name)
  set_target_properties(${name} PROPERTIES CROSSCOMPILING_EMULATOR "${KIT_TEST_RUNNER};${ARGN}")
  add_dependencies(${name} kit_test_runner)
endfunction()

function(kit_register_test_entries name wrapper)
  cmake_parse_arguments(KR "" "WEIGHT" "" ${ARGN})
  if(KIT_TEST_SHARDS GREATER 0)
    set(shards ${KIT_TEST_SHARDS})
    if(KR_WEIGHT)
      math(EXPR shards "${KIT_TEST_SHARDS} * ${KR_WEIGHT}")
    endif()
    math(EXPR last "${shards} - 1")
    add_dependencies(${name} kit_test_runner)
    foreach(shard RANGE ${last})
      add_test(NAME ${name}/${shard} COMMAND ${KIT_TEST_RUNNER} ${wrapper} $<TARGET_FILE:${name}>
        WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR})
      set_tests_properties(${name}/${shard} PROPERTIES ENVIRONMENT
        "KIT_SOURCE_DIR=${PROJECT_SOURCE_DIR};GTEST_TOTAL_SHARDS=${shards};GTEST_SHARD_INDEX=${shard}")
    endforeach()
  else()
    set(discovery_timeout 60)
    kit_run_tests_through_runner(${name} ${wrapper})
    if(wrapper)
      set(discovery_timeout 120)
    endif()
    gtest_discover_tests(${name}
      WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}
      PROPERTIES ENVIRONMENT "KIT_SOURCE_DIR=${PROJECT_SOURCE_DIR}"
      DISCOVERY_TIMEOUT ${discovery_timeout})
  endif()
endfunction()

# kit_benchmarks([DIR <dir>] LINKS <targets...>)
#   One Google Benchmark program per .cpp under bench/ of DIR (the calling
#   folder by default), named after the file; all of them are built by the
#   `bench` target.
function(kit_benchmarks)
  if(NOT KIT_BUILD_BENCHMARKS)
    return()
  endif()
  cmake_parse_arguments(KB "" "DIR" "LINKS" ${ARGN})
  if(NOT KB_DIR)
    set(KB_DIR .)
  endif()
  get_filename_component(dir ${KB_DIR} ABSOLUTE BASE_DIR ${CMAKE_CURRENT_SOURCE_DIR})
  file(GLOB srcs CONFIGURE_DEPENDS ${dir}/bench/*.cpp)
  foreach(src IN LISTS srcs)
    get_filename_component(name ${src} NAME_WE)
    add_executable(${name} ${src})
    target_include_directories(${name} PRIVATE ${dir}/src)
    foreach(lib IN LISTS KB_LINKS)
      if(TARGET ${lib})
        get_property(private_includes TARGET ${lib} PROPERTY KIT_PRIVATE_INCLUDES)
        if(private_includes)
          target_include_directories(${name} PRIVATE ${private_includes})
        endif()
      endif()
    endforeach()
    target_link_libraries(${name} PRIVATE ${KB_LINKS} benchmark::benchmark benchmark::benchmark_main)
    add_dependencies(bench ${name})
  endforeach()
endfunction()

# kit_uninstrumented_under_tsan(<library>)
#   The ThreadSanitizer build links every library its threaded suites need,
#   but some of them those suites only reach for value checks on one thread
#   (the biometrics library's enumerations through the devices, the image
#   processing under it).  Those compile there unoptimised and without the
#   race instrumentation, which is most of what they cost to build and
#   finds nothing in them.
function(kit_uninstrumented_under_tsan name)
  if(KIT_TSAN AND TARGET ${name}_objects)
    target_compile_options(${name}_objects PRIVATE -fno-sanitize=thread -O0 -g0)
  endif()
endfunction()
