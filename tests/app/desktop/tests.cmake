# The global hot key on a real X server: a test program of its own, run on
# a private Xvfb (support/with_xvfb.sh) with the xcb platform, against a
# second X client that holds a key grab (the e2e run's grab tool).
add_executable(app_desktop_hot_key_on_x11 ${CMAKE_CURRENT_LIST_DIR}/hot_key_on_x11.cpp)
set_target_properties(app_desktop_hot_key_on_x11 PROPERTIES AUTOMOC ON)
target_link_libraries(app_desktop_hot_key_on_x11 PRIVATE tdw_app_test_support tdw_app_warnings)
add_dependencies(app_desktop_hot_key_on_x11 tdw_x_grab_key)
add_test(NAME app_desktop_hot_key_on_x11
  COMMAND sh ${CMAKE_CURRENT_LIST_DIR}/../support/with_xvfb.sh $<TARGET_FILE:app_desktop_hot_key_on_x11>)
set_tests_properties(app_desktop_hot_key_on_x11 PROPERTIES LABELS "ui" TIMEOUT 300
  ENVIRONMENT "QT_QPA_PLATFORM=xcb" SKIP_RETURN_CODE 77)

# The second-launch test also talks to the socket the way other local
# clients do, through Qt's own local socket.
find_package(Qt6 6.4 REQUIRED COMPONENTS Network)
target_link_libraries(app_desktop_tests PRIVATE Qt6::Network)

# The program's starts, several at once, are tried with the built program
# and tdw themselves.
add_dependencies(app_desktop_tests tidewell tdw)
