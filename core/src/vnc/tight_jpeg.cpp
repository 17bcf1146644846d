#include "vnc/tight_jpeg.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <string>

#include <turbojpeg.h>

#include "os/shared_library.h"
#include "vnc/decode_limits.h"
#include "vnc/error.h"
#include "vnc/fb.h"

namespace tdw::vnc {

namespace {

// TurboJPEG is opened by the first JPEG image of the process: sessions that
// never receive one (and processes that never view a screen) do without it.
struct TurboJpeg {
  decltype(&tjInitDecompress) init_decompress;
  decltype(&tjDestroy) destroy;
  decltype(&tjDecompressHeader3) decompress_header3;
  decltype(&tjDecompress2) decompress2;
  decltype(&tjGetErrorStr2) get_error_str2;
  decltype(&tjGetErrorCode) get_error_code;
};

TurboJpeg load_turbojpeg() {
  try {
    const os::SharedLibrary library("libturbojpeg.so.0");
    TurboJpeg api{};
    library.bind(api.init_decompress, "tjInitDecompress");
    library.bind(api.destroy, "tjDestroy");
    library.bind(api.decompress_header3, "tjDecompressHeader3");
    library.bind(api.decompress2, "tjDecompress2");
    library.bind(api.get_error_str2, "tjGetErrorStr2");
    library.bind(api.get_error_code, "tjGetErrorCode");
    return api;
  } catch (const os::LibraryError& e) {
    throw VncError::protocol(std::string("JPEG: ") + e.what());
  }
}

// Loaded once per process (thread-safe); a failed load is tried again by
// the next image.
const TurboJpeg& turbojpeg() {
  static const TurboJpeg api = load_turbojpeg();
  return api;
}

[[noreturn]] void fail(tjhandle handle) {
  throw VncError::protocol(std::string("JPEG: ") + turbojpeg().get_error_str2(handle));
}

// An image of this size is not decoded: the problem, then the size.
[[noreturn]] void refuse(const char* problem, int width, int height) {
  throw VncError::protocol(std::string("JPEG: ") + problem + " (" + std::to_string(width) + "×" +
                           std::to_string(height) + ")");
}

} // namespace

JpegDecoder::JpegDecoder() : handle_(nullptr) {}

JpegDecoder::~JpegDecoder() {
  if (handle_) turbojpeg().destroy(static_cast<tjhandle>(handle_));
}

void JpegDecoder::decode(std::span<const std::uint8_t> jpeg, std::uint32_t width,
                         std::uint32_t height, std::span<std::uint32_t> out,
                         ScratchBuffer<std::uint32_t>& image) {
  if (!handle_) {
    handle_ = turbojpeg().init_decompress();
    if (!handle_) fail(nullptr);
  }
  auto handle = static_cast<tjhandle>(handle_);
  int iw = 0;
  int ih = 0;
  int subsamp = 0;
  int colorspace = 0;
  if (turbojpeg().decompress_header3(handle, jpeg.data(), jpeg.size(), &iw, &ih, &subsamp, &colorspace) !=
      0) {
    fail(handle);
  }
  // TurboJPEG's header reader fails for an image less than one pixel wide
  // or high, so the size is at least 1 × 1 here.
  if (iw > kMaxSide || ih > kMaxSide || std::uint64_t(iw) * std::uint64_t(ih) > kMaxRectPixels) {
    refuse("Bild zu groß", iw, ih);
  }
  // BGRA output matches the framebuffer's little-endian 0xAARRGGBB with the
  // alpha byte set to 0xFF by the decoder.
  static_assert(std::endian::native == std::endian::little);
  const auto img_w = static_cast<std::uint32_t>(iw);
  const auto img_h = static_cast<std::uint32_t>(ih);
  const bool fits = img_w <= width && img_h <= height;
  std::uint32_t* dst = out.data();
  int pitch = static_cast<int>(width * 4);
  if (!fits) {
    dst = image.get(std::size_t{img_w} * img_h).data();
    pitch = iw * 4;
  }
  if (turbojpeg().decompress2(handle, jpeg.data(), jpeg.size(), reinterpret_cast<unsigned char*>(dst), iw,
                    pitch, ih, TJPF_BGRA, 0) != 0 &&
      turbojpeg().get_error_code(handle) != TJERR_WARNING) {
    fail(handle);
  }
  const std::uint32_t cols = std::min(width, img_w);
  const std::uint32_t rows = std::min(height, img_h);
  for (std::uint32_t r = 0; r < rows; ++r) {
    std::uint32_t* row = out.data() + std::size_t{r} * width;
    if (!fits && cols > 0) { // a rectangle zero pixels wide has no row to copy into
      std::memcpy(row, dst + std::size_t{r} * img_w, std::size_t{cols} * 4);
    }
    std::fill(row + cols, row + width, Framebuffer::kBlack);
  }
  std::fill(out.begin() + std::size_t{rows} * width, out.begin() + std::size_t{width} * height,
            Framebuffer::kBlack);
}

} // namespace tdw::vnc
