/*
 * Turns timed phrases or words into subtitle cues whose times are relative to the start of a
 * range, and wraps cue text into lines. GroupPhrasesIntoCuesForStyle takes one of two paths. One
 * path makes one cue per phrase through GroupPhrasesIntoCues. The other spreads each phrase's time
 * over its words and regroups them by count and pause, through GroupPhrasesIntoCuesByWordCount and
 * then GroupWordsByCount. Both paths end in CuesInTwoLineBlocks, which wraps the text with
 * fillLines and splits it into two-line blocks that share the cue's span. Over-long words are cut
 * at UTF-8 character boundaries before the greedy filling.
 */
#include "infrastructure/ffmpeg/captions/cue_grouping.h"

#include <algorithm>

#include "text/text.h"

namespace brisklet::ffmpeg {

namespace {

// Line width in bytes, used when a caller passes a width below 1.
constexpr int64_t kDefaultLineWidth = 24;
// Longest pause between consecutive kept words that still keeps them in one group. It is also the
// length given to a group whose clipped span comes out empty.
constexpr int64_t kMaxWordGapMs = 500;

// A piece longer than the line (a link, a long compound) is cut into line-wide parts on character
// boundaries, so no line runs past the frame's edges.
std::vector<std::string> fitPieces(const std::vector<std::string>& pieces, size_t width) {
  std::vector<std::string> out;
  for (const std::string& p : pieces) {
    size_t start = 0;
    // Slices of width bytes are emitted while more than width bytes remain. For example, a 30-byte
    // ASCII piece at width 12 yields parts of 12, 12 and 6 bytes.
    while (p.size() - start > width) {
      // Here start+width < p.size(), so p[end] is a valid index. The cut backs up over UTF-8
      // continuation bytes (10xxxxxx), so a multi-byte character is never split.
      size_t end = start + width;
      while (end > start && (static_cast<unsigned char>(p[end]) & 0xC0) == 0x80) --end;
      if (end == start) end = start + width;  // a width smaller than one character: cut anyway
      out.push_back(p.substr(start, end - start));
      start = end;
    }
    // The remainder is at most width bytes, and for a non-empty piece it is never empty.
    out.push_back(p.substr(start));
  }
  return out;
}

// Greedy line filling; maxLines <= 0 means no limit.
std::vector<std::string> fillLines(const std::string& text, int64_t lineWidth, int64_t maxLines) {
  // A width of zero or below falls back to 24 bytes.
  const size_t width = static_cast<size_t>(lineWidth <= 0 ? kDefaultLineWidth : lineWidth);
  std::vector<std::string> pieces = fitPieces(text::UnicodeFields(text), width);
  std::vector<std::string> lines;
  if (pieces.empty()) return lines;
  std::string cur = pieces[0];
  for (size_t i = 1; i < pieces.size(); ++i) {
    const std::string& p = pieces[i];
    // A piece joins the current line when it fits together with its separating space. At width 24,
    // a 20-byte line takes a 3-byte piece (20+1+3=24) but not a 4-byte one.
    if (cur.size() + 1 + p.size() <= width) {
      cur += ' ';
      cur += p;
      continue;
    }
    // Once maxLines-1 lines are stored, the loop stops and the line being built becomes the last
    // one, so the remaining pieces are dropped. With maxLines 2, only the first two filled lines
    // survive.
    if (maxLines > 0 && static_cast<int64_t>(lines.size()) == maxLines - 1) break;
    lines.push_back(std::move(cur));
    cur = p;
  }
  // The line in progress is always kept, so non-empty input gives at least one line.
  lines.push_back(std::move(cur));
  return lines;
}

std::string joinLines(std::vector<std::string>::const_iterator b, std::vector<std::string>::const_iterator e) {
  std::string out;
  for (auto it = b; it != e; ++it) {
    if (it != b) out += '\n';
    out += *it;
  }
  return out;
}

// Half-open intersection: an item that ends exactly at rangeStart, or starts exactly at rangeEnd,
// does not overlap.
bool overlaps(int64_t start, int64_t end, int64_t rangeStart, int64_t rangeEnd) {
  return end > rangeStart && start < rangeEnd;
}

}  // namespace

std::string wrapSubtitleText(const std::string& text, int64_t lineWidth, int64_t maxLines) {
  // Unlike fillLines, a maxLines of zero or below means two lines here, not unlimited.
  std::vector<std::string> lines = fillLines(text, lineWidth, maxLines <= 0 ? 2 : maxLines);
  return joinLines(lines.begin(), lines.end());
}

std::vector<std::string> wrapIntoLineBlocks(const std::string& text, int64_t lineWidth, int64_t linesPerBlock) {
  std::vector<std::string> lines = fillLines(text, lineWidth, 0);
  // Five lines with per 2 give blocks of 2, 2 and 1 lines.
  const size_t per = static_cast<size_t>(linesPerBlock < 1 ? 2 : linesPerBlock);
  std::vector<std::string> blocks;
  for (size_t i = 0; i < lines.size(); i += per) {
    size_t end = std::min(lines.size(), i + per);
    blocks.push_back(joinLines(lines.begin() + static_cast<ptrdiff_t>(i), lines.begin() + static_cast<ptrdiff_t>(end)));
  }
  return blocks;
}

std::vector<SubtitleCue> CuesInTwoLineBlocks(const std::string& text, int64_t startMs, int64_t endMs,
                                             int64_t lineWidth) {
  std::vector<std::string> blocks = wrapIntoLineBlocks(text, lineWidth, 2);
  std::vector<SubtitleCue> cues;
  if (blocks.empty()) return cues;
  const int64_t k = static_cast<int64_t>(blocks.size());
  // The last block absorbs the remainder of the integer division. For example, 1000 ms over 3
  // blocks gives 333, 333 and 334 ms.
  const int64_t step = (endMs - startMs) / k;
  for (int64_t j = 0; j < k; ++j) {
    SubtitleCue cue;
    cue.StartMs = startMs + j * step;
    cue.EndMs = j + 1 == k ? endMs : startMs + (j + 1) * step;
    cue.Text = std::move(blocks[static_cast<size_t>(j)]);
    cues.push_back(std::move(cue));
  }
  return cues;
}

std::vector<SubtitleCue> GroupWordsByCount(const std::vector<entity::Word>& words, int64_t rangeStartMs,
                                           int64_t rangeEndMs, int64_t wordsPerCue, int64_t lineWidth) {
  std::vector<SubtitleCue> cues;
  if (rangeStartMs >= rangeEndMs) return cues;
  std::vector<const entity::Word*> kept;
  for (const entity::Word& w : words) {
    // Words outside the range, or blank after trimming, are dropped before grouping, so pauses are
    // measured only between kept words.
    if (overlaps(w.StartMs, w.EndMs, rangeStartMs, rangeEndMs) && !text::TrimUnicodeSpace(w.Text).empty()) {
      kept.push_back(&w);
    }
  }
  const size_t limit = static_cast<size_t>(std::max<int64_t>(1, wordsPerCue));
  const int64_t width = lineWidth < 1 ? kDefaultLineWidth : lineWidth;
  size_t i = 0;
  while (i < kept.size()) {
    // A group grows until it holds wordsPerCue words, or until the next word starts more than 500
    // ms after the previous one ends. For example, if a word ends at 100 ms and the next starts at
    // 700 ms, the group closes before the second word.
    size_t j = i + 1;
    while (j < kept.size() && j - i < limit && kept[j]->StartMs - kept[j - 1]->EndMs <= kMaxWordGapMs) ++j;
    std::string joined;
    for (size_t k = i; k < j; ++k) {
      if (k > i) joined += ' ';
      joined += text::TrimUnicodeSpace(kept[k]->Text);
    }
    // Times become range-relative and are clipped to [0, range length]. A group left with no
    // length gets 500 ms so that it still shows.
    const int64_t start = std::max<int64_t>(0, kept[i]->StartMs - rangeStartMs);
    int64_t end = std::min(rangeEndMs - rangeStartMs, kept[j - 1]->EndMs - rangeStartMs);
    if (end <= start) end = start + kMaxWordGapMs;
    // A group whose text needs more than two lines becomes several cues that share its span.
    for (SubtitleCue& cue : CuesInTwoLineBlocks(joined, start, end, width)) cues.push_back(std::move(cue));
    i = j;
  }
  return cues;
}

std::vector<SubtitleCue> GroupPhrasesIntoCuesByWordCount(const std::vector<entity::Phrase>& phrases,
                                                         int64_t rangeStartMs, int64_t rangeEndMs, int64_t wordsPerCue,
                                                         int64_t lineWidth) {
  std::vector<entity::Word> words;
  for (const entity::Phrase& p : phrases) {
    if (!overlaps(p.StartMs, p.EndMs, rangeStartMs, rangeEndMs)) continue;
    std::vector<std::string> pieces = text::UnicodeFields(p.Text);
    if (pieces.empty()) continue;
    const int64_t span = p.EndMs - p.StartMs;
    int64_t letters = 0;
    for (const std::string& piece : pieces) letters += static_cast<int64_t>(piece.size());
    int64_t cursor = p.StartMs;
    for (size_t k = 0; k < pieces.size(); ++k) {
      // Time is shared in proportion to byte length. For a 900 ms phrase "hi there", "hi" gets
      // 900*2/7 = 257 ms and "there" runs to the phrase end. Each word except the last gets at
      // least 1 ms, and the last word always ends at the phrase end, so rounding never drifts.
      int64_t share = letters > 0 ? span * static_cast<int64_t>(pieces[k].size()) / letters
                                  : span / static_cast<int64_t>(pieces.size());
      int64_t end = k + 1 == pieces.size() ? p.EndMs : cursor + std::max<int64_t>(1, share);
      words.push_back(entity::Word{pieces[k], cursor, end});
      cursor = end;
    }
  }
  return GroupWordsByCount(words, rangeStartMs, rangeEndMs, std::max<int64_t>(1, wordsPerCue), lineWidth);
}

std::vector<SubtitleCue> GroupPhrasesIntoCues(const std::vector<entity::Phrase>& phrases, int64_t rangeStartMs,
                                              int64_t rangeEndMs, int64_t lineWidth) {
  std::vector<SubtitleCue> cues;
  if (rangeStartMs >= rangeEndMs) return cues;
  const int64_t width = lineWidth >= 1 ? lineWidth : kDefaultLineWidth;
  for (const entity::Phrase& p : phrases) {
    if (!overlaps(p.StartMs, p.EndMs, rangeStartMs, rangeEndMs)) continue;
    std::string text = text::TrimmedUnicode(p.Text);
    if (text.empty()) continue;
    int64_t start = std::max<int64_t>(0, p.StartMs - rangeStartMs);
    int64_t end = std::min(rangeEndMs - rangeStartMs, p.EndMs - rangeStartMs);
    // A phrase left with no length after clipping still gets 1 ms.
    if (end <= start) end = start + 1;
    for (SubtitleCue& cue : CuesInTwoLineBlocks(text, start, end, width)) cues.push_back(std::move(cue));
  }
  return cues;
}

std::vector<SubtitleCue> GroupPhrasesIntoCuesForStyle(const std::vector<entity::Phrase>& phrases, int64_t rangeStartMs,
                                                      int64_t rangeEndMs, const SubtitleStyle& style) {
  // A WordsPerCue below 1 selects one cue per phrase; otherwise cues are grouped by word count.
  std::vector<SubtitleCue> cues =
      style.WordsPerCue < 1
          ? GroupPhrasesIntoCues(phrases, rangeStartMs, rangeEndMs, style.MaxLineChars)
          : GroupPhrasesIntoCuesByWordCount(phrases, rangeStartMs, rangeEndMs, style.WordsPerCue, style.MaxLineChars);
  if (style.LeadInMs > 0) {
    // The lead-in moves only the starts, clamped at 0, so a cue can begin before the previous cue
    // ends.
    for (SubtitleCue& c : cues) c.StartMs = std::max<int64_t>(0, c.StartMs - style.LeadInMs);
  }
  return cues;
}

}  // namespace brisklet::ffmpeg
