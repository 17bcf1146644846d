/*
 * Defined where JpegDecoder is complete, so unique_ptr can create and delete it.
 */
#include "vnc/decoders.h"

#include "vnc/tight_jpeg.h"

namespace tdw::vnc {

Decoders::Decoders() : jpeg_(std::make_unique<JpegDecoder>()) {}

Decoders::~Decoders() = default;

} // namespace tdw::vnc
