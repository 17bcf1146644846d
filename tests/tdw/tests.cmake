# The helper runs as a process of its own, the built program itself.
add_dependencies(tdw_helper_test tdw)
target_compile_definitions(tdw_helper_test PRIVATE TDW_HELPER_PROGRAM="$<TARGET_FILE:tdw>")
