#pragma once

namespace tdw::keychain {

// Checks, with GoogleTest assertions, that the Secret Service store on the
// current session bus fails every operation with the Keychain error that says
// that no Secret Service can be reached, and that the cache keeps nothing.
void expect_no_secret_service();

} // namespace tdw::keychain
