if(TDW_SANITIZE AND TDW_TSAN)
  message(FATAL_ERROR "TDW_SANITIZE and TDW_TSAN cannot be combined")
endif()
if(TDW_FUZZ AND (TDW_SANITIZE OR TDW_TSAN))
  message(FATAL_ERROR "TDW_FUZZ brings its own sanitizers")
endif()
if(TDW_FUZZ)
  if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    message(FATAL_ERROR "TDW_FUZZ needs clang (libFuzzer)")
  endif()
  # Everything is instrumented for coverage and checked by AddressSanitizer
  # and UBSan; the fuzz targets add libFuzzer's main (fuzz/CMakeLists.txt).
  # UBSan's check of indirect calls' function types is left out: clang 14
  # cannot emit it for coroutines.
  add_compile_options(-fsanitize=fuzzer-no-link,address,undefined -fno-sanitize=function
                      -fno-sanitize-recover=all -fno-omit-frame-pointer)
  add_link_options(-fsanitize=address,undefined -fno-sanitize=function)
  # Line tables at -O1, as fuzzing set-ups commonly build: reports keep file
  # and line, and the tree compiles in about two thirds of the time.
  add_compile_options(-O1 -gline-tables-only)
endif()
if(TDW_SANITIZE)
  add_compile_options(-fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer)
  add_link_options(-fsanitize=address,undefined)
endif()
if(TDW_TSAN)
  add_compile_options(-fsanitize=thread -fno-omit-frame-pointer)
  add_link_options(-fsanitize=thread)
  # Asio's reference counts as the shipped build keeps them, in a form
  # ThreadSanitizer models (the header says how): forced in before any
  # other header, it stands in for Asio's own under the same include guard.
  add_compile_options(
    "$<$<COMPILE_LANGUAGE:CXX>:SHELL:-include ${PROJECT_SOURCE_DIR}/scripts/sanitizers/asio_counts_tsan.hpp>")
endif()

# Sanitizer builds link hundreds of test programs: line tables are all their
# reports need, and compressed debug sections keep the build folder small.
# They are optimised at -O1, the level the sanitizers are made for: it
# compiles about a quarter faster than -O2, and the tests spend their time
# waiting on sockets and processes, not computing.
if(TDW_SANITIZE OR TDW_TSAN)
  add_compile_options(-O1 -g1 -gz)
  add_link_options(-gz)
endif()
