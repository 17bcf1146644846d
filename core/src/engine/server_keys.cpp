/*
 * Makes a new server id by cutting a random UUID's hex text.
 */
#include "engine/server_keys.h"

#include "os/random_id.h"

namespace tdw::engine {

std::string new_server_id() { return os::uuid_v4_hex().substr(0, 8); }

} // namespace tdw::engine
