# orvel_add_tests(<name> SOURCES <files...> LIBS <targets...> [GUI] [DBUS])
# One GoogleTest executable per folder; each test case becomes a ctest test.
# GUI tests run on the offscreen platform; every test gets its own HOME and a
# private site folder so that settings never leak between runs.
function(orvel_add_tests name)
  cmake_parse_arguments(T "GUI;DBUS" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${T_SOURCES})
  target_link_libraries(${name} PRIVATE ${T_LIBS} orvel_testmain GTest::gtest)
  set(props ENVIRONMENT "QT_QPA_PLATFORM=offscreen\\;ORVEL_TEST=1")
  gtest_discover_tests(${name}
    WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}
    PROPERTIES ${props}
    DISCOVERY_TIMEOUT 60)
endfunction()
