/*
 * Turns a subtitle cue and the text it displays into timed words. splitPieces cuts the text into
 * pieces tagged with their line. timesFromWords takes spoken times from the cue's Words when they
 * yield exactly one span per piece; otherwise sharedByLength divides the cue's span by byte
 * length. AssignActiveSpans then sets each word's lit span inside the cue. AttachWordTimings fills
 * Words on cues that arrive with none, and must run before TimeCueWords for those cues; if it does
 * not, they fall back to length sharing.
 */
#include "infrastructure/ffmpeg/wordcaptions/word_timing.h"

#include <algorithm>

#include "text/text.h"

namespace brisklet::wordcaptions {

namespace {

// One whitespace-separated field of the display text, with the zero-based index of the line it
// came from.
struct Piece {
  std::string text;
  int64_t line;
};

std::vector<Piece> splitPieces(const std::string& displayText) {
  std::vector<Piece> pieces;
  int64_t line = 0;
  size_t start = 0;
  while (start <= displayText.size()) {
    size_t nl = displayText.find('\n', start);
    if (nl == std::string::npos) nl = displayText.size();
    for (std::string& f : text::UnicodeFields(std::string_view(displayText).substr(start, nl - start))) {
      pieces.push_back(Piece{std::move(f), line});
    }
    // The counter advances on blank lines too, so each piece's line stays equal to its line index
    // in the text.
    ++line;
    start = nl + 1;
  }
  return pieces;
}

// Spoken times per piece from the cue's words; a word written as several pieces shares its span
// in proportion to their lengths. Empty when the words do not account for exactly the pieces.
std::vector<std::pair<int64_t, int64_t>> timesFromWords(const std::vector<ffmpeg::CueWord>& words, size_t pieces) {
  std::vector<std::pair<int64_t, int64_t>> out;
  for (const ffmpeg::CueWord& w : words) {
    std::vector<std::string> parts = text::UnicodeFields(w.Text);
    // A word with no fields adds no span, so it cannot shift the pairing of later spans with
    // pieces.
    if (parts.empty()) continue;
    size_t total = 0;
    for (const std::string& p : parts) total += p.size();
    int64_t at = w.StartMs;
    size_t done = 0;
    for (const std::string& p : parts) {
      done += p.size();
      // The product is formed before dividing, so rounding never accumulates, and the last part
      // always ends at EndMs because done reaches total. For example, parts of 2 and 4 bytes over
      // 1000–1600 get 1000–1200 and 1200–1600.
      const int64_t to = w.StartMs + (w.EndMs - w.StartMs) * static_cast<int64_t>(done) / static_cast<int64_t>(total);
      // max keeps an end from falling before its start when a word's EndMs is below its StartMs.
      out.emplace_back(at, std::max(at, to));
      at = to;
    }
  }
  // A count mismatch means the spans cannot be paired with the pieces; returning empty makes
  // TimeCueWords share the span by length instead.
  if (out.size() != pieces) out.clear();
  return out;
}

// Each piece starts where the previous one ended, and the last ends at e. Pieces of 3 and 1 bytes
// over 0–800 get 0–600 and 600–800. max(1, total) keeps the division defined even if every piece
// were empty.
std::vector<std::pair<int64_t, int64_t>> sharedByLength(const std::vector<Piece>& pieces, int64_t s, int64_t e) {
  size_t total = 0;
  for (const Piece& p : pieces) total += p.text.size();
  std::vector<std::pair<int64_t, int64_t>> out;
  size_t done = 0;
  int64_t at = s;
  for (const Piece& p : pieces) {
    done += p.text.size();
    const int64_t to = s + (e - s) * static_cast<int64_t>(done) / static_cast<int64_t>(std::max<size_t>(1, total));
    out.emplace_back(at, to);
    at = to;
  }
  return out;
}

}  // namespace

void AssignActiveSpans(std::vector<TimedWord>& words, int64_t cueStartMs, int64_t cueEndMs) {
  for (size_t i = 0; i < words.size(); ++i) {
    TimedWord& w = words[i];
    // At a pause the word stays lit for the tail, but never past the next word's start. For a word
    // 1000–1400 followed by one at 2000, this gives min(1550, 2000) = 1550.
    int64_t to = w.EndMs + kActiveTailMs;
    if (i + 1 < words.size()) to = std::min(to, words[i + 1].StartMs);
    // A short gap (under the tail) is bridged: the word stays lit until the next one starts.
    if (i + 1 < words.size() && words[i + 1].StartMs - w.EndMs <= kActiveTailMs) to = words[i + 1].StartMs;
    // The lower bound of the second clamp is ActiveFromMs, so a word never gets a span that ends
    // before it begins. A word 1000–1400 followed at 1500 (a gap of 100 ms, which is at most the
    // tail) stays lit until 1500.
    w.ActiveFromMs = std::clamp(w.StartMs, cueStartMs, cueEndMs);
    w.ActiveToMs = std::clamp(to, w.ActiveFromMs, cueEndMs);
  }
}

std::vector<TimedWord> TimeCueWords(const ffmpeg::SubtitleCue& cue, const std::string& displayText) {
  const std::vector<Piece> pieces = splitPieces(displayText);
  if (pieces.empty()) return {};
  // A zero- or negative-length cue is widened to 1 ms. This keeps every std::clamp bound pair
  // ordered (low not above high) in AssignActiveSpans.
  const int64_t cueEnd = std::max(cue.EndMs, cue.StartMs + 1);
  std::vector<std::pair<int64_t, int64_t>> times = timesFromWords(cue.Words, pieces.size());
  if (times.empty()) times = sharedByLength(pieces, cue.StartMs, cueEnd);
  std::vector<TimedWord> out;
  out.reserve(pieces.size());
  for (size_t i = 0; i < pieces.size(); ++i) {
    // The active fields start at zero; AssignActiveSpans sets them next.
    out.push_back(TimedWord{pieces[i].text, pieces[i].line, times[i].first, times[i].second, 0, 0});
  }
  AssignActiveSpans(out, cue.StartMs, cueEnd);
  return out;
}

void AttachWordTimings(std::vector<ffmpeg::SubtitleCue>& cues, const std::vector<ffmpeg::CueWord>& clipWords) {
  for (ffmpeg::SubtitleCue& cue : cues) {
    // A cue that already has words keeps them untouched.
    if (!cue.Words.empty()) continue;
    for (const ffmpeg::CueWord& w : clipWords) {
      // Each word goes to the cue holding its midpoint, in a half-open window. A midpoint exactly
      // on a shared boundary therefore joins only the later cue. When cues overlap, a word can
      // join several of them.
      const int64_t mid = (w.StartMs + w.EndMs) / 2;
      if (mid >= cue.StartMs && mid < cue.EndMs) cue.Words.push_back(w);
    }
  }
}

}  // namespace brisklet::wordcaptions
