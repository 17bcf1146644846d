# The viewer's tests against real servers draw on the test X server's screen
# with Xlib, start the servers with the shared helper and run a scripted
# RFB server of their own.
find_package(X11 REQUIRED)
target_sources(app_viewer_real_server_test PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/scripted_rfb_server.cpp
  ${CMAKE_CURRENT_LIST_DIR}/x_screen.cpp
  ${CMAKE_CURRENT_LIST_DIR}/../../support/vnc_real_server.cpp)
target_include_directories(app_viewer_real_server_test PRIVATE ${CMAKE_CURRENT_LIST_DIR}/../..)
target_link_libraries(app_viewer_real_server_test PRIVATE X11::X11 X11::Xfixes)

# The X client that reads keysyms on a remote display (the keyboard
# scenario of the end-to-end run).
pkg_check_modules(XKBCOMMON_X11 REQUIRED IMPORTED_TARGET xkbcommon-x11)
add_executable(tdw_key_reader ${CMAKE_CURRENT_LIST_DIR}/tools/key_reader.c)
target_link_libraries(tdw_key_reader PRIVATE PkgConfig::XCB PkgConfig::XKBCOMMON_X11 tdw_warnings)
