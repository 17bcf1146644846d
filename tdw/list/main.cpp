// tdw-list, the program behind `tdw list`: tdw runs it in its own place
// (list_program.h). It brings the bindings and the core's shared library,
// which tdw itself never loads, so that ssh's calls of tdw start without
// them.
//
// Prints the device table (device_table.h) on standard output and exits
// with 0. Exits with 1 when anything could not be read: the devices that
// could still be read are printed, and each problem goes to standard error
// as "tdw: " and the German text (device_list.h).

#include <cstdio>

#include "device_list.h"

int main() {
  const tdw::helper::DeviceList list = tdw::helper::refreshedDeviceList();
  int status = list.problems.empty() ? 0 : 1;
  if (list.table && (std::fputs(list.table->c_str(), stdout) < 0 || std::fflush(stdout) != 0)) status = 1;
  for (const std::string& problem : list.problems) std::fprintf(stderr, "tdw: %s\n", problem.c_str());
  return status;
}
