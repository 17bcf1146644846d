# The runtime folders of the user's sockets are a library of their own.
target_link_libraries(socket_folders_tests PRIVATE tdw_socket_folders)
