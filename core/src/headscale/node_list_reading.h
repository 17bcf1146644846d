#pragma once

// A large nodes answer read in slices that may be read side by side: the
// text is parsed once, then each slice's nodes are read into their places in
// the list. An answer that fails anywhere is read again from the start, one
// node after the other, so that its error is the one a plain read gives.

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

#include "headscale/records.h"
#include "json/document.h"
#include "json/slices.h"

namespace tdw::headscale {

class NodeListReading {
 public:
  // Parses the answer and finds its nodes (the slower part of the reading is
  // the nodes themselves).
  explicit NodeListReading(std::string answer);
  NodeListReading(const NodeListReading&) = delete;
  NodeListReading& operator=(const NodeListReading&) = delete;

  std::size_t slices() const { return slices_.size(); }
  // Reads slice `i`; slices are read on any threads, each at most once.
  void read_slice(std::size_t i) noexcept;
  // The nodes, once every slice has been read; throws as Client::read_nodes.
  std::vector<Node> finish();

 private:
  std::string answer_;
  std::unique_ptr<json::Document> document_; // over answer_; gone after finish
  std::vector<json::Value> elements_;
  std::vector<Node> nodes_;
  json::Slices slices_;
  bool found_ = false;
};

} // namespace tdw::headscale
