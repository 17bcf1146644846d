// take_frame's result lifted without copying its pixels: the FrameUpdate's
// pixels keep the core's buffer and give it back when they end.

#include "buffers.h"

namespace tdw::bindings {
namespace {

// Rebuilds the core buffer from the block's fields so that deallocate returns the whole buffer to
// the core when the pixels end.
void give_back_to_core(const FramePixels::Block& block) noexcept {
  deallocate(TidewellCoreBuffer{block.capacity, block.len, static_cast<std::uint8_t*>(block.data)});
}

} // namespace

template <>
std::optional<FrameUpdate> lift<std::optional<FrameUpdate>>(TidewellCoreBuffer buffer) {
  // If any read below throws, the OwnedBuffer gives the buffer back; release() later passes
  // ownership to the pixels instead.
  OwnedBuffer owned(buffer);
  if (!owned.has_data()) fatal("a buffer from the core has no data");
  ByteReader reader(owned.bytes());
  std::optional<FrameUpdate> result;
  // Tag byte 0 means no frame. Tag 1 is followed by six u32 fields, x, y, width, height, fb_width
  // and fb_height in that order, and then a length-prefixed pixel run.
  switch (reader.read_int<std::uint8_t>()) {
    case 0: break;
    case 1: {
      FrameUpdate& frame = result.emplace();
      for (std::uint32_t* field :
           {&frame.x, &frame.y, &frame.width, &frame.height, &frame.fb_width, &frame.fb_height})
        *field = reader.read_int<std::uint32_t>();
      const std::span<const std::uint8_t> pixels = reader.take(reader.read_length());
      // Checked before release(), so a fault for trailing bytes still frees the buffer through the
      // OwnedBuffer.
      if (reader.remaining() != 0) throw BoundaryFault(BoundaryFault::Kind::IncompleteData);
      const TidewellCoreBuffer kept = owned.release();
      // The pixels view starts inside the kept buffer, after the tag and the header, while the
      // block records the whole buffer for give-back.
      frame.pixels = FramePixels(FramePixels::Block{kept.data, kept.capacity, kept.len, &give_back_to_core},
                                 pixels.data(), pixels.size());
      return result;
    }
    default: throw BoundaryFault(BoundaryFault::Kind::UnexpectedOptionalTag);
  }
  if (reader.remaining() != 0) throw BoundaryFault(BoundaryFault::Kind::IncompleteData);
  return result;
}

} // namespace tdw::bindings
