# The bindings' tests link the compiled bindings with the core's testing
# library (through tdw_test_support), so that a stand-in engine can be put
# behind the real export layer. shared_library_test links the bindings the
# way the application does, over the core's real shared library only.
file(GLOB TDW_BINDINGS_TEST_FILES CONFIGURE_DEPENDS ${CMAKE_CURRENT_LIST_DIR}/*_test.cpp)
foreach(test_file ${TDW_BINDINGS_TEST_FILES})
  get_filename_component(topic ${test_file} NAME_WE)
  if(NOT topic STREQUAL "shared_library_test")
    target_link_libraries(bindings_${topic} PRIVATE tdw_bindings_objects)
  endif()
  target_include_directories(bindings_${topic} PRIVATE ${PROJECT_SOURCE_DIR}/bindings/src)
endforeach()
