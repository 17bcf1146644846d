# Warnings for the project's own targets; third-party headers come in as system headers.
add_library(tdw_warnings INTERFACE)
target_compile_options(tdw_warnings INTERFACE
  -Wall -Wextra -Wpedantic -Wshadow -Wcast-align -Wnull-dereference -Wimplicit-fallthrough
  $<$<COMPILE_LANGUAGE:CXX>:-Wnon-virtual-dtor -Woverloaded-virtual -Wno-missing-field-initializers>)
if(TDW_WERROR)
  target_compile_options(tdw_warnings INTERFACE -Werror)
endif()
