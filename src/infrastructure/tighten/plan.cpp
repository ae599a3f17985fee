/*
 * Plans removals for one range of a transcript in stages. wordsInRange keeps the words inside the
 * range, removedWords marks fillers and repeats, pieces turns marked words and long quiet gaps
 * into spans, and merged joins overlapping spans. ProposeRemovals then drops any merged span
 * touching a kept word, subtracts existing removals and discards parts shorter than kMinRemovalMs.
 * The why vector is indexed like the filtered word list, so every stage must receive that same
 * list. The pace sets the pause threshold, from which EffectiveMarginMs derives the silence left
 * beside kept words.
 */
#include <algorithm>

#include "infrastructure/tighten/tighten.h"
#include "text/spoken_words.h"

namespace brisklet::tighten {

namespace {

// A candidate span with its reason before merging; overlapping pieces may carry different reasons.
struct Piece {
  Span span;
  Reason why;
};

// Words lying wholly inside the range, sorted by start, ends never before starts.
std::vector<entity::Word> wordsInRange(const std::vector<entity::Word>& words, int64_t start, int64_t end) {
  std::vector<entity::Word> out;
  for (const auto& w : words) {
    // A word ending before it starts is treated as zero length: {start 500, end 400} is tested and
    // stored as {500, 500}.
    const int64_t wEnd = std::max(w.StartMs, w.EndMs);
    if (w.StartMs >= start && wEnd <= end) out.push_back({w.Text, w.StartMs, wEnd});
  }
  // A stable sort keeps words with equal starts in their input order.
  std::stable_sort(out.begin(), out.end(), [](const auto& a, const auto& b) { return a.StartMs < b.StartMs; });
  return out;
}

// The missing side of the first or last word reports 0. Overlapping words give a negative gap.
int64_t gapBefore(const std::vector<entity::Word>& w, size_t i) { return i == 0 ? 0 : w[i].StartMs - w[i - 1].EndMs; }
int64_t gapAfter(const std::vector<entity::Word>& w, size_t i) {
  return i + 1 >= w.size() ? 0 : w[i + 1].StartMs - w[i].EndMs;
}

// Why each word goes (nullopt: kept). The first and last words always stay.
std::vector<std::optional<Reason>> removedWords(const std::vector<entity::Word>& w, const Options& opts) {
  std::vector<std::optional<Reason>> why(w.size());
  // With fewer than three words nothing is marked, because the first and last words always stay.
  if (w.size() < 3) return why;
  if (opts.fillers) {
    for (size_t i = 1; i + 1 < w.size(); ++i) {
      const text::FillerMatch m = text::FindFiller(opts.language, w[i].Text);
      // The gaps on both sides are passed so that a word that is a filler only when standing alone
      // can be judged by its pauses.
      if (text::IsFiller(m, gapBefore(w, i), gapAfter(w, i))) why[i] = Reason::Filler;
    }
  }
  if (opts.repeats) {
    // A word said again next (fillers between them aside) goes; the last saying stays.
    for (size_t i = 1; i + 1 < w.size(); ++i) {
      // Fillers are not checked for repeats. j skips words already marked, which at this point are
      // only fillers, so in "the um the" the first "the" becomes a Repeat. In "the the the" the
      // first two go.
      if (why[i]) continue;
      size_t j = i + 1;
      while (j < w.size() && why[j]) ++j;
      if (j >= w.size()) continue;
      const std::string a = text::NormalizeWord(w[i].Text);
      // A word that normalises to nothing, such as pure punctuation, never counts as a repeat.
      if (!a.empty() && a == text::NormalizeWord(w[j].Text)) why[i] = Reason::Repeat;
    }
  }
  return why;
}

// The parts of span that lie in the quiet spans.
void addQuietParts(std::vector<Piece>& out, Span span, const std::vector<Span>& quiet) {
  for (const Span& q : quiet) {
    const Span part{std::max(span.StartMs, q.StartMs), std::min(span.EndMs, q.EndMs)};
    if (part.EndMs > part.StartMs) out.push_back({part, Reason::Pause});
  }
}

std::vector<Piece> pieces(const std::vector<entity::Word>& w, const std::vector<std::optional<Reason>>& why,
                          const std::vector<Span>& quiet, const Options& opts) {
  const int64_t threshold = PauseThresholdMs(opts.pace);
  const int64_t margin = EffectiveMarginMs(opts);
  std::vector<Piece> out;
  for (size_t i = 0; i + 1 < w.size(); ++i) {
    const entity::Word& next = w[i + 1];
    if (why[i]) {
      // A removed word goes whole with the gap after it, up to the next kept word's margin.
      const int64_t end = why[i + 1] ? next.StartMs : std::max(w[i].EndMs, next.StartMs - margin);
      out.push_back({{w[i].StartMs, end}, *why[i]});
    }
    // Only gaps of at least the threshold are pauses. A shorter gap after a removed word is
    // already covered above.
    if (next.StartMs - w[i].EndMs < threshold) continue;
    // Margin is kept only beside kept words. Example: kept words with a gap from 1000 to 2000,
    // threshold 600, margin 120: pause parts are sought within 1120..1880, clipped to each quiet
    // span.
    const int64_t from = w[i].EndMs + (why[i] ? 0 : margin);
    const int64_t to = next.StartMs - (why[i + 1] ? 0 : margin);
    if (to > from) addQuietParts(out, {from, to}, quiet);
  }
  return out;
}

// Joins touching or overlapping pieces; a span holding a removed word takes that word's reason.
std::vector<Removal> merged(std::vector<Piece> list) {
  std::sort(list.begin(), list.end(), [](const Piece& a, const Piece& b) { return a.span.StartMs < b.span.StartMs; });
  // Filler outranks Repeat, which outranks Pause, so a merged span containing any filler is a
  // Filler.
  auto rank = [](Reason r) { return r == Reason::Filler ? 2 : r == Reason::Repeat ? 1 : 0; };
  std::vector<Removal> out;
  for (const Piece& p : list) {
    // <= also joins spans that only touch: [100,200] and [200,300] become [100,300].
    if (!out.empty() && p.span.StartMs <= out.back().EndMs) {
      Removal& last = out.back();
      last.EndMs = std::max(last.EndMs, p.span.EndMs);
      if (rank(p.why) > rank(last.Why)) last.Why = p.why;
    } else {
      out.push_back({p.span.StartMs, p.span.EndMs, p.why});
    }
  }
  return out;
}

bool cutsIntoKeptWord(const Removal& r, const std::vector<entity::Word>& w,
                      const std::vector<std::optional<Reason>>& why) {
  for (size_t i = 0; i < w.size(); ++i) {
    // The overlap test is strict, so a span ending exactly at a kept word's start does not cut it.
    // A span that does cut is dropped whole, not trimmed.
    if (!why[i] && r.StartMs < w[i].EndMs && r.EndMs > w[i].StartMs) return true;
  }
  return false;
}

// The parts of r outside the existing removals.
std::vector<Removal> withoutExisting(const Removal& r, const std::vector<Span>& existing) {
  // Each existing span trims or splits the remaining parts. Example: r [1000,2000] minus
  // [1200,1500] gives [1000,1200] and [1500,2000].
  std::vector<Removal> parts{r};
  for (const Span& e : existing) {
    std::vector<Removal> next;
    for (const Removal& p : parts) {
      if (e.EndMs <= p.StartMs || e.StartMs >= p.EndMs) {
        next.push_back(p);
        continue;
      }
      if (e.StartMs > p.StartMs) next.push_back({p.StartMs, e.StartMs, p.Why});
      if (e.EndMs < p.EndMs) next.push_back({e.EndMs, p.EndMs, p.Why});
    }
    parts = std::move(next);
  }
  return parts;
}

}  // namespace

std::optional<Pace> ParsePace(std::string_view name) {
  if (name == "natural") return Pace::Natural;
  if (name == "fast") return Pace::Fast;
  if (name == "extra-fast") return Pace::ExtraFast;
  return std::nullopt;
}

std::string_view ReasonName(Reason r) {
  switch (r) {
    case Reason::Filler:
      return "filler";
    case Reason::Repeat:
      return "repeat";
    case Reason::Pause:
      break;
  }
  return "pause";
}

int64_t PauseThresholdMs(Pace pace) {
  // Any value not listed falls through to the Natural threshold of 600.
  switch (pace) {
    case Pace::Fast:
      return 350;
    case Pace::ExtraFast:
      return 200;
    case Pace::Natural:
      break;
  }
  return 600;
}

int64_t EffectiveMarginMs(const Options& opts) {
  // Natural: (600-100)/2 = 250, so the default 120 stands. Extra-fast: (200-100)/2 = 50, so a 200
  // ms pause between kept words still loses 200-2*50 = 100 ms.
  const int64_t room = (PauseThresholdMs(opts.pace) - kMinRemovalMs) / 2;
  return std::max<int64_t>(0, std::min(opts.marginMs, room));
}

std::vector<Removal> ProposeRemovals(const std::vector<entity::Word>& words, int64_t rangeStartMs, int64_t rangeEndMs,
                                     const std::vector<Span>& quiet, const std::vector<Span>& existing,
                                     const Options& opts) {
  const std::vector<entity::Word> w = wordsInRange(words, rangeStartMs, rangeEndMs);
  const std::vector<std::optional<Reason>> why = removedWords(w, opts);
  std::vector<Removal> out;
  for (const Removal& r : merged(pieces(w, why, quiet, opts))) {
    if (cutsIntoKeptWord(r, w, why)) continue;
    for (const Removal& part : withoutExisting(r, existing)) {
      // Length is checked after subtraction, so slivers left between existing removals are
      // dropped.
      if (part.EndMs - part.StartMs >= kMinRemovalMs) out.push_back(part);
    }
  }
  return out;
}

int64_t SavedMs(const std::vector<Removal>& removals) {
  int64_t total = 0;
  for (const Removal& r : removals) total += r.EndMs - r.StartMs;
  return total;
}

}  // namespace brisklet::tighten
