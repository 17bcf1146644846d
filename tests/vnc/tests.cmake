# The real-server tests draw on and read back the test X server's screen.
find_package(X11 REQUIRED)
target_link_libraries(vnc_real_server_test PRIVATE X11::X11)
