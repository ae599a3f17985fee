#pragma once
// One suggested cut, produced by every suggester (language model, heuristic, embeddings).
#include <cstdint>
#include <optional>
#include <string>

namespace brisklet::entity {

struct ShortCandidate {
  std::string ContextTitle;
  int64_t StartMs = 0;
  int64_t EndMs = 0;
  std::string Description;
  std::optional<int> Score{};  // 0-100, how well it should do as a short; absent when not judged
  std::string Reason{};        // why: the offline scorer's reason codes, or a language model's words
  bool operator==(const ShortCandidate&) const = default;
};

}  // namespace brisklet::entity
