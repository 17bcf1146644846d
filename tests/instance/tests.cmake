# The single-instance protocol is a library of its own.
target_link_libraries(instance_tests PRIVATE tdw_instance)
