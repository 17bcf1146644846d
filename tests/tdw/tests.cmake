# tdw runs as a process of its own, the built program itself.
add_dependencies(tdw_tests tdw)
add_dependencies(tdw_keyring_tests tdw)

# The install rule puts tdw beside the program, where the installed
# application looks for it; a link to it in another bin folder works too.
if(TARGET tidewell)
  add_test(NAME tdw_installed_beside_program
    COMMAND sh ${CMAKE_CURRENT_LIST_DIR}/installed_beside_program.sh ${CMAKE_BINARY_DIR})
  set_tests_properties(tdw_installed_beside_program PROPERTIES LABELS unit TIMEOUT 300)
endif()
# The tests stand in for the running application on the instance library's
# own lock and listening side.
target_link_libraries(tdw_tests PRIVATE tdw_instance)
# The climb from tdw's caller to the launch, run over tables of processes.
target_link_libraries(tdw_tests PRIVATE tdw_ssh_processes)

# A stand-in for the ssh that runs tdw, copied under the name "ssh" by the
# tests of what tdw does to its caller.
add_executable(tdw_ssh_stand_in ${CMAKE_CURRENT_LIST_DIR}/ssh_stand_in.cpp)
target_link_libraries(tdw_ssh_stand_in PRIVATE tdw_warnings)
add_dependencies(tdw_tests tdw_ssh_stand_in)
# The stand-in is the tests' scaffolding, not code under test: built without
# the sanitizers, it starts in a few milliseconds instead of tens, which the
# tests' chains of callers (the launch's ssh, a jump host's, programs in
# between) would otherwise multiply.
target_compile_options(tdw_ssh_stand_in PRIVATE -fno-sanitize=all)
target_link_options(tdw_ssh_stand_in PRIVATE -fno-sanitize=all)
