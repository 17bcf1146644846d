# The end-to-end SSH test runs a stand-in for the askpass helper.
add_executable(launch_askpass_client ${CMAKE_CURRENT_LIST_DIR}/askpass_client.cpp)
target_link_libraries(launch_askpass_client PRIVATE tdw_test_support tdw_warnings)
add_dependencies(launch_tests launch_askpass_client)
