# The real-server tests draw on and read back the test X server's screen.
find_package(X11 REQUIRED)
target_link_libraries(vnc_tests PRIVATE X11::X11)
# The Tight tests make their JPEG images with TurboJPEG, which the core only
# opens at run time.
target_link_libraries(vnc_tests PRIVATE PkgConfig::TURBOJPEG)
