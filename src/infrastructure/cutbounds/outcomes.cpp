/*
 * Runs suggested cuts through a Timeline in passes. First each suggestion is snapped to words and
 * lengthened or shortened on its own. Then the cuts are sorted by padded start, and neighbours
 * that mostly overlap are merged. Last, clips ending on a question are adjusted, which needs the
 * next kept clip's first word. Working carries a suggestion with its current word span, padded
 * bounds and how its length changed; in the final pass that kind picks the count each surviving
 * clip adds to. Discards and merges are counted and noted as they happen, so each suggestion lands
 * in exactly one count.
 */
#include "infrastructure/cutbounds/outcomes.h"

#include <algorithm>
#include <cctype>
#include <string_view>

#include <fmt/format.h>

namespace brisklet::cutbounds {

namespace {

// Records how a surviving clip's length was first changed; later changes never overwrite a kind
// other than Kept.
enum class Kind { Kept, Extended, Shortened };

struct Working {
  entity::ShortCandidate cut;
  WordSpan span;
  Kind kind = Kind::Kept;
  int64_t start = 0;
  int64_t end = 0;
};

bool EndsItsSentence(const Timeline& t, size_t word) { return t.sentences[t.sentenceOf[word]].last == word; }
bool StartsItsSentence(const Timeline& t, size_t word) { return t.sentences[t.sentenceOf[word]].first == word; }

// One step forward: to the end of the current sentence, or through the next one.
bool StepForward(const Timeline& t, WordSpan& s, const Rules& r) {
  if (s.last + 1 >= t.words.size()) return false;
  // A pause longer than maxBridgedPauseMs before the next word stops extension here.
  if (t.words[s.last + 1].StartMs - t.words[s.last].EndMs > r.maxBridgedPauseMs) return false;
  WordSpan next = s;
  // Mid-sentence, the span first runs to the end of its own sentence; when it already ends one, it
  // takes the whole next sentence.
  next.last =
      EndsItsSentence(t, s.last) ? t.sentences[t.sentenceOf[s.last + 1]].last : t.sentences[t.sentenceOf[s.last]].last;
  // A step that would pass maxMs is refused, and the span is left unchanged.
  if (PaddedLength(t, next, r) > r.maxMs) return false;
  s = next;
  return true;
}

// One step back: to the start of the current sentence, or through the previous one.
bool StepBack(const Timeline& t, WordSpan& s, const Rules& r) {
  if (s.first == 0) return false;
  if (t.words[s.first].StartMs - t.words[s.first - 1].EndMs > r.maxBridgedPauseMs) return false;
  WordSpan next = s;
  next.first = StartsItsSentence(t, s.first) ? t.sentences[t.sentenceOf[s.first - 1]].first
                                             : t.sentences[t.sentenceOf[s.first]].first;
  if (PaddedLength(t, next, r) > r.maxMs) return false;
  s = next;
  return true;
}

// Forward first, then back, until the span is long enough.
bool Extend(const Timeline& t, WordSpan& s, const Rules& r) {
  // Each loop stops once the span is long enough or a step is refused. Going forward first keeps
  // the suggested start whenever possible.
  while (PaddedLength(t, s, r) < r.minMs && StepForward(t, s, r)) {
  }
  while (PaddedLength(t, s, r) < r.minMs && StepBack(t, s, r)) {
  }
  return PaddedLength(t, s, r) >= r.minMs;
}

// Ends the span at the latest sentence end that fits the maximum (and still reaches the
// minimum), else at the latest word that fits.
void Shorten(const Timeline& t, WordSpan& s, const Rules& r) {
  std::optional<size_t> anyWord;
  // Walks the end back toward first; first itself is never tried. The latest end that fits is
  // remembered as a fallback, and the walk stops once the length drops below the minimum.
  for (size_t last = s.last; last > s.first; --last) {
    const int64_t len = PaddedLength(t, {s.first, last}, r);
    if (len > r.maxMs) continue;
    if (!anyWord) anyWord = last;
    if (len < r.minMs) break;
    if (EndsItsSentence(t, last)) {
      s.last = last;
      return;
    }
  }
  // With no sentence end found, the clip ends at the latest word that fits, even if that leaves it
  // short; with nothing fitting, it ends at its first word.
  s.last = anyWord.value_or(s.first);
}

std::string Range(int64_t a, int64_t b) { return fmt::format("{}-{}ms", a, b); }

bool EndsQuestion(const Timeline& t, size_t word) {
  std::string_view w = t.words[word].Text;
  // Trailing blanks and quotes are stripped, so a word like why?" still counts as a question.
  while (!w.empty() && (std::isspace(static_cast<unsigned char>(w.back())) || w.back() == '"' || w.back() == '\''))
    w.remove_suffix(1);
  return w.ends_with('?') && EndsItsSentence(t, word);
}

// A clip that ends on a question takes in the answer: the sentences after it up to the first
// that is no question, when they follow without a long pause, fit the maximum and stay before
// the next clip's words (nextFirst; words.size() when none). Otherwise it ends before its
// trailing questions when it stays long enough. Otherwise, or when the talk ends on the question,
// it is left as it is. True when changed.
bool AnswerTrailingQuestion(const Timeline& t, WordSpan& s, size_t nextFirst, const Rules& r) {
  // A question that is the last word of the talk has no answer to take in.
  if (!EndsQuestion(t, s.last) || s.last + 1 >= t.words.size()) return false;
  WordSpan answered = s;
  // Each round takes the whole next sentence. The loop ends once the sentence taken is no
  // question, or when it would reach the next clip's words.
  while (answered.last + 1 < nextFirst && EndsQuestion(t, answered.last)) {
    const size_t next = answered.last + 1;
    if (t.words[next].StartMs - t.words[answered.last].EndMs > r.maxBridgedPauseMs) break;
    const size_t end = t.sentences[t.sentenceOf[next]].last;
    bool bridged = true;
    // Every gap inside the answering sentence must be bridgeable, not only the one before it.
    for (size_t w = next; w < end && bridged; ++w)
      bridged = t.words[w + 1].StartMs - t.words[w].EndMs <= r.maxBridgedPauseMs;
    if (!bridged || end >= nextFirst) break;
    answered.last = end;
  }
  // The extension is kept only if it ends on a non-question and fits the maximum; otherwise the
  // clip falls back to ending before its questions.
  if (!EndsQuestion(t, answered.last) && PaddedLength(t, answered, r) <= r.maxMs) {
    s = answered;
    return true;
  }
  WordSpan before = s;
  while (EndsQuestion(t, before.last)) {
    const size_t questionStart = t.sentences[t.sentenceOf[before.last]].first;
    // When the questions reach back to the clip's first word, the whole clip is questions, and it
    // is left as it is.
    if (questionStart <= before.first) return false;
    before.last = questionStart - 1;
  }
  if (PaddedLength(t, before, r) < r.minMs) return false;
  s = before;
  return true;
}

}  // namespace

BoundedCuts ApplyBounds(const Timeline& t, const std::vector<entity::ShortCandidate>& suggested, const Rules& rules) {
  BoundedCuts out;
  std::vector<Working> work;
  int number = 0;
  for (const auto& c : suggested) {
    ++number;
    // The number counts every suggestion, including discarded ones, so notes match the input
    // order, for example "cut#3 12000-45000ms".
    const std::string given = fmt::format("cut#{} {}", number, Range(c.StartMs, c.EndMs));
    if (c.EndMs <= c.StartMs) {
      ++out.counts.invalid;
      out.notes.push_back(given + ": end not after start, discarded");
      continue;
    }
    // A negative start is clamped to 0 before snapping.
    auto span = SnapToWords(t, std::max<int64_t>(c.StartMs, 0), c.EndMs, rules);
    if (!span) {
      ++out.counts.noSpeech;
      out.notes.push_back(given + ": no whole word inside, discarded");
      continue;
    }
    Working w{c, *span};
    const int64_t length = PaddedLength(t, w.span, rules);
    if (length < rules.minMs) {
      if (!Extend(t, w.span, rules)) {
        ++out.counts.tooShort;
        out.notes.push_back(fmt::format("{}: {}ms on word edges, shorter than {}ms and cannot be extended, discarded",
                                        given, length, rules.minMs));
        continue;
      }
      w.kind = Kind::Extended;
    } else if (length > rules.maxMs) {
      Shorten(t, w.span, rules);
      w.kind = Kind::Shortened;
    }
    w.start = PaddedStart(t, w.span.first, rules);
    w.end = PaddedEnd(t, w.span.last, rules);
    // A note is written only when the padded bounds differ from the suggested ones.
    if (w.start != c.StartMs || w.end != c.EndMs) out.notes.push_back(given + ": now " + Range(w.start, w.end));
    work.push_back(std::move(w));
  }

  // The stable sort keeps equal bounds in input order. Merging only compares each clip with the
  // last kept one, so it relies on this order.
  std::stable_sort(work.begin(), work.end(), [](const Working& a, const Working& b) {
    return a.start != b.start ? a.start < b.start : a.end < b.end;
  });
  std::vector<Working> kept;
  for (auto& w : work) {
    if (!kept.empty()) {
      Working& prev = kept.back();
      // Overlap is measured against the shorter clip. 10000-40000 and 20000-60000 overlap 20000,
      // and 40000 > 30000, so they merge. 10000-40000 and 30000-70000 overlap 10000, and 20000 is
      // not > 30000, so both stay.
      const int64_t overlap = std::min(prev.end, w.end) - std::max(prev.start, w.start);
      const int64_t shorter = std::min(prev.end - prev.start, w.end - w.start);
      if (overlap > 0 && overlap * 2 > shorter) {
        WordSpan joined{std::min(prev.span.first, w.span.first), std::max(prev.span.last, w.span.last)};
        // When the join is too long, the later clip is discarded and the earlier one is left
        // unchanged.
        if (PaddedLength(t, joined, rules) > rules.maxMs) {
          ++out.counts.overlapping;
          out.notes.push_back(fmt::format("{}: overlaps {} and together they exceed {}ms, discarded",
                                          Range(w.start, w.end), Range(prev.start, prev.end), rules.maxMs));
          continue;
        }
        prev.span = joined;
        prev.start = PaddedStart(t, joined.first, rules);
        prev.end = PaddedEnd(t, joined.last, rules);
        // The earlier clip keeps its title and description; the score and reason come from
        // whichever is higher, and an absent score never wins.
        if (w.cut.Score && (!prev.cut.Score || *w.cut.Score > *prev.cut.Score)) {
          prev.cut.Score = w.cut.Score;
          prev.cut.Reason = w.cut.Reason;
        }
        ++out.counts.merged;
        out.notes.push_back(fmt::format("{}: merged into {}", Range(w.start, w.end), Range(prev.start, prev.end)));
        continue;
      }
    }
    kept.push_back(std::move(w));
  }

  for (size_t i = 0; i < kept.size(); ++i) {
    Working& w = kept[i];
    // The next clip has not been adjusted yet, so its span is still as merged. An answer must stop
    // before those words.
    const size_t nextFirst = i + 1 < kept.size() ? kept[i + 1].span.first : t.words.size();
    const WordSpan before = w.span;
    if (AnswerTrailingQuestion(t, w.span, nextFirst, rules)) {
      // A clip already Extended or Shortened keeps that kind. A Kept one becomes Extended when its
      // end moved later, and Shortened otherwise.
      if (w.kind == Kind::Kept) w.kind = w.span.last > before.last ? Kind::Extended : Kind::Shortened;
      const int64_t start = PaddedStart(t, w.span.first, rules), end = PaddedEnd(t, w.span.last, rules);
      out.notes.push_back(fmt::format("{}: ends on a question, now {}", Range(w.start, w.end), Range(start, end)));
      w.start = start;
      w.end = end;
    }
  }

  // The padded bounds are written into each cut only here; spans stay parallel to cuts.
  for (auto& w : kept) {
    switch (w.kind) {
      case Kind::Kept:
        ++out.counts.kept;
        break;
      case Kind::Extended:
        ++out.counts.extended;
        break;
      case Kind::Shortened:
        ++out.counts.shortened;
        break;
    }
    w.cut.StartMs = w.start;
    w.cut.EndMs = w.end;
    out.cuts.push_back(std::move(w.cut));
    out.spans.push_back(w.span);
  }
  return out;
}

}  // namespace brisklet::cutbounds
