/*
 * Turns transcript words into timed subtitle cues for one cut range of a source. Words are
 * normalised, clipped into range time, shifted left past removed intervals, grouped by word count
 * and pause, wrapped into two-line blocks, and moved by the offset. Removal intervals are measured
 * in range time, because they are applied after the range start has been subtracted.
 * buildCuesForRange is the entry point from a transcription record and uses phrases as words when
 * a record has no words; ClipWordsForRange returns per-word timings instead of cues.
 */
#include "infrastructure/ffmpeg/subtitle/cue_builder.h"

#include <algorithm>

#include "infrastructure/ffmpeg/captions/cue_grouping.h"
#include "text/text.h"

namespace brisklet::subtitle {

namespace {

// Valid intervals sorted by start, clipped at the range start and merged where they overlap, so
// that every removed millisecond is counted once, as the renderer cuts it.
std::vector<RemovalInterval> mergedRemovals(const std::vector<RemovalInterval>& removals) {
  std::vector<RemovalInterval> valid;
  for (const RemovalInterval& r : removals) {
    // Negative starts are clipped to 0, and empty or inverted intervals are dropped.
    RemovalInterval c{std::max<int64_t>(0, r.StartMs), r.EndMs};
    if (c.StartMs < c.EndMs) valid.push_back(c);
  }
  // Stable, so intervals with equal starts keep their input order.
  std::stable_sort(valid.begin(), valid.end(),
                   [](const RemovalInterval& a, const RemovalInterval& b) { return a.StartMs < b.StartMs; });
  std::vector<RemovalInterval> merged;
  for (const RemovalInterval& r : valid) {
    // The strict "<" leaves touching intervals such as [0,100) and [100,200) separate; both are
    // still counted in full. [100,300) and [200,250) merge into [100,300).
    if (!merged.empty() && r.StartMs < merged.back().EndMs) {
      merged.back().EndMs = std::max(merged.back().EndMs, r.EndMs);
    } else {
      merged.push_back(r);
    }
  }
  return merged;
}

// A normalised word that still points into the caller's text: Build copies only the words of
// its range, which keeps building cues for one cut of a long transcript cheap.
struct WordRef {
  std::string_view text;
  int64_t start;
  int64_t end;
};

std::vector<WordRef> normalizedRefs(const std::vector<entity::Word>& words, int64_t minWordMs) {
  // Zero or negative asks for the default minimum word length.
  if (minWordMs <= 0) minWordMs = kDefaultMinWordMs;
  std::vector<WordRef> out;
  out.reserve(words.size());
  for (const entity::Word& w : words) {
    std::string_view text = text::TrimUnicodeSpace(w.Text);
    if (text.empty()) continue;
    WordRef r{text, std::max<int64_t>(0, w.StartMs), w.EndMs};
    // A word with no length is given minWordMs, so [500,500) becomes [500,500+minWordMs).
    if (r.start >= r.end) r.end = r.start + minWordMs;
    out.push_back(r);
  }
  auto before = [](const WordRef& a, const WordRef& b) {
    return a.start != b.start ? a.start < b.start : a.end < b.end;
  };
  // Skips the sort when the input is already in order, which is the common case.
  if (!std::is_sorted(out.begin(), out.end(), before)) std::stable_sort(out.begin(), out.end(), before);
  for (size_t i = 0; i + 1 < out.size(); ++i) {
    // An overlap is settled by pulling the earlier word's end back to the next start. Two words
    // both starting at 500 leave the first as [500,500), which wordsInRange then drops.
    if (out[i].end > out[i + 1].start) out[i].end = out[i + 1].start;
  }
  return out;
}

// Trimmed, non-empty words moved by the manual offset (never before 0).
std::vector<ffmpeg::CueWord> shiftedWords(const std::vector<entity::Word>& group, int64_t offsetMs) {
  std::vector<ffmpeg::CueWord> out;
  for (const entity::Word& w : group) {
    std::string_view t = text::TrimUnicodeSpace(w.Text);
    if (t.empty()) continue;
    // The offset is added before clamping, so a negative offset can pin a word's start and end at
    // 0.
    out.push_back(ffmpeg::CueWord{std::max<int64_t>(0, offsetMs + w.StartMs), std::max<int64_t>(0, offsetMs + w.EndMs),
                                  std::string(t)});
  }
  return out;
}

// Normalised words of [rangeStartMs, rangeEndMs) in range time, with the removals squeezed out.
std::vector<entity::Word> wordsInRange(const std::vector<entity::Word>& words, int64_t rangeStartMs, int64_t rangeEndMs,
                                       const std::vector<RemovalInterval>& removals, int64_t minWordMs) {
  const int64_t length = rangeEndMs - rangeStartMs;
  std::vector<entity::Word> inRange;
  for (const WordRef& w : normalizedRefs(words, minWordMs)) {
    // Half-open overlap test: a word ending exactly at the range start is out.
    if (w.end <= rangeStartMs || w.start >= rangeEndMs) continue;
    int64_t start = std::max<int64_t>(0, w.start - rangeStartMs);
    int64_t end = std::min(length, w.end - rangeStartMs);
    // Words are clipped at the range edges: with range [10000,20000), the word [9500,10400)
    // becomes [0,400).
    if (start < end) inRange.push_back(entity::Word{std::string(w.text), start, end});
  }
  return applyRemovals(std::move(inRange), removals);
}

}  // namespace

std::vector<entity::Word> NormalizeWords(const std::vector<entity::Word>& words, int64_t minWordMs) {
  // Returns owning copies; the views in refs point into words and must not outlive it.
  std::vector<WordRef> refs = normalizedRefs(words, minWordMs);
  std::vector<entity::Word> out;
  out.reserve(refs.size());
  for (const WordRef& r : refs) out.push_back(entity::Word{std::string(r.text), r.start, r.end});
  return out;
}

std::vector<entity::Word> applyRemovals(std::vector<entity::Word> words, const std::vector<RemovalInterval>& removals) {
  if (removals.empty()) return words;
  const std::vector<RemovalInterval> spans = mergedRemovals(removals);
  if (spans.empty()) return words;
  std::vector<entity::Word> kept;
  kept.reserve(words.size());
  // spans is sorted, so the walk adds up the spans wholly before the word and stops at the first
  // one after it. With spans [1000,1500) and [3000,3200), the word [2000,2400) becomes
  // [1500,1900), while [1400,1800) touches a span and is dropped.
  for (entity::Word& w : words) {
    int64_t shift = 0;
    bool dropped = false;
    for (const RemovalInterval& r : spans) {
      if (r.EndMs <= w.StartMs) {
        shift += r.EndMs - r.StartMs;
      } else if (r.StartMs >= w.EndMs) {
        break;
      } else {
        dropped = true;
        break;
      }
    }
    if (dropped) continue;
    w.StartMs -= shift;
    w.EndMs -= shift;
    kept.push_back(std::move(w));
  }
  return kept;
}

std::vector<std::vector<entity::Word>> groupIntoCues(const std::vector<entity::Word>& words, int64_t maxWordsPerCue,
                                                     int64_t maxGapMs) {
  std::vector<std::vector<entity::Word>> groups;
  for (const entity::Word& w : words) {
    if (groups.empty()) {
      groups.push_back({w});
      continue;
    }
    std::vector<entity::Word>& cur = groups.back();
    // The pause is measured from the last word's end. A maxWordsPerCue of 0 or less sets no word
    // limit.
    bool pause = w.StartMs - cur.back().EndMs > maxGapMs;
    bool full = maxWordsPerCue > 0 && static_cast<int64_t>(cur.size()) >= maxWordsPerCue;
    if (pause || full) {
      groups.push_back({w});
    } else {
      cur.push_back(w);
    }
  }
  return groups;
}

std::string wrapLines(const std::string& text, int64_t lineWidth, int64_t maxLines) {
  return ffmpeg::wrapSubtitleText(text, lineWidth, maxLines);
}

std::vector<Cue> wrapAndShift(const std::vector<std::vector<entity::Word>>& groups, int64_t lineWidth, int64_t leadInMs,
                              int64_t offsetMs) {
  std::vector<Cue> cues;
  cues.reserve(groups.size());
  for (const std::vector<entity::Word>& g : groups) {
    if (g.empty()) continue;
    std::string joined;
    for (const entity::Word& w : g) {
      std::string_view t = text::TrimUnicodeSpace(w.Text);
      if (t.empty()) continue;
      if (!joined.empty()) joined += ' ';
      joined += t;
    }
    if (joined.empty()) continue;
    // The lead-in starts the cue earlier but not before 0 in range time, and then the offset
    // applies: start 1200, lead-in 150, offset 5000 gives 6050.
    const int64_t start = std::max<int64_t>(0, offsetMs + std::max<int64_t>(0, g.front().StartMs - leadInMs));
    int64_t end = offsetMs + g.back().EndMs;
    // Keeps each cue at least 1 ms long even when the offset or lead-in collapses it.
    if (end <= start) end = start + 1;
    // More than two lines of text go on as further cues over the group's span, never dropped.
    for (ffmpeg::SubtitleCue& block : ffmpeg::CuesInTwoLineBlocks(joined, start, end, lineWidth)) {
      // Blank blocks from the wrapper are skipped so that no empty cue is written.
      if (text::TrimUnicodeSpace(block.Text).empty()) continue;
      cues.push_back(Cue{block.StartMs, block.EndMs, std::move(block.Text)});
    }
  }
  return cues;
}

std::vector<Cue> Build(const std::vector<entity::Word>& words, int64_t rangeStartMs, int64_t rangeEndMs,
                       const std::vector<RemovalInterval>& removals, int64_t maxWordsPerCue, int64_t maxLineChars,
                       int64_t maxGapMs, int64_t minWordMs, int64_t leadInMs, int64_t offsetMs) {
  // An empty or inverted range yields no cues.
  if (rangeStartMs >= rangeEndMs) return {};
  std::vector<entity::Word> squeezed = wordsInRange(words, rangeStartMs, rangeEndMs, removals, minWordMs);
  // A gap of 0 or less falls back to kDefaultMaxGapMs.
  auto groups = groupIntoCues(squeezed, maxWordsPerCue, maxGapMs <= 0 ? kDefaultMaxGapMs : maxGapMs);
  return wrapAndShift(groups, maxLineChars <= 0 ? kDefaultLineWidth : maxLineChars, leadInMs, offsetMs);
}

std::vector<ffmpeg::CueWord> ClipWordsForRange(const entity::TranscriptionHistoryRecord& record, int64_t rangeStartMs,
                                               int64_t rangeEndMs, const std::vector<RemovalInterval>& removals,
                                               int64_t offsetMs) {
  // A record without an audio start offset, or an empty range, gives no words.
  if (!record.AudioStartOffsetMs.has_value() || rangeStartMs >= rangeEndMs) return {};
  std::vector<RemovalInterval> valid;
  for (const RemovalInterval& r : removals) {
    if (r.StartMs < r.EndMs) valid.push_back(r);
  }
  // The 0 for minWordMs selects kDefaultMinWordMs in normalizedRefs.
  return shiftedWords(wordsInRange(record.Words, rangeStartMs, rangeEndMs, valid, 0), offsetMs);
}

Result<std::vector<ffmpeg::SubtitleCue>> buildCuesForRange(const entity::TranscriptionHistoryRecord& record,
                                                           int64_t rangeStartMs, int64_t rangeEndMs,
                                                           const std::vector<RemovalInterval>& removals,
                                                           int64_t offsetMs, const ffmpeg::SubtitleStyle& style) {
  // Records without AudioStartOffsetMs fail with errTranscriptPredatesTiming instead of giving
  // untimed cues.
  if (!record.AudioStartOffsetMs.has_value()) return Fail(Error::Of(errTranscriptPredatesTiming));
  std::vector<entity::Word> phraseWords;
  // Without word timings, each phrase stands in as one long word with its own span.
  if (record.Words.empty()) {
    phraseWords.reserve(record.Phrases.size());
    for (const entity::Phrase& p : record.Phrases) phraseWords.push_back(entity::Word{p.Text, p.StartMs, p.EndMs});
  }
  const std::vector<entity::Word>& words = record.Words.empty() ? phraseWords : record.Words;
  std::vector<RemovalInterval> valid;
  for (const RemovalInterval& r : removals) {
    if (r.StartMs < r.EndMs) valid.push_back(r);
  }
  // The zeros select the default pause gap and the default minimum word length inside Build and
  // normalizedRefs.
  std::vector<Cue> cues = Build(words, rangeStartMs, rangeEndMs, valid, style.WordsPerCue, style.MaxLineChars, 0, 0,
                                style.LeadInMs, offsetMs);
  std::vector<ffmpeg::SubtitleCue> out;
  out.reserve(cues.size());
  for (Cue& c : cues) out.push_back(ffmpeg::SubtitleCue{c.StartMs, c.EndMs, std::move(c.Text), 0, 0});
  return out;
}

}  // namespace brisklet::subtitle
