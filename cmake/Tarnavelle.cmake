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
  file(WRITE ${script} "if(${name}_TESTS)\n  set_tests_properties(\${${name}_TESTS} PROPERTIES ENVIRONMENT \"${environment}\")\nendif()\n")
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
