#pragma once

#include <cstdint>
#include <span>

namespace tdw::vnc {

// The Tight gradient filter: each of R, G and B is its difference byte plus
// the prediction left + up - up-left (clamped to 0..255), modulo 256; left
// and up-left are 0 in the first column, up and up-left 0 in the first row.
// `diffs` holds width * height * 3 bytes; `out` receives width * height
// pixels.
void tight_gradient(std::span<const std::uint8_t> diffs, std::uint32_t width,
                    std::uint32_t height, std::span<std::uint32_t> out);

// TPIXELs (R, G, B) to pixels: out.size() pixels from 3 * out.size() bytes.
void tight_copy(std::span<const std::uint8_t> data, std::span<std::uint32_t> out);

// Palette indices to pixels. With two colours one bit per pixel, most
// significant first, each row padded to whole bytes; otherwise one byte per
// pixel. An index outside the palette gives black.
void tight_palette(std::span<const std::uint8_t> indices, std::span<const std::uint32_t> palette,
                   std::uint32_t width, std::uint32_t height, std::span<std::uint32_t> out);

} // namespace tdw::vnc
