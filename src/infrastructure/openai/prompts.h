#pragma once
// Prompt texts and transcript rendering for the chat-completions request.
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "domain/entity/transcription.h"

namespace brisklet::openai {

using entity::Phrase;

// Bytes of rendered timeline sent per request.
inline constexpr size_t kTranscriptBudgetBytes = 24000;
// Phrases repeated at the start of the next chunk.
inline constexpr size_t kChunkOverlapPhrases = 4;
inline constexpr int64_t kMinCutMs = 20000;
inline constexpr int64_t kMaxCutMs = 90000;
inline constexpr int64_t kIdealMinCutMs = 30000;
inline constexpr int64_t kIdealMaxCutMs = 60000;
inline constexpr int kMaxDescriptionChars = 280;
inline constexpr int kMaxTitleChars = 80;
inline constexpr size_t kMaxReasonChars = 200;  // a longer reason is cut

// One chunk of a long transcript: phrases [begin, end).
struct ChunkRange {
  size_t begin = 0;
  size_t end = 0;
  bool operator==(const ChunkRange&) const = default;
};

// Splits phrases into chunks whose timelines fit the budget, neighbours overlapping by a few
// phrases so an idea that crosses a chunk border is seen whole at least once.
std::vector<ChunkRange> partitionPhrases(std::span<const Phrase> phrases, size_t budget);

// "[start-end] text\n" per phrase while the total fits the budget.
struct RenderedTimeline {
  std::string text;
  bool truncated = false;
};
RenderedTimeline renderPhrases(std::span<const Phrase> phrases, size_t budget);

std::string promptLanguageLabel(std::string_view locale);
std::string formatTotalVideoDurationLine(int64_t durationMs);
std::string buildSystemPrompt(std::string_view locale);

struct UserPrompt {
  std::string text;
  bool truncated = false;
  int64_t maxCuts = 0;     // ceiling given to the model
  int64_t durationMs = 0;  // duration the prompt used (inferred when none was given)
};
UserPrompt buildUserPrompt(std::string_view locale, std::span<const Phrase> phrases, int64_t durationMs);

}  // namespace brisklet::openai
