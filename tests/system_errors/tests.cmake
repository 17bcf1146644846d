# The text table is a library of its own, outside the core.
target_link_libraries(system_errors_tests PRIVATE tdw_system_errors)
