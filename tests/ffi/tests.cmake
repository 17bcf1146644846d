# The C translation unit, linked against the shared library only.
add_executable(ffi_c_api_test ${CMAKE_CURRENT_SOURCE_DIR}/ffi/c_api.c)
target_link_libraries(ffi_c_api_test PRIVATE tdw_ffi tdw_warnings)
add_test(NAME ffi_c_api_test COMMAND ffi_c_api_test)
set_tests_properties(ffi_c_api_test PROPERTIES LABELS unit TIMEOUT 60)

# The exported symbols of the shared library.
add_dependencies(ffi_tests tdw_ffi)
