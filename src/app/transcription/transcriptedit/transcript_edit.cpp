#include "app/transcription/transcriptedit/transcript_edit.h"

#include <algorithm>
#include <numeric>

#include <fmt/format.h>

#include "text/text.h"
#include "text/utf8.h"

namespace brisklet::transcriptedit {

using entity::Phrase;
using entity::TranscriptionHistoryRecord;
using entity::Word;

namespace {

constexpr size_t kNoPhrase = static_cast<size_t>(-1);

size_t codePoints(std::string_view s) {
  size_t n = 0;
  for (size_t i = 0, len = 0; i < s.size(); i += len, ++n) utf8::Decode(s, i, len);
  return n;
}

std::string joined(const std::vector<std::string>& parts) {
  std::string out;
  for (const auto& p : parts) {
    if (p.empty()) continue;
    if (!out.empty()) out += ' ';
    out += p;
  }
  return out;
}

// The phrase a word belongs to: the last phrase starting at or before the word's start (the
// first phrase for words before all of them); kNoPhrase without phrases.
size_t phraseOf(const std::vector<Phrase>& phrases, const Word& w) {
  if (phrases.empty()) return kNoPhrase;
  auto it = std::upper_bound(phrases.begin(), phrases.end(), w.StartMs,
                             [](int64_t t, const Phrase& p) { return t < p.StartMs; });
  return it == phrases.begin() ? 0 : static_cast<size_t>(it - phrases.begin() - 1);
}

// Time [start, end] of old[from, to).
std::pair<int64_t, int64_t> spanOf(const std::vector<Word>& old, size_t from, size_t to) {
  int64_t start = old[from].StartMs, end = old[from].EndMs;
  for (size_t i = from; i < to; ++i) {
    start = std::min(start, old[i].StartMs);
    end = std::max(end, old[i].EndMs);
  }
  return {start, end};
}

// One edit's text and the words it makes: bounded, and long enough in time for every new word.
Status checkText(const WordEdit& e, const std::vector<Word>& old, size_t& created) {
  if (e.Text.size() > kMaxEditTextBytes) {
    return Failf("the text for words {} to {} is {} bytes; at most {} are accepted", e.FromIndex, e.ToIndex,
                 e.Text.size(), kMaxEditTextBytes);
  }
  if (e.Text.empty()) return Ok();
  const std::vector<std::string> pieces = text::UnicodeFields(e.Text);
  if (pieces.empty()) {
    return Failf("empty text for words {} to {} (send no text at all to delete them)", e.FromIndex, e.ToIndex);
  }
  if (pieces.size() > kMaxWordsPerEdit) {
    return Failf("the text for words {} to {} makes {} words; one edit makes at most {}", e.FromIndex, e.ToIndex,
                 pieces.size(), kMaxWordsPerEdit);
  }
  for (const auto& p : pieces) {
    if (const size_t n = codePoints(p); n > kMaxWordChars) {
      return Failf("a word of {} characters for words {} to {}; a word has at most {}", n, e.FromIndex, e.ToIndex,
                   kMaxWordChars);
    }
  }
  const auto from = static_cast<size_t>(e.FromIndex), to = static_cast<size_t>(e.ToIndex);
  // Shared out by length, every new word needs at least a millisecond of its own.
  if (pieces.size() > 1 && pieces.size() != to - from) {
    const auto [start, end] = spanOf(old, from, to);
    if (end - start < static_cast<int64_t>(pieces.size())) {
      return Failf("words {} to {} last {} ms, too short to hold {} words", e.FromIndex, e.ToIndex,
                   std::max<int64_t>(0, end - start), pieces.size());
    }
  }
  created += pieces.size();
  return Ok();
}

Status validate(const std::vector<WordEdit>& edits, const std::vector<Word>& old) {
  const size_t wordCount = old.size();
  if (edits.empty()) return Fail("no edits");
  std::vector<const WordEdit*> sorted;
  size_t created = 0;
  for (const auto& e : edits) {
    if (e.FromIndex < 0 || e.ToIndex > static_cast<int64_t>(wordCount) || e.FromIndex >= e.ToIndex) {
      return Failf("words {} to {} are not a range of the transcript's {} words", e.FromIndex, e.ToIndex, wordCount);
    }
    if (auto st = checkText(e, old, created); !st) return st;
    sorted.push_back(&e);
  }
  // A replace-all that splits every word in two is the largest change the interface makes.
  if (const size_t most = 2 * wordCount + kMaxWordsPerEdit; created > most) {
    return Failf("the edits make {} words; at most {} for a transcript of {} words", created, most, wordCount);
  }
  std::sort(sorted.begin(), sorted.end(), [](auto* a, auto* b) { return a->FromIndex < b->FromIndex; });
  for (size_t i = 1; i < sorted.size(); ++i) {
    if (sorted[i]->FromIndex < sorted[i - 1]->ToIndex) {
      return Failf("edits of words {} to {} and {} to {} overlap", sorted[i - 1]->FromIndex, sorted[i - 1]->ToIndex,
                   sorted[i]->FromIndex, sorted[i]->ToIndex);
    }
  }
  return Ok();
}

// The words that replace old[from, to): see WordEdit.
std::vector<Word> replacement(const std::vector<Word>& old, size_t from, size_t to, const std::string& text) {
  std::vector<std::string> pieces = text::UnicodeFields(text);
  if (pieces.empty()) return {};
  const auto [start, end] = spanOf(old, from, to);
  std::vector<Word> out;
  if (pieces.size() == to - from) {
    for (size_t i = 0; i < pieces.size(); ++i) {
      Word w = old[from + i];
      if (w.Text != pieces[i]) w = {pieces[i], w.StartMs, w.EndMs, true};
      out.push_back(std::move(w));
    }
    return out;
  }
  if (pieces.size() == 1) return {Word{pieces[0], start, end, true}};
  return SplitByLength(pieces, start, end);
}

}  // namespace

std::vector<Word> SplitByLength(const std::vector<std::string>& pieces, int64_t startMs, int64_t endMs) {
  std::vector<size_t> lengths;
  for (const auto& p : pieces) lengths.push_back(std::max<size_t>(1, codePoints(p)));
  const auto total = static_cast<int64_t>(std::accumulate(lengths.begin(), lengths.end(), size_t{0}));
  const int64_t span = std::max<int64_t>(0, endMs - startMs);
  std::vector<Word> out;
  int64_t done = 0, at = startMs;
  const auto n = static_cast<int64_t>(pieces.size());
  for (size_t i = 0; i < pieces.size(); ++i) {
    done += static_cast<int64_t>(lengths[i]);
    int64_t next = i + 1 == pieces.size() ? endMs : startMs + span * done / total;
    // A millisecond at least after the previous piece, and room for one per piece after it, when
    // the span has them: a short piece next to long ones would otherwise get none.
    const auto k = static_cast<int64_t>(i) + 1;
    if (span >= n && k < n) next = std::min(std::max(next, at + 1), endMs - (n - k));
    out.push_back({pieces[i], at, next, true});
    at = next;
  }
  return out;
}

Result<TranscriptionHistoryRecord> ApplyWordEdits(const TranscriptionHistoryRecord& rec,
                                                  const std::vector<WordEdit>& edits) {
  auto text = ApplyWordEditsToText(rec.Words, rec.Phrases, edits);
  if (!text) return std::unexpected(text.error());
  TranscriptionHistoryRecord out = rec;
  out.Words = std::move(text->Words);
  out.Phrases = std::move(text->Phrases);
  out.FullText = std::move(text->FullText);
  return out;
}

Result<TranscriptText> ApplyWordEditsToText(const std::vector<Word>& oldWords, const std::vector<Phrase>& oldPhrases,
                                            const std::vector<WordEdit>& edits) {
  if (auto st = validate(edits, oldWords); !st) return FailWrap("edit transcript", st.error());
  std::vector<const WordEdit*> byStart(edits.size());
  std::transform(edits.begin(), edits.end(), byStart.begin(), [](const WordEdit& e) { return &e; });
  std::sort(byStart.begin(), byStart.end(), [](auto* a, auto* b) { return a->FromIndex < b->FromIndex; });

  // New words with the phrase each belongs to; a replacement belongs to its first old word's phrase.
  std::vector<Word> words;
  std::vector<size_t> owner;
  size_t next = 0;
  auto keep = [&](size_t upTo) {
    for (; next < upTo; ++next) {
      words.push_back(oldWords[next]);
      owner.push_back(phraseOf(oldPhrases, oldWords[next]));
    }
  };
  for (const WordEdit* e : byStart) {
    const auto from = static_cast<size_t>(e->FromIndex), to = static_cast<size_t>(e->ToIndex);
    keep(from);
    const size_t phrase = phraseOf(oldPhrases, oldWords[from]);
    for (auto& w : replacement(oldWords, from, to, e->Text)) {
      words.push_back(std::move(w));
      owner.push_back(phrase);
    }
    next = to;
  }
  keep(oldWords.size());

  std::vector<std::vector<size_t>> wordsOf(oldPhrases.size());
  for (size_t i = 0; i < words.size(); ++i) {
    if (owner[i] != kNoPhrase) wordsOf[owner[i]].push_back(i);
  }
  // Every phrase takes its text from the words that fall in it: phrase and word timings need not
  // agree, and a phrase kept as recognised could repeat or miss a word an edit moved.
  TranscriptText out;
  out.Words = std::move(words);
  for (size_t p = 0; p < oldPhrases.size(); ++p) {
    // A phrase no word falls in (its words deleted, or their timings place them in a neighbour,
    // as a one-word phrase the recogniser split off often is) has nothing of its own to show:
    // keeping its recognised text would repeat a word the neighbour already holds.
    if (wordsOf[p].empty()) continue;
    std::vector<std::string> texts;
    Phrase rebuilt = oldPhrases[p];
    for (size_t i : wordsOf[p]) {
      const Word& w = out.Words[i];
      texts.push_back(w.Text);
      rebuilt.StartMs = std::min(rebuilt.StartMs, w.StartMs);
      rebuilt.EndMs = std::max(rebuilt.EndMs, w.EndMs);
    }
    rebuilt.Text = joined(texts);
    out.Phrases.push_back(std::move(rebuilt));
  }
  std::vector<std::string> parts;
  if (out.Phrases.empty()) {
    for (const auto& w : out.Words) parts.push_back(w.Text);
  } else {
    for (const auto& p : out.Phrases) parts.push_back(p.Text);
  }
  out.FullText = joined(parts);
  return out;
}

}  // namespace brisklet::transcriptedit
