#pragma once

// Where this build tree keeps what the tests read and run: the test data in
// the source tree, the tests' build folder and the programs built beside
// them. The paths are compiled into one generated file of the build folder
// (build_paths.cpp), so that no other object carries a folder of this clone:
// a clone of the same sources in another folder reuses the compiled objects.

namespace tdw::test {

// tests/data in the source tree.
const char* data_dir();
// The build folder of the test programs.
const char* binary_dir();
// Programs of the build, each empty when this tree does not build it.
const char* helper_program();   // tdw, the SSH password helper
const char* app_program();      // tidewell
const char* ffi_library();      // the core's shared library
const char* askpass_client();   // the stand-in helper of the SSH end-to-end test
const char* x_grab_key();       // the X client that holds a key grab
const char* viewer_probe();     // the built-in viewer alone, with a timer on its main thread
const char* ssh_stand_in();     // the stand-in for the ssh that runs tdw

} // namespace tdw::test
