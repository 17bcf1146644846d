# Warnings for the project's own targets; third-party headers come in as system headers.
add_library(tdw_warnings INTERFACE)
target_compile_options(tdw_warnings INTERFACE
  -Wall -Wextra -Wpedantic -Wshadow -Wcast-align -Wnull-dereference -Wimplicit-fallthrough
  $<$<COMPILE_LANGUAGE:CXX>:-Wnon-virtual-dtor -Woverloaded-virtual -Wno-missing-field-initializers>)
if(TDW_WERROR)
  target_compile_options(tdw_warnings INTERFACE -Werror)
endif()
# Where -Wnull-dereference runs: nowhere with GCC, which is every tree but
# the fuzz tree. GCC's check follows the optimiser's paths and works only
# where null-pointer checks may be deleted: in the AddressSanitizer/UBSan
# tree UBSan's null, nonnull-attribute and returns-nonnull-attribute checks
# turn that off, so the flag is given there but checks nothing. In the
# ThreadSanitizer and release trees it would check, but all it reports are
# paths inlined from Boost.Asio's scheduler and io_context, libstdc++'s
# shared_ptr and vector and QWidget that cannot be taken (95 reports when the
# core, bindings and application were last compiled with it under
# ThreadSanitizer, none in our own code), so it is switched off there.
# Clang's -Wnull-dereference, a check of the source alone, runs in the fuzz
# tree with warnings as errors. -Wtsan notes the fences of Asio's handler
# invocation, which ThreadSanitizer does not model (the scheduler's own
# locks order those hand-overs).
if(TDW_TSAN AND CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
  target_compile_options(tdw_warnings INTERFACE -Wno-null-dereference -Wno-tsan)
endif()

# At -O3 GCC 12's flow-based warnings report paths through Boost.Asio's
# scheduler, shared_ptr, std::variant and QPointer that cannot be taken;
# -Wrestrict reports an overlap inside std::string where a string of one
# character is assigned or prepended (GCC bug 105329) in files compiled on
# their own, as a release tree does. The sanitizer trees keep
# -Wmaybe-uninitialized (for all but the application, below) and -Wrestrict
# as errors; a release build leaves the three that report only such paths
# out, so that building one prints no warning.
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND CMAKE_BUILD_TYPE STREQUAL "Release"
   AND NOT (TDW_SANITIZE OR TDW_TSAN))
  target_compile_options(tdw_warnings INTERFACE -Wno-null-dereference -Wno-maybe-uninitialized -Wno-restrict)
endif()

# The desktop application's warnings: the same, less GCC 12's
# -Wmaybe-uninitialized, which reports std::optional and std::variant of
# strings as uninitialised in optimised sanitizer builds where they are not.
add_library(tdw_app_warnings INTERFACE)
target_link_libraries(tdw_app_warnings INTERFACE tdw_warnings)
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
  target_compile_options(tdw_app_warnings INTERFACE $<$<COMPILE_LANGUAGE:CXX>:-Wno-maybe-uninitialized>)
endif()
