#pragma once

// The answers of one refresh of a large tailnet, in the formats the engine
// reads them: each Headscale server's node list (GET /api/v1/node), and the
// local client's "status --json" and "debug prefs". The local client belongs
// to the first server's tailnet: it lists every node of that server as a peer
// (same node key and address) and a few devices that only it knows.

#include <cstddef>
#include <string>
#include <vector>

namespace tdw::bench {

struct TailnetAnswers {
  std::vector<std::string> server_urls; // "https://hs{n}.example.net"
  std::vector<std::string> nodes;       // one node list per server
  std::string status;
  std::string prefs;                    // ControlURL: the first server
};

// `servers` servers of `per_server` nodes each (names not in sorted order, a
// third of them offline, every node with a tag or a user of its own kind);
// the local client adds `local_only` peers of its own.
TailnetAnswers tailnet_answers(int servers, int per_server, int local_only);

// The first IPv4 address of node `index` of server `server`: one /14 block
// of the 100.64.0.0/10 range per server (servers 0 to 14; block 15 holds the
// devices only the local client knows), so every address is valid up to
// 262,142 nodes per server.
std::string ipv4_of(int server, int index);

} // namespace tdw::bench
