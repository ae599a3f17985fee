#pragma once
// Removal proposals that tighten a cut: long pauses between words (confirmed quiet by the audio),
// filler words and repeated words. Pure planning from word timings and quiet spans; the audio
// measurement itself is in silence.h.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "domain/entity/transcription.h"

namespace brisklet::tighten {

enum class Pace { Natural, Fast, ExtraFast };
enum class Reason { Pause, Filler, Repeat };

// "natural", "fast", "extra-fast"; nullopt for anything else.
std::optional<Pace> ParsePace(std::string_view name);
std::string_view ReasonName(Reason r);
// The shortest gap between words that counts as a pause at this pace.
int64_t PauseThresholdMs(Pace pace);

struct Span {
  int64_t StartMs = 0;
  int64_t EndMs = 0;
  bool operator==(const Span&) const = default;
};

struct Removal {
  int64_t StartMs = 0;
  int64_t EndMs = 0;
  Reason Why = Reason::Pause;
  bool operator==(const Removal&) const = default;
};

struct Options {
  Pace pace = Pace::Natural;
  bool fillers = true;
  bool repeats = false;
  // Silence kept next to a kept word on each side of a shortened pause. It shrinks when needed so a
  // pause of exactly the pace's threshold still loses kMinRemovalMs; never below 0.
  int64_t marginMs = 120;
  std::string language;  // "en", "pt", "pt-BR", …; picks the filler list (none for others)
};

inline constexpr int64_t kMinRemovalMs = 100;

// The margin used at this pace: min(marginMs, (threshold - kMinRemovalMs) / 2), at least 0.
int64_t EffectiveMarginMs(const Options& opts);

// Proposals for the source range [rangeStartMs, rangeEndMs), in source milliseconds, sorted and
// disjoint. words: the transcript's words (any order; those not wholly inside the range are only
// boundaries). quiet: spans of the source the audio check found silent; a pause is removed only
// where it is quiet. existing: removals already on the cut (source milliseconds); proposals never
// overlap them.
// Guarantees: the first and last words of the range are kept; no span cuts into a kept word;
// fillers and repeats are removed whole with the gap after them; no span is shorter than
// kMinRemovalMs. A merged span containing a removed word is a filler (or repeat), else a pause.
std::vector<Removal> ProposeRemovals(const std::vector<entity::Word>& words, int64_t rangeStartMs, int64_t rangeEndMs,
                                     const std::vector<Span>& quiet, const std::vector<Span>& existing,
                                     const Options& opts);

// Total length of the spans.
int64_t SavedMs(const std::vector<Removal>& removals);

}  // namespace brisklet::tighten
