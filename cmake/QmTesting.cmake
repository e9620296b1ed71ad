# qm_add_test(NAME <name> LABEL unit|integration|ui SOURCES ... [LIBS ...] [TIMEOUT s])
# Builds one GoogleTest program and registers each of its tests with CTest.
# Every test process gets its own registry file through the shared test main.
function(qm_add_test)
  cmake_parse_arguments(T "" "NAME;LABEL;TIMEOUT" "SOURCES;LIBS" ${ARGN})
  if(NOT T_LABEL)
    set(T_LABEL unit)
  endif()
  if(NOT T_TIMEOUT)
    set(T_TIMEOUT 120)
  endif()
  add_executable(${T_NAME} ${T_SOURCES})
  target_link_libraries(${T_NAME} PRIVATE qm_test_main ${T_LIBS})
  gtest_discover_tests(${T_NAME}
    DISCOVERY_MODE PRE_TEST
    PROPERTIES LABELS ${T_LABEL} TIMEOUT ${T_TIMEOUT}
    # One variable only: the discovered tests' properties are a flat list, so
    # a second NAME=VALUE would be read as a property name. Test programs find
    # the build's bin folder beside themselves (qm::test::BinDir).
    ENVIRONMENT "QT_QPA_PLATFORM=offscreen")
endfunction()
