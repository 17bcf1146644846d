# The end-to-end session benchmark runs libvncclient on the same bytes.
if(NOT TARGET PkgConfig::LIBVNCCLIENT)
  find_package(PkgConfig REQUIRED)
  pkg_check_modules(LIBVNCCLIENT REQUIRED IMPORTED_TARGET libvncclient)
endif()
target_link_libraries(vnc_session_bench PRIVATE PkgConfig::LIBVNCCLIENT)
