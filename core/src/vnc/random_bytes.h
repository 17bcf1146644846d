#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

namespace tdw::vnc {

// n bytes from the kernel's random source (getrandom(2)). Throws VncError
// when the kernel cannot give them; never returns bytes it did not fill.
std::vector<std::uint8_t> random_bytes(std::size_t n);

// Where the authentication takes its randomness from; tests put a failing
// or fixed source in its place.
using RandomSource = std::function<std::vector<std::uint8_t>(std::size_t)>;

} // namespace tdw::vnc
