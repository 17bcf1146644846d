/*
 * Reads one HTTP request from a Beast TCP stream. read_request gathers chunks until the blank line
 * that ends the head. It decodes the head lossily and hands it to parse_head for the method, the
 * target and Content-Length. It then keeps reading until the announced body length is buffered. A
 * single deadline, set at the start, covers both reading loops.
 */
#include "demo/request.h"

#include <array>
#include <boost/asio/as_tuple.hpp>
#include <boost/asio/buffer.hpp>
#include <boost/asio/error.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <limits>

#include "demo/text.h"
#include "util.h"

namespace tdw::demo {
namespace {

namespace asio = boost::asio;

constexpr std::size_t kChunk = 4096;
constexpr std::string_view kHeadEnd = "\r\n\r\n";

// An unsigned decimal number with an optional "+"; anything else counts as 0.
std::uint64_t length_value(std::string_view text) {
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  if (text.empty()) return 0;
  std::uint64_t value = 0;
  for (const char c : text) {
    if (c < '0' || c > '9') return 0;
    const auto digit = static_cast<std::uint64_t>(c - '0');
    if (value > (std::numeric_limits<std::uint64_t>::max() - digit) / 10) return 0;
    value = value * 10 + digit;
  }
  return value;
}

} // namespace

std::optional<Head> parse_head(std::string_view head) {
  Head parsed;
  bool request_line = true;
  bool have_length = false;
  while (!head.empty()) {
    const std::size_t newline = head.find('\n');
    std::string_view line = head.substr(0, newline);
    // With no newline left, the rest is the last line and the view empties, which ends the loop.
    head.remove_prefix(newline == std::string_view::npos ? head.size() : newline + 1);
    // Only a line that ended in a newline loses its carriage return; a final line without one
    // keeps it.
    if (newline != std::string_view::npos && line.ends_with('\r')) line.remove_suffix(1);
    if (request_line) {
      const auto words = split_words(line);
      if (words.size() < 2) return std::nullopt;
      parsed.method = words[0];
      parsed.target = words[1];
      request_line = false;
      continue;
    }
    const std::size_t colon = line.find(':');
    // The first Content-Length header decides, and later ones are skipped; so are lines without a
    // colon. The name must sit right before the colon, so "Content-Length :" does not count.
    if (have_length || colon == std::string_view::npos) continue;
    if (equals_ascii_ignoring_case(line.substr(0, colon), "content-length")) {
      // An unreadable value gives 0, and the request is then read as having no body.
      parsed.content_length = length_value(util::trim(line.substr(colon + 1)));
      have_length = true;
    }
  }
  // An empty head has no request line and gives nothing.
  if (request_line) return std::nullopt;
  return parsed;
}

asio::awaitable<std::optional<Request>> read_request(boost::beast::tcp_stream& stream,
                                                     Limits limits) {
  stream.expires_after(limits.timeout);
  std::string buffer;
  std::array<char, kChunk> chunk{};
  std::size_t head_end = std::string::npos;
  while (head_end == std::string::npos) {
    auto [ec, n] =
        co_await stream.async_read_some(asio::buffer(chunk), asio::as_tuple(asio::use_awaitable));
    if (ec) co_return std::nullopt; // end of stream, failure or time-out
    // Only the new bytes and the three before them can complete the blank line.
    const std::size_t from = buffer.size() >= 3 ? buffer.size() - 3 : 0;
    buffer.append(chunk.data(), n);
    // For example, the buffer holds 10 bytes ending in "\r\n\r" and a chunk of "\n" arrives; the
    // search starts at offset 7 and finds the blank line there.
    if (buffer.size() >= kHeadEnd.size()) {
      const std::size_t found = buffer.find(kHeadEnd, from);
      if (found != std::string::npos) head_end = found + kHeadEnd.size();
    }
    if (head_end == std::string::npos && buffer.size() > limits.max_head) co_return std::nullopt;
  }

  std::optional<Head> head = parse_head(utf8_lossy(std::string_view(buffer).substr(0, head_end)));
  // The announced length is checked before any body is read, so the cast below fits in size_t.
  if (!head || head->content_length > limits.max_body) co_return std::nullopt;

  const std::size_t wanted = head_end + static_cast<std::size_t>(head->content_length);
  while (buffer.size() < wanted) {
    auto [ec, n] =
        co_await stream.async_read_some(asio::buffer(chunk), asio::as_tuple(asio::use_awaitable));
    if (ec == asio::error::eof) break; // a shorter body than announced
    if (ec) co_return std::nullopt;
    buffer.append(chunk.data(), n);
  }
  // The body is every buffered byte after the head, so bytes beyond the announced length that came
  // in the same chunk are kept too.
  co_return Request{std::move(head->method), std::move(head->target),
                    utf8_lossy(std::string_view(buffer).substr(head_end))};
}

} // namespace tdw::demo
