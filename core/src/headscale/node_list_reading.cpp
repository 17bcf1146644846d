#include "headscale/node_list_reading.h"

#include <algorithm>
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
  slice_failed_.assign((elements_.size() + kSliceNodes - 1) / kSliceNodes, 0);
}

void NodeListReading::read_slice(std::size_t i) noexcept {
  const std::size_t first = i * kSliceNodes;
  const std::size_t end = std::min(elements_.size(), first + kSliceNodes);
  try {
    for (std::size_t n = first; n < end; ++n) read_node_into(elements_[n], nodes_[n]);
  } catch (...) {
    slice_failed_[i] = 1;
  }
}

std::vector<Node> NodeListReading::finish() {
  document_.reset();
  const bool failed = std::find(slice_failed_.begin(), slice_failed_.end(), 1) != slice_failed_.end();
  if (!found_ || failed) return Client::read_nodes(answer_);
  return std::move(nodes_);
}

} // namespace tdw::headscale
