# The viewer's tests against real servers draw on the test X server's screen
# with Xlib, start the servers with the shared helper and run a scripted
# RFB server of their own.
find_package(X11 REQUIRED)
target_sources(app_viewer_tests PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/scripted_rfb_server.cpp
  ${CMAKE_CURRENT_LIST_DIR}/x_screen.cpp
  ${CMAKE_CURRENT_LIST_DIR}/../../support/vnc_real_server.cpp)
target_include_directories(app_viewer_tests PRIVATE ${CMAKE_CURRENT_LIST_DIR}/../..)
target_link_libraries(app_viewer_tests PRIVATE X11::X11 X11::Xfixes)

# The X client that reads keysyms on a remote display (the keyboard
# scenario of the end-to-end run).
pkg_check_modules(XKBCOMMON_X11 REQUIRED IMPORTED_TARGET xkbcommon-x11)
add_executable(tdw_key_reader ${CMAKE_CURRENT_LIST_DIR}/tools/key_reader.c)
target_link_libraries(tdw_key_reader PRIVATE PkgConfig::XCB PkgConfig::XKBCOMMON_X11 tdw_warnings)

# The viewer as the program runs it, in a process of its own, for the test
# against a hostile server, which floods it with a scripted server, also
# with the memory for a remote screen running short. The floods and the
# probe's process are shared with the benchmark of the viewer during a
# flood (bench/viewer_bench.cmake).
add_executable(tdw_viewer_probe ${CMAKE_CURRENT_LIST_DIR}/tools/viewer_probe.cpp
  ${CMAKE_CURRENT_LIST_DIR}/tools/map_limit.cpp)
target_link_libraries(tdw_viewer_probe PRIVATE tdw_app tdw_app_warnings)
set_source_files_properties(${CMAKE_CURRENT_LIST_DIR}/tools/map_limit.cpp PROPERTIES COMPILE_OPTIONS -fno-sanitize=all)
target_sources(app_viewer_hostile_server_test PRIVATE ${CMAKE_CURRENT_LIST_DIR}/hostile_floods.cpp
  ${CMAKE_CURRENT_LIST_DIR}/probe_process.cpp ${CMAKE_CURRENT_LIST_DIR}/../../support/vnc_script_server.cpp)
add_dependencies(app_viewer_hostile_server_test tdw_viewer_probe)
