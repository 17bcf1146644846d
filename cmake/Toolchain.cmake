# How objects are compiled and linked, whatever the build.

# Debug information and __FILE__ name the sources relative to the source root
# and the compiler's folder as ".": an object is then the same whichever
# folder the clone is in (ccache's base folder hands the compiler paths
# relative to the build folder; those are mapped too), and a sanitizer's
# report still gives file and line.
file(RELATIVE_PATH TDW_SOURCE_FROM_BUILD ${CMAKE_BINARY_DIR} ${CMAKE_SOURCE_DIR})
string(REGEX REPLACE "/$" "" TDW_SOURCE_FROM_BUILD "${TDW_SOURCE_FROM_BUILD}")
add_compile_options(-ffile-prefix-map=${CMAKE_SOURCE_DIR}/=)
if(TDW_SOURCE_FROM_BUILD)
  add_compile_options(-ffile-prefix-map=${TDW_SOURCE_FROM_BUILD}/=)
endif()
# Last, so that it wins over the source root for a build folder inside it.
add_compile_options(-fdebug-prefix-map=${CMAKE_BINARY_DIR}=.)

# Unity builds: the core, the bindings, the application and the test
# helpers compile their sources in batches, each batch one translation unit,
# so that the headers they share (Boost.Asio, Qt) are read and their
# templates compiled once a batch instead of once a file. That pays where
# build time counts: the sanitizer and fuzz trees. A batch also changes what
# GCC inlines and how it lays the code out, and so the program's speed
# (sorting the device list by a column came out slower); the release and
# benchmark trees therefore compile file by file unless told otherwise. (The
# option had another name while every tree had batches, so that a release
# tree configured then takes the new default too.)
if(TDW_SANITIZE OR TDW_TSAN OR TDW_FUZZ)
  set(TDW_UNITY_DEFAULT ON)
else()
  set(TDW_UNITY_DEFAULT OFF)
endif()
option(TDW_UNITY_BATCHES "Compile the libraries' sources in batches (default: in the sanitizer and fuzz trees)"
       ${TDW_UNITY_DEFAULT})
function(tdw_unity_build target)
  if(TDW_UNITY_BATCHES)
    set_target_properties(${target} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE 8)
    # A coroutine's frame that holds a type of a file's anonymous namespace
    # is reported as a subobject with internal linkage once that file is
    # part of a batch; within one batch it is not.
    # GCC 12 also takes a coroutine frame that asio allocates with its own
    # operator new and frees with std::free for a mismatched pair once the
    # batch around it changes what it inlines.
    if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
      target_compile_options(${target} PRIVATE -Wno-subobject-linkage -Wno-mismatched-new-delete)
    endif()
  endif()
endfunction()

# mold links the hundreds of test programs several times faster than the
# default linker; without it the default one is used.
option(TDW_USE_MOLD "Link with mold when it is installed" ON)
if(TDW_USE_MOLD)
  find_program(TDW_MOLD ld.mold)
  if(TDW_MOLD)
    add_link_options(-fuse-ld=mold)
  endif()
endif()
