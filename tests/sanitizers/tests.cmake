# ThreadSanitizer's view of the application's hand-overs to Qt's event loop,
# with the project's own suppressions: a slot racing with a std::thread must
# be reported, a post through the main-thread executor must not. Races in our
# own code under a library's frame (the release of an exception_ptr, the
# last owner of an Asio type-erased executor) must be reported too: a
# suppression naming such a frame would hide them.
if(TDW_TSAN AND TDW_BUILD_APP)
  add_executable(sanitizers_event_loop_race ${CMAKE_CURRENT_LIST_DIR}/event_loop_race.cpp)
  target_link_libraries(sanitizers_event_loop_race PRIVATE tdw_app tdw_app_warnings)

  # Runs the program in `mode`; with a `report` pattern the test passes only
  # when ThreadSanitizer's output matches it, without one only when the
  # program ends cleanly.
  function(tdw_add_race_case name mode)
    add_test(NAME ${name} COMMAND $<TARGET_FILE:sanitizers_event_loop_race> ${mode})
    set_tests_properties(${name} PROPERTIES LABELS "unit" TIMEOUT 120
      ENVIRONMENT "TSAN_OPTIONS=halt_on_error=1:suppressions=${PROJECT_SOURCE_DIR}/scripts/sanitizers/tsan.supp;QT_QPA_PLATFORM=offscreen")
    if(ARGC GREATER 2)
      set_tests_properties(${name} PROPERTIES PASS_REGULAR_EXPRESSION "${ARGV2}")
    endif()
  endfunction()

  # The report names the slot (as either of its two accesses, whichever
  # thread came second): a suppression that hid races under Qt's event loop
  # would make it fail.
  tdw_add_race_case(sanitizers_event_loop_race_reported racy
    "ThreadSanitizer: data race \\(pid=[0-9]+\\)[^=]* readShared [^\n]*event_loop_race\\.cpp:[0-9]+")
  tdw_add_race_case(sanitizers_event_loop_hand_over_clean handed-over)
  tdw_add_race_case(sanitizers_exception_release_race_reported racy-exception
    "ThreadSanitizer: data race \\(pid=[0-9]+\\)[^=]*~Failure[^\n]*event_loop_race\\.cpp:[0-9]+[^=]*exception_ptr::_M_release")
  tdw_add_race_case(sanitizers_executor_release_race_reported racy-executor
    "ThreadSanitizer: data race \\(pid=[0-9]+\\)[^=]*~NotingExecutor[^\n]*event_loop_race\\.cpp:[0-9]+[^=]*shared_target_executor::~shared_target_executor")
  # Two threads copy one executor around an unsynchronised write: copies of
  # an executor order nothing in the shipped build, so neither may they here.
  tdw_add_race_case(sanitizers_executor_copies_race_reported racy-copies
    "ThreadSanitizer: data race \\(pid=[0-9]+\\)[^=]*racyCopies[^\n]*event_loop_race\\.cpp:[0-9]+")
  # The last copy dropped on another thread frees what the first thread
  # used: the counting orders that, as the shipped build's fence does.
  tdw_add_race_case(sanitizers_executor_released_elsewhere_clean released-elsewhere)
  # Under X on a private Xvfb: the paint of a widget of ours for an Expose
  # event that Qt's X11 plugin dispatched. The report names the paint: the
  # plugin's own race line does not hide it, since the plugin reaches our
  # code only through Qt GUI and Qt Widgets.
  add_test(NAME sanitizers_x11_event_race_reported
    COMMAND sh ${PROJECT_SOURCE_DIR}/tests/app/support/with_xvfb.sh $<TARGET_FILE:sanitizers_event_loop_race> racy-x11)
  set_tests_properties(sanitizers_x11_event_race_reported PROPERTIES LABELS "ui" TIMEOUT 120
    ENVIRONMENT "TSAN_OPTIONS=halt_on_error=1:suppressions=${PROJECT_SOURCE_DIR}/scripts/sanitizers/tsan.supp;QT_QPA_PLATFORM=xcb"
    PASS_REGULAR_EXPRESSION
    "ThreadSanitizer: data race \\(pid=[0-9]+\\)[^=]* paintEvent [^\n]*event_loop_race\\.cpp:[0-9]+")
endif()
