# The built-in viewer's benchmarks. The display benchmark (viewer_display_bench,
# from the glob above) starts the viewer as a program of its own next to
# TigerVNC's vncviewer; the keystroke benchmark runs the viewer in-process
# on the offscreen platform; the flood benchmark floods the tests' viewer
# probe, a program of its own on the offscreen platform.
if(TARGET tdw_app)
  find_package(Qt6 6.4 REQUIRED COMPONENTS Test)
  set(TDW_VIEWER_BENCH_SCRIPTED ${CMAKE_SOURCE_DIR}/tests/app/viewer/scripted_rfb_server.cpp)

  add_executable(tdw_viewer_bench_client ${CMAKE_CURRENT_SOURCE_DIR}/viewer/viewer_client.cpp)
  target_link_libraries(tdw_viewer_bench_client PRIVATE tdw_app tdw_app_warnings)
  add_dependencies(viewer_display_bench tdw_viewer_bench_client)
  target_compile_definitions(viewer_display_bench PRIVATE
    TDW_VIEWER_BENCH_CLIENT="$<TARGET_FILE:tdw_viewer_bench_client>")

  add_executable(viewer_key_latency_bench ${CMAKE_CURRENT_SOURCE_DIR}/viewer/key_latency_bench.cpp
    ${CMAKE_CURRENT_SOURCE_DIR}/app/offscreen_main.cpp ${TDW_VIEWER_BENCH_SCRIPTED})
  target_include_directories(viewer_key_latency_bench PRIVATE ${CMAKE_SOURCE_DIR}/tests/app)
  target_link_libraries(viewer_key_latency_bench PRIVATE tdw_app Qt6::Test benchmark::benchmark tdw_app_warnings)

  # The viewer's main thread during a hostile server's flood: the tests'
  # viewer probe, flooded as the test against a hostile server floods it
  # (tests/app/viewer/tests.cmake builds the probe when the tests are built
  # too).
  set(TDW_VIEWER_TESTS ${CMAKE_SOURCE_DIR}/tests/app/viewer)
  if(NOT TARGET tdw_viewer_probe)
    add_executable(tdw_viewer_probe ${TDW_VIEWER_TESTS}/tools/viewer_probe.cpp ${TDW_VIEWER_TESTS}/tools/map_limit.cpp)
    target_link_libraries(tdw_viewer_probe PRIVATE tdw_app tdw_app_warnings)
  endif()
  add_executable(viewer_hostile_flood_bench ${CMAKE_CURRENT_SOURCE_DIR}/viewer/hostile_flood_bench.cpp
    ${TDW_VIEWER_TESTS}/hostile_floods.cpp ${TDW_VIEWER_TESTS}/probe_process.cpp
    ${CMAKE_SOURCE_DIR}/tests/support/vnc_script_server.cpp)
  target_include_directories(viewer_hostile_flood_bench PRIVATE ${CMAKE_SOURCE_DIR}/tests/app ${CMAKE_SOURCE_DIR}/tests)
  target_link_libraries(viewer_hostile_flood_bench PRIVATE benchmark::benchmark benchmark::benchmark_main
    Threads::Threads tdw_warnings)
  add_dependencies(viewer_hostile_flood_bench tdw_viewer_probe)
  target_compile_definitions(viewer_hostile_flood_bench PRIVATE
    TDW_VIEWER_PROBE="$<TARGET_FILE:tdw_viewer_probe>")
else()
  # Without the application there is no viewer to measure.
  set_target_properties(viewer_display_bench PROPERTIES EXCLUDE_FROM_ALL ON)
endif()
