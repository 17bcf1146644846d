# ThreadSanitizer's view of the application's hand-overs to Qt's event loop,
# with the project's own suppressions: a slot racing with a std::thread must
# be reported, a post through the main-thread executor must not. Races in our
# own code under a library's frame (the release of an exception_ptr, the
# last owner of an Asio type-erased executor) must be reported too: a
# suppression naming such a frame would hide them.
if(TDW_TSAN AND TDW_BUILD_APP)
  add_executable(sanitizers_event_loop_race ${CMAKE_CURRENT_LIST_DIR}/event_loop_race.cpp)
  target_link_libraries(sanitizers_event_loop_race PRIVATE tdw_app tdw_app_warnings)
  set(tdw_race_tsan_options
    "TSAN_OPTIONS=halt_on_error=1:suppressions=${PROJECT_SOURCE_DIR}/scripts/sanitizers/tsan.supp")
  # Passes only when a data race report names the slot (as either of its two
  # accesses, whichever thread came second): a suppression that hid races
  # under Qt's event loop would make it fail.
  add_test(NAME sanitizers_event_loop_race_reported
    COMMAND $<TARGET_FILE:sanitizers_event_loop_race> racy)
  set_tests_properties(sanitizers_event_loop_race_reported PROPERTIES LABELS "unit" TIMEOUT 120
    ENVIRONMENT "${tdw_race_tsan_options};QT_QPA_PLATFORM=offscreen"
    PASS_REGULAR_EXPRESSION "ThreadSanitizer: data race \\(pid=[0-9]+\\)[^=]* readShared [^\n]*event_loop_race\\.cpp:[0-9]+")
  add_test(NAME sanitizers_event_loop_hand_over_clean
    COMMAND $<TARGET_FILE:sanitizers_event_loop_race> handed-over)
  set_tests_properties(sanitizers_event_loop_hand_over_clean PROPERTIES LABELS "unit" TIMEOUT 120
    ENVIRONMENT "${tdw_race_tsan_options};QT_QPA_PLATFORM=offscreen")
  add_test(NAME sanitizers_exception_release_race_reported
    COMMAND $<TARGET_FILE:sanitizers_event_loop_race> racy-exception)
  set_tests_properties(sanitizers_exception_release_race_reported PROPERTIES LABELS "unit" TIMEOUT 120
    ENVIRONMENT "${tdw_race_tsan_options};QT_QPA_PLATFORM=offscreen"
    PASS_REGULAR_EXPRESSION
    "ThreadSanitizer: data race \\(pid=[0-9]+\\)[^=]*~Failure[^\n]*event_loop_race\\.cpp:[0-9]+[^=]*exception_ptr::_M_release")
  add_test(NAME sanitizers_executor_release_race_reported
    COMMAND $<TARGET_FILE:sanitizers_event_loop_race> racy-executor)
  set_tests_properties(sanitizers_executor_release_race_reported PROPERTIES LABELS "unit" TIMEOUT 120
    ENVIRONMENT "${tdw_race_tsan_options};QT_QPA_PLATFORM=offscreen"
    PASS_REGULAR_EXPRESSION
    "ThreadSanitizer: data race \\(pid=[0-9]+\\)[^=]*~NotingExecutor[^\n]*event_loop_race\\.cpp:[0-9]+[^=]*shared_target_executor::~shared_target_executor")
endif()
