# The SSH login through the application's own path needs the built program
# and its helper beside it, and the SSH test server.
target_link_libraries(app_model_keyring_tests PRIVATE tdw_test_basics)
add_dependencies(app_model_keyring_tests tidewell tdw)
