# The end-to-end run under Xvfb (run.sh), with its two small tools.
find_package(Qt6 6.4 REQUIRED COMPONENTS Gui)
add_executable(tdw_screenshot ${CMAKE_CURRENT_LIST_DIR}/tools/screenshot.cpp)
target_link_libraries(tdw_screenshot PRIVATE Qt6::Gui tdw_warnings)
add_executable(tdw_x_grab_key ${CMAKE_CURRENT_LIST_DIR}/tools/x_grab_key.c)
target_link_libraries(tdw_x_grab_key PRIVATE PkgConfig::XCB)

add_test(NAME app_e2e
  COMMAND sh ${CMAKE_CURRENT_LIST_DIR}/run.sh $<TARGET_FILE:tidewell> $<TARGET_FILE:tdw_screenshot>
          $<TARGET_FILE:tdw_x_grab_key> ${CMAKE_BINARY_DIR}/screenshots)
# libxkbcommon-x11 hands strndup strings without a terminating zero, which
# AddressSanitizer's strict string checks report: the run keeps the others.
# It runs for minutes, mostly waiting on windows: it starts first, beside the
# others, rather than last and alone.
set_tests_properties(app_e2e PROPERTIES LABELS "e2e" TIMEOUT 900 COST 10000
  ENVIRONMENT "QT_QPA_PLATFORM=xcb;ASAN_OPTIONS=detect_leaks=1:abort_on_error=1")
