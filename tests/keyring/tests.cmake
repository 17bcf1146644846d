# The keyring tests look at the items in the keyring through libsecret
# itself, which the core only opens at run time.
target_link_libraries(keyring_tests PRIVATE PkgConfig::LIBSECRET)
