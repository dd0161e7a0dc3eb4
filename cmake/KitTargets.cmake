# kit_library(<name> [SHARED_NAME <so-name>] [LINKS <targets...>])
#   Builds every .cpp under src/ of the calling folder once (as an object
#   library) and makes a static library <name> from it; with SHARED_NAME also a
#   shared library of that name.  Public headers live in include/.
function(kit_library name)
  cmake_parse_arguments(KL "" "SHARED_NAME" "LINKS;PRIVATE_LINKS" ${ARGN})
  file(GLOB_RECURSE srcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/src/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/src/*.c)
  add_library(${name}_objects OBJECT ${srcs})
  target_include_directories(${name}_objects
    PUBLIC $<BUILD_INTERFACE:${CMAKE_CURRENT_SOURCE_DIR}/include>
    PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/src)
  target_compile_definitions(${name}_objects PRIVATE N_BUILDING_KIT=1)
  target_link_libraries(${name}_objects PUBLIC ${KL_LINKS} PRIVATE ${KL_PRIVATE_LINKS})

  add_library(${name} STATIC $<TARGET_OBJECTS:${name}_objects>)
  target_include_directories(${name} PUBLIC ${CMAKE_CURRENT_SOURCE_DIR}/include)
  target_link_libraries(${name} PUBLIC ${KL_LINKS} PRIVATE ${KL_PRIVATE_LINKS})

  if(KL_SHARED_NAME)
    add_library(${KL_SHARED_NAME} SHARED $<TARGET_OBJECTS:${name}_objects>)
    target_include_directories(${KL_SHARED_NAME} PUBLIC ${CMAKE_CURRENT_SOURCE_DIR}/include)
    target_link_libraries(${KL_SHARED_NAME} PUBLIC ${KL_LINKS} PRIVATE ${KL_PRIVATE_LINKS})
  endif()
endfunction()

# kit_tests(<name> LINKS <targets...>)
#   One GoogleTest program from every .cpp under tests/ of the calling folder,
#   with the kit's test support; each test case becomes a CTest test.
function(kit_tests name)
  if(NOT KIT_BUILD_TESTS)
    return()
  endif()
  cmake_parse_arguments(KT "" "" "LINKS" ${ARGN})
  file(GLOB_RECURSE srcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/tests/*.cpp)
  if(NOT srcs)
    return()
  endif()
  add_executable(${name} ${srcs})
  target_include_directories(${name} PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/src ${CMAKE_CURRENT_SOURCE_DIR}/tests)
  target_link_libraries(${name} PRIVATE ${KT_LINKS} kit_testing GTest::gtest GTest::gmock)
  gtest_discover_tests(${name}
    WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}
    PROPERTIES ENVIRONMENT "KIT_SOURCE_DIR=${PROJECT_SOURCE_DIR}"
    DISCOVERY_TIMEOUT 60)
endfunction()

# kit_benchmarks(LINKS <targets...>)
#   One Google Benchmark program per .cpp under bench/ of the calling folder,
#   named after the file; all of them are built by the `bench` target.
function(kit_benchmarks)
  if(NOT KIT_BUILD_BENCHMARKS)
    return()
  endif()
  cmake_parse_arguments(KB "" "" "LINKS" ${ARGN})
  file(GLOB srcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/bench/*.cpp)
  foreach(src IN LISTS srcs)
    get_filename_component(name ${src} NAME_WE)
    add_executable(${name} ${src})
    target_include_directories(${name} PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/src)
    target_link_libraries(${name} PRIVATE ${KB_LINKS} benchmark::benchmark benchmark::benchmark_main)
    add_dependencies(bench ${name})
  endforeach()
endfunction()
