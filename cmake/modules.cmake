# brisklet_module(<name> [DEPS lib...]): a static library of every .cpp in the calling folder,
# named brisklet_<name>, with src/ on the include path.
function(brisklet_module name)
  cmake_parse_arguments(M "" "" "DEPS" ${ARGN})
  file(GLOB _srcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  if(_srcs)
    add_library(brisklet_${name} STATIC ${_srcs})
    target_include_directories(brisklet_${name} PUBLIC ${CMAKE_SOURCE_DIR}/src ${HTTPLIB_INCLUDE_DIR})
    target_link_libraries(brisklet_${name} PUBLIC ${M_DEPS})
    set_property(GLOBAL APPEND PROPERTY BRISKLET_MODULES brisklet_${name})
  else()
    add_library(brisklet_${name} INTERFACE)
    target_include_directories(brisklet_${name} INTERFACE ${CMAKE_SOURCE_DIR}/src ${HTTPLIB_INCLUDE_DIR})
    target_link_libraries(brisklet_${name} INTERFACE ${M_DEPS})
  endif()
endfunction()

# brisklet_test(<name> [DEPS lib...] [LABELS l...]): one GoogleTest binary test_<name> from every
# *_test.cpp in the calling folder, registered with CTest.
function(brisklet_test name)
  cmake_parse_arguments(T "" "" "DEPS;LABELS" ${ARGN})
  file(GLOB _srcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*_test.cpp)
  add_executable(test_${name} ${_srcs})
  target_include_directories(test_${name} PRIVATE ${CMAKE_SOURCE_DIR}/src ${CMAKE_SOURCE_DIR}/tests)
  target_link_libraries(test_${name} PRIVATE ${T_DEPS} GTest::gtest GTest::gmock GTest::gtest_main)
  target_compile_definitions(test_${name} PRIVATE
    BRISKLET_SOURCE_DIR="${CMAKE_SOURCE_DIR}" BRISKLET_BINARY_DIR="${CMAKE_BINARY_DIR}")
  # The tests' own code needs no full optimisation (the code under test keeps the build's): a
  # quarter less compile time for the test sources.
  if(CMAKE_BUILD_TYPE STREQUAL "RelWithDebInfo" OR CMAKE_BUILD_TYPE STREQUAL "Release")
    target_compile_options(test_${name} PRIVATE -O1)
  endif()
  add_test(NAME ${name} COMMAND test_${name} WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR})
  set_tests_properties(${name} PROPERTIES TIMEOUT 900 LABELS "${T_LABELS}")
endfunction()

# brisklet_link_app(<target>): links every application library (the same group the program
# links), so tests and benchmarks use the compiled libraries instead of compiling sources again.
function(brisklet_link_app target)
  get_property(_mods GLOBAL PROPERTY BRISKLET_MODULES)
  target_link_libraries(${target} PRIVATE -Wl,--start-group ${_mods} brisklet_assets -Wl,--end-group)
endfunction()
