# The decoder benchmark replays the recorded streams through libvncclient as
# well, on the same bytes.
find_package(PkgConfig REQUIRED)
pkg_check_modules(LIBVNCCLIENT REQUIRED IMPORTED_TARGET libvncclient)
target_link_libraries(vnc_decode_bench PRIVATE PkgConfig::LIBVNCCLIENT)
