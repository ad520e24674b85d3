# tarnavelle_test(<name> SOURCES <files...> LIBS <targets...>)
# One GoogleTest program; its cases are registered with CTest one by one.
function(tarnavelle_test name)
  cmake_parse_arguments(T "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${T_SOURCES})
  target_link_libraries(${name} PRIVATE ${T_LIBS} GTest::gtest GTest::gtest_main)
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
  gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60)
  # The environment is set on the discovered tests after their list is read: a list
  # given as PROPERTIES is split apart on its way through the discovery script.
  set(environment "QT_QPA_PLATFORM=offscreen;TZ=UTC;LC_ALL=C;TARNAVELLE_FIXTURES=${PROJECT_SOURCE_DIR}/tests/fixtures")
  set(script ${CMAKE_CURRENT_BINARY_DIR}/${name}_environment.cmake)
  # The tests of PortAudio start a JACK server each (tests/support/JackServer.h): one at a time.
  file(WRITE ${script} "if(${name}_TESTS)\n  set_tests_properties(\${${name}_TESTS} PROPERTIES ENVIRONMENT \"${environment}\")\n"
       "  set(jack \${${name}_TESTS})\n  list(FILTER jack INCLUDE REGEX PortAudio)\n"
       "  if(jack)\n    set_tests_properties(\${jack} PROPERTIES RESOURCE_LOCK jack)\n  endif()\nendif()\n")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${script})
endfunction()

# tarnavelle_sources(<var>): every .cpp of the calling folder.
function(tarnavelle_sources out)
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  set(${out} ${sources} PARENT_SCOPE)
endfunction()

# tarnavelle_folder_test(<name> LIBS <targets...>): one test program of every .cpp in the calling folder.
function(tarnavelle_folder_test name)
  cmake_parse_arguments(T "" "" "LIBS" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  tarnavelle_test(${name} SOURCES ${sources} LIBS ${T_LIBS})
endfunction()

# Fuzz targets (fuzz/<library>_<name>.cpp) and what they link.
set(TARNAVELLE_FUZZ_LIBS engine midi filebrowser uimodel datagen platform common)
# tarnavelle_fuzz_targets(<var> [<library>]): the target files, those of one library when given.
function(tarnavelle_fuzz_targets out)
  set(prefix "[a-z]+")
  if(ARGC GREATER 1)
    set(prefix ${ARGV1})
  endif()
  file(GLOB sources CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/fuzz/*_*.cpp)
  list(FILTER sources INCLUDE REGEX "/${prefix}_[a-z0-9_]+\\.cpp$")
  set(${out} ${sources} PARENT_SCOPE)
endfunction()

# tarnavelle_fuzz_replay(<test> <library>): compiles the fuzz targets of the library into
# the test program, which replays their seeds and regression inputs.
function(tarnavelle_fuzz_replay test library)
  tarnavelle_fuzz_targets(sources ${library})
  target_sources(${test} PRIVATE ${sources} ${PROJECT_SOURCE_DIR}/fuzz/FuzzTarget.cpp)
endfunction()
