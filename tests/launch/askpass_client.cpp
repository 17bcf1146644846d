// A stand-in for the companion helper that SSH runs as SSH_ASKPASS: asks the
// broker named in the environment for the password of the token and prints
// it. For the end-to-end test it also notes the token it used in the file
// named by TDW_E2E_TOKEN_LOG.

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#include "support/broker_client.h"

int main() {
  const char* socket = std::getenv("TDW_ASKPASS_SOCKET");
  const char* token = std::getenv("TDW_ASKPASS_TOKEN");
  if (!socket || !token) return 2;
  if (const char* log = std::getenv("TDW_E2E_TOKEN_LOG")) std::ofstream(log) << token;

  auto answer = tdw::test::ask_broker(socket, std::string("GET ") + token + "\n");
  if (!answer || answer->rfind("OK ", 0) != 0) return 1;
  std::fputs(answer->c_str() + 3, stdout);
  return 0;
}
