# The inspector shown on its own for the end-to-end screenshots (scenario 30).
add_executable(tdw_detail_preview ${CMAKE_CURRENT_LIST_DIR}/tools/detail_preview.cpp)
target_link_libraries(tdw_detail_preview PRIVATE tdw_app tdw_app_warnings)
