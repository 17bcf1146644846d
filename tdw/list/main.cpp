// tdw-list, the program behind `tdw list`: tdw runs it in its own place
// (list_program.h). It brings the bindings and the core's shared library,
// which tdw itself never loads, so that ssh's calls of tdw start without
// them.
//
// Prints the device table (device_table.h) on standard output and exits
// with 0, or prints "tdw: " and the core's German error on standard error
// and exits with 1.

#include <cstdio>

#include "device_list.h"

int main() {
  const tdw::helper::DeviceList list = tdw::helper::refreshedDeviceList();
  if (!list.table) {
    std::fprintf(stderr, "tdw: %s\n", list.error.c_str());
    return 1;
  }
  if (std::fputs(list.table->c_str(), stdout) < 0 || std::fflush(stdout) != 0) return 1;
  return 0;
}
