# One Qt Test executable per unit of behaviour, registered with CTest.
#
#   sentrel_add_qtest(tst_name
#       LIBS toolkit                 # libraries to link besides Qt5::Test
#       [SOURCES extra.cpp ...]      # further sources (tst_name.cpp is always added)
#       [ENV NAME=value ...]         # extra environment for the test
#       [TIMEOUT seconds]            # default 360; a hang guard: about three times
#                                    # what the test takes on a busy machine
#       [XVFB])                      # run on a private X server (xvfb-run -a) with
#                                    # the xcb platform instead of offscreen; label "screens"
#
# The test also links the test-support library of its level (testsupport/):
# toolkit_testsupport for toolkit and above, else nbkqueryapi_testsupport.
#
# Every test runs offscreen with a private XDG_RUNTIME_DIR and HOME, so it never
# touches the developer's settings, git identity or display.

if(SENTREL_TESTS)
  enable_testing()
endif()

set(SENTREL_TEST_ENV
  "QT_QPA_PLATFORM=offscreen"
  "LC_ALL=C.UTF-8"
  "GIT_CONFIG_NOSYSTEM=1"
  "GIT_AUTHOR_NAME=Sentrel Test" "GIT_AUTHOR_EMAIL=test@sentrel.invalid"
  "GIT_COMMITTER_NAME=Sentrel Test" "GIT_COMMITTER_EMAIL=test@sentrel.invalid")
if(SENTREL_SANITIZE)
  list(APPEND SENTREL_TEST_ENV
    "ASAN_OPTIONS=detect_leaks=1:strict_string_checks=1:detect_stack_use_after_return=1:check_initialization_order=1"
    "LSAN_OPTIONS=suppressions=${PROJECT_SOURCE_DIR}/cmake/lsan.supp:print_suppressions=0"
    "UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1")
endif()

function(sentrel_add_qtest name)
  if(NOT SENTREL_TESTS)
    return()
  endif()
  cmake_parse_arguments(T "XVFB" "TIMEOUT" "LIBS;SOURCES;ENV" ${ARGN})
  if(NOT T_TIMEOUT)
    set(T_TIMEOUT 360)
  endif()
  add_executable(${name} ${name}.cpp ${T_SOURCES})
  target_link_libraries(${name} PRIVATE ${T_LIBS} Qt5::Test)
  # The test-support library of the highest level the test links.
  if(T_LIBS MATCHES "toolkit|security_policy|sentrel_app")
    target_link_libraries(${name} PRIVATE toolkit_testsupport)
  elseif(T_LIBS MATCHES "nbkqueryapi")
    target_link_libraries(${name} PRIVATE nbkqueryapi_testsupport)
  endif()
  target_compile_definitions(${name} PRIVATE
    SENTREL_TEST_DATA_DIR="${CMAKE_CURRENT_SOURCE_DIR}/data"
    SENTREL_TEST_BINARY_DIR="${CMAKE_CURRENT_BINARY_DIR}")
  set(home ${CMAKE_CURRENT_BINARY_DIR}/${name}.home)
  file(MAKE_DIRECTORY ${home}/runtime)
  file(CHMOD ${home}/runtime DIRECTORY_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE)
  set(platform_env "")
  if(T_XVFB)
    find_program(SENTREL_XVFB_RUN xvfb-run)
    if(NOT SENTREL_XVFB_RUN)
      message(STATUS "xvfb-run not found (Debian package xvfb): ${name} is not registered")
      return()
    endif()
    # A screen larger than the windows, so that menus and popups fit on it.
    add_test(NAME ${name} COMMAND ${SENTREL_XVFB_RUN} -a -s "-screen 0 1280x1024x24" $<TARGET_FILE:${name}>)
    set(platform_env ";QT_QPA_PLATFORM=xcb")
    if(SENTREL_SANITIZE)
      # libxkbcommon-x11 duplicates key names with strndup from buffers that
      # hold no terminating zero, which strict string checks take for an overflow.
      string(APPEND platform_env
        ";ASAN_OPTIONS=detect_leaks=1:detect_stack_use_after_return=1:check_initialization_order=1")
    endif()
    set_tests_properties(${name} PROPERTIES LABELS screens)
  else()
    add_test(NAME ${name} COMMAND ${name})
  endif()
  # Qt Test's own watchdog (300 s for a test function by default) gets the
  # test's limit: it may not fire first, and it may count the time of several
  # functions as one when a busy machine keeps it from seeing where one ends.
  math(EXPR function_timeout_ms "${T_TIMEOUT} * 1000")
  set_tests_properties(${name} PROPERTIES
    TIMEOUT ${T_TIMEOUT}
    ENVIRONMENT "${SENTREL_TEST_ENV};QTEST_FUNCTION_TIMEOUT=${function_timeout_ms};HOME=${home};XDG_RUNTIME_DIR=${home}/runtime;XDG_CONFIG_HOME=${home}/config;XDG_DATA_HOME=${home}/data;XDG_CACHE_HOME=${home}/cache;TMPDIR=${home}/tmp${platform_env};${T_ENV}")
  file(MAKE_DIRECTORY ${home}/tmp)
endfunction()
