/*
 * Cleans whisper's phrase list in three passes. Phrases shorter than the minimum are dropped,
 * neighbours separated by a small gap are merged, and phrases that are too long are split into
 * pieces by word count.
 */
#include <algorithm>
#include <sstream>

#include "infrastructure/whisper/transcriber.h"
#include "text/text.h"

namespace brisklet::whisper {

namespace {

std::vector<std::string> fields(const std::string& s) {
  std::vector<std::string> out;
  std::istringstream in(s);
  for (std::string w; in >> w;) out.push_back(w);
  return out;
}

std::string join(const std::vector<std::string>& words, size_t from, size_t to) {
  std::string out;
  for (size_t i = from; i < to; ++i) {
    if (i > from) out += ' ';
    out += words[i];
  }
  return out;
}

std::vector<Phrase> mergeGaps(const std::vector<Phrase>& in, int64_t gapMs) {
  if (in.size() < 2) return in;
  std::vector<Phrase> out;
  Phrase built = in.front();
  for (size_t i = 1; i < in.size(); ++i) {
    const Phrase& p = in[i];
    int64_t gap = p.StartMs - built.EndMs;
    // An overlap (negative gap) never merges; the gap is measured from the end of the phrase built
    // so far.
    if (gap >= 0 && gap <= gapMs) {
      built.Text = text::Trimmed(built.Text + " " + p.Text);
      built.EndMs = p.EndMs;
    } else {
      out.push_back(std::move(built));
      built = p;
    }
  }
  out.push_back(std::move(built));
  return out;
}

void splitLong(const Phrase& p, int64_t maxMs, std::vector<Phrase>& out) {
  int64_t dur = p.EndMs - p.StartMs;
  auto words = fields(p.Text);
  if (dur <= maxMs || words.empty()) {
    out.push_back(p);
    return;
  }
  int64_t n = static_cast<int64_t>(words.size());
  // For example, 9000 ms over 6 words with a 4000 ms maximum gives share 1500 and perPiece 2:
  // pieces at 0–3000, 3000–6000 and 6000–9000.
  int64_t share = std::max<int64_t>(1, dur / n);
  int64_t perPiece = std::max<int64_t>(1, maxMs / share);
  for (int64_t i = 0; i < n; i += perPiece) {
    int64_t j = std::min(n, i + perPiece);
    // The last piece ends at the phrase's own end, so time lost to integer division is not
    // dropped.
    int64_t end = j == n ? p.EndMs : p.StartMs + share * j;
    out.push_back(Phrase{join(words, static_cast<size_t>(i), static_cast<size_t>(j)), p.StartMs + share * i, end});
  }
}

}  // namespace

std::vector<Phrase> PostProcess(const std::vector<Phrase>& phrases, int64_t maxPhraseMs, int64_t minPhraseMs,
                                int64_t mergeGapMs) {
  // Values of zero or below fall back to the defaults.
  if (maxPhraseMs < 1) maxPhraseMs = 4000;
  if (minPhraseMs < 1) minPhraseMs = 100;
  if (mergeGapMs < 1) mergeGapMs = 50;

  std::vector<Phrase> kept;
  for (const auto& p : phrases) {
    if (p.EndMs - p.StartMs >= minPhraseMs) kept.push_back(p);
  }
  std::vector<Phrase> out;
  // Merging can create phrases that are too long, which splitLong then cuts again.
  for (const auto& p : mergeGaps(kept, mergeGapMs)) splitLong(p, maxPhraseMs, out);
  return out;
}

}  // namespace brisklet::whisper
