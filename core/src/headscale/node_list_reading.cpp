/*
 * Reads a nodes answer in slices of 1024 nodes. The constructor parses the text once and sizes the
 * list; read_slice fills each slice's nodes in place; finish returns them.
 */
#include "headscale/node_list_reading.h"

#include <utility>

#include "headscale/answers.h"
#include "headscale/client.h"

namespace tdw::headscale {
namespace {
// About a millisecond of reading each.
constexpr std::size_t kSliceNodes = 1024;
} // namespace

NodeListReading::NodeListReading(std::string answer)
    : answer_(std::move(answer)), document_(std::make_unique<json::Document>(json::Document::parse(answer_))) {
  auto found = find_nodes_in_answer(*document_);
  if (!found) return;
  found_ = true;
  elements_ = std::move(found.value());
  nodes_.resize(elements_.size());
  slices_ = json::Slices(elements_.size(), kSliceNodes);
}

void NodeListReading::read_slice(std::size_t i) noexcept {
  slices_.read(i, [this](std::size_t n) { read_node_into(elements_[n], nodes_[n]); });
}

std::vector<Node> NodeListReading::finish() {
  document_.reset();
  // When the nodes were not found or any slice failed, Client::read_nodes reads the whole text
  // again, so its error is the one thrown.
  if (!found_ || slices_.any_failed()) return Client::read_nodes(answer_);
  return std::move(nodes_);
}

} // namespace tdw::headscale
