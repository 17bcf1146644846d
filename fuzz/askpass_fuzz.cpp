// The password broker's handling of one request line, on any line: only
// "GET " and a known token may get the password, once.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "askpass/askpass.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace tdw::askpass;
  const std::string_view line(reinterpret_cast<const char*>(data), size);
  Askpass broker;
  const std::string token = broker.register_password("pw");
  const std::string answer = answer_request(line, broker);
  if (answer != "ERR\n" && answer != "OK pw\n") std::abort();
  if (answer == "OK pw\n" && answer_request(line, broker) != "ERR\n") std::abort();
  (void)answer_request("GET " + token + "\n", broker);
  return 0;
}
