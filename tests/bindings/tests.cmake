# The bindings' tests link the compiled bindings with the core's testing
# library (through tdw_test_support), so that a stand-in engine can be put
# behind the real export layer. shared_library_test links the bindings the
# way the application does, over the core's real shared library only.
target_link_libraries(bindings_tests PRIVATE tdw_bindings_objects)
target_include_directories(bindings_tests PRIVATE ${PROJECT_SOURCE_DIR}/bindings/src)
target_include_directories(bindings_shared_library_test PRIVATE ${PROJECT_SOURCE_DIR}/bindings/src)
