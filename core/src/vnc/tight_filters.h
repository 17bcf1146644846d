#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

namespace tdw::vnc {

// The Tight filters, each writing width x height pixels into rows of
// `stride` pixels from `origin`. None fails: the data holds what they need.

// The gradient filter: each of R, G and B is its difference byte plus the
// prediction left + up - up-left (clamped to 0..255), modulo 256; left and
// up-left are 0 in the first column, up and up-left 0 in the first row.
// `diffs` holds width * height * 3 bytes.
void tight_gradient(std::span<const std::uint8_t> diffs, std::uint32_t width, std::uint32_t height,
                    std::uint32_t* origin, std::size_t stride);

// TPIXELs (R, G, B): width * height * 3 bytes.
void tight_copy(std::span<const std::uint8_t> data, std::uint32_t width, std::uint32_t height,
                std::uint32_t* origin, std::size_t stride);

// Palette indices to pixels. With two colours one bit per pixel, most
// significant first, each row padded to whole bytes; otherwise one byte per
// pixel. An index outside the palette gives black.
void tight_palette(std::span<const std::uint8_t> indices, std::span<const std::uint32_t> palette,
                   std::uint32_t width, std::uint32_t height, std::uint32_t* origin, std::size_t stride);

} // namespace tdw::vnc
