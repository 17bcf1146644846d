# The bindings' tests link the compiled bindings with the core built in
# statically (tdw_test_support brings tdw_core), so that a stand-in engine can
# be put behind the real export layer. shared_library_test links the library
# the way the application does, over the core's shared library.
file(GLOB TDW_BINDINGS_TEST_FILES CONFIGURE_DEPENDS ${CMAKE_CURRENT_LIST_DIR}/*_test.cpp)
foreach(test_file ${TDW_BINDINGS_TEST_FILES})
  get_filename_component(topic ${test_file} NAME_WE)
  if(topic STREQUAL "shared_library_test")
    # The shared library goes on the command line ahead of every archive, so
    # that it, and not the static core that tdw_test_support brings along,
    # provides the core's functions.
    target_link_libraries(bindings_${topic} PRIVATE tdw_bindings)
    target_link_options(bindings_${topic} PRIVATE $<TARGET_FILE:tdw_ffi>)
  else()
    target_link_libraries(bindings_${topic} PRIVATE tdw_bindings_objects)
  endif()
  target_include_directories(bindings_${topic} PRIVATE ${PROJECT_SOURCE_DIR}/bindings/src)
endforeach()
