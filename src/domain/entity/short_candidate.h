#pragma once
// One suggested cut, produced by every suggester (language model, heuristic, embeddings).
#include <cstdint>
#include <string>

namespace brisklet::entity {

struct ShortCandidate {
  std::string ContextTitle;
  int64_t StartMs = 0;
  int64_t EndMs = 0;
  std::string Description;
  bool operator==(const ShortCandidate&) const = default;
};

}  // namespace brisklet::entity
