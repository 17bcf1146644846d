# The desktop application's tests: GoogleTest programs with a QApplication
# on the offscreen platform (support/qt_test_main.cpp), linked against the
# application library and the core's shared library only, never the static
# core. tests/app/<family>/<topic>_test.cpp becomes app_<family>_<topic>_test.
find_package(Qt6 6.4 REQUIRED COMPONENTS Test)

# Qt Test without the folders Qt6::Test defines for QFINDTESTDATA (which the
# tests do not use): those would put this clone's folders into every compile
# command (see build_paths.h).
add_library(tdw_qt_test INTERFACE)
target_link_libraries(tdw_qt_test INTERFACE $<LINK_ONLY:Qt6::Test>)
target_include_directories(tdw_qt_test SYSTEM INTERFACE
  $<TARGET_PROPERTY:Qt6::Test,INTERFACE_INCLUDE_DIRECTORIES>)
target_compile_definitions(tdw_qt_test INTERFACE QT_TESTLIB_LIB)

file(GLOB TDW_APP_TEST_SUPPORT CONFIGURE_DEPENDS
  ${CMAKE_CURRENT_LIST_DIR}/support/*.cpp ${CMAKE_CURRENT_LIST_DIR}/support/*.h)
list(REMOVE_ITEM TDW_APP_TEST_SUPPORT ${CMAKE_CURRENT_LIST_DIR}/support/qt_test_main.cpp)
add_library(tdw_app_test_support STATIC ${TDW_APP_TEST_SUPPORT} ${CMAKE_CURRENT_LIST_DIR}/support/qt_test_main.cpp)
set_target_properties(tdw_app_test_support PROPERTIES AUTOMOC ON)
tdw_unity_build(tdw_app_test_support)
target_include_directories(tdw_app_test_support PUBLIC ${CMAKE_CURRENT_LIST_DIR})
target_link_libraries(tdw_app_test_support
  PUBLIC tdw_app tdw_qt_test tdw_test_basics GTest::gtest GTest::gmock PRIVATE tdw_app_warnings)

file(GLOB_RECURSE TDW_APP_TEST_FILES CONFIGURE_DEPENDS ${CMAKE_CURRENT_LIST_DIR}/*_test.cpp)
# One program per folder, app_<area>_tests (see tests/CMakeLists.txt); the
# folder's <topic>_keyring_test.cpp files make app_<area>_keyring_tests,
# which runs with the keychain tests, inside a private D-Bus session with an
# unlocked gnome-keyring (see the Makefile).
tdw_group_test_files("app_" ${CMAKE_CURRENT_LIST_DIR} ${TDW_APP_TEST_FILES})
foreach(target ${TDW_TEST_PROGRAMS_OF})
  set(labels ui)
  if(target MATCHES "_keyring_tests$")
    set(labels keyring)
  endif()
  tdw_add_test_program(${target} ${labels} ${TDW_TEST_FILES_${target}})
  set_target_properties(${target} PROPERTIES AUTOMOC ON)
  target_link_libraries(${target} PRIVATE tdw_app_test_support tdw_app_warnings)
  # The viewer's floods measure the main thread's gaps and the memory of a
  # process: they run with no other test beside them.
  set(alone "")
  if(target STREQUAL "app_viewer_hostile_server_test")
    set(alone RUN_SERIAL)
  endif()
  tdw_add_test_suites(${target} LABELS ${labels} TIMEOUT 300 ENVIRONMENT "QT_QPA_PLATFORM=offscreen" ${alone})
endforeach()

# Families with extra needs (helper programs, scripts) add them here.
file(GLOB TDW_APP_TEST_FRAGMENTS CONFIGURE_DEPENDS ${CMAKE_CURRENT_LIST_DIR}/*/tests.cmake)
foreach(fragment ${TDW_APP_TEST_FRAGMENTS})
  include(${fragment})
endforeach()
