# The built-in viewer's benchmarks. The display benchmark (viewer_display_bench,
# from the glob above) starts the viewer as a program of its own next to
# TigerVNC's vncviewer; the keystroke benchmark runs the viewer in-process
# on the offscreen platform.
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
else()
  # Without the application there is no viewer to measure.
  set_target_properties(viewer_display_bench PROPERTIES EXCLUDE_FROM_ALL ON)
endif()
