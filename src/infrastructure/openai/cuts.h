#pragma once
// Parsing, validation and merging of the cuts a language model proposes, plus log helpers.
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"
#include "domain/entity/short_candidate.h"

namespace brisklet::openai {

using entity::ShortCandidate;

// Removes a surrounding ``` or ```json fence.
std::string stripCodeFence(std::string_view text);
// {"cuts":[...]} or a bare [...]; an empty list in either form is an error.
Result<std::vector<ShortCandidate>> parseShortCandidates(std::string_view content);

struct NormalizedCuts {
  std::vector<ShortCandidate> kept;
  std::vector<std::string> reasons;  // one per adjusted or discarded cut
};
// Clamps cuts longer than 90 s, drops those whose end is not after their start (short ones are
// kept: the suggestion review extends or discards them), and sorts the rest by start, then end.
NormalizedCuts normalizeShorts(std::vector<ShortCandidate> cuts);

// True when c overlaps one of kept by more than half of the shorter of the two.
bool overlapsWithKept(const ShortCandidate& c, const std::vector<ShortCandidate>& kept);
// Sorts by start, then end, and keeps each cut unless it mostly overlaps an earlier kept one.
std::vector<ShortCandidate> deduplicateCuts(std::vector<ShortCandidate> cuts);

// The first n bytes followed by "...(+N bytes)" when longer.
std::string truncateForLog(std::string_view text, long long n);
// "Bearer sk-a...wxyz"; the full key never reaches a log line.
std::string maskBearer(std::string_view key);

}  // namespace brisklet::openai
