/*
 * Builds the texts of a suggestion request. Each phrase is rendered as one "[start-end] text"
 * line. partitionPhrases splits a long transcript into overlapping chunks sized with that same
 * line format. buildUserPrompt renders one span under the byte budget, derives a floor and a
 * ceiling for the cut count from the duration, and returns the ceiling and duration alongside the
 * prompt text.
 */
#include "infrastructure/openai/prompts.h"

#include <algorithm>

#include <fmt/format.h>

#include "infrastructure/openai/text.h"
#include "text/text.h"

namespace brisklet::openai {

namespace {

// This must use the same format string as renderPhrases, so that a chunk sized here renders within
// the same budget.
size_t LineBytes(const Phrase& p) { return fmt::formatted_size("[{}-{}] {}\n", p.StartMs, p.EndMs, p.Text); }

}  // namespace

std::vector<ChunkRange> partitionPhrases(std::span<const Phrase> phrases, size_t budget) {
  std::vector<ChunkRange> chunks;
  const size_t n = phrases.size();
  size_t b = 0;
  while (b < n) {
    size_t used = 0;
    size_t e = b;
    while (e < n) {
      size_t size = LineBytes(phrases[e]);
      if (e > b && used + size > budget) break;  // a lone oversized phrase still forms a chunk
      used += size;
      ++e;
    }
    chunks.push_back({b, e});
    // Stopping once the end is reached keeps the loop from adding a last chunk made only of
    // overlap phrases.
    if (e >= n) break;
    // The next chunk starts kChunkOverlapPhrases back: if the budget fits ten phrases, [0,10) is
    // followed by a chunk starting at 6. A chunk of four phrases or fewer gets no overlap, because
    // stepping back would not move b forward and the loop would never end.
    b = (e - b > kChunkOverlapPhrases) ? e - kChunkOverlapPhrases : e;
  }
  return chunks;
}

RenderedTimeline renderPhrases(std::span<const Phrase> phrases, size_t budget) {
  RenderedTimeline out;
  for (const auto& p : phrases) {
    std::string line = fmt::format("[{}-{}] {}\n", p.StartMs, p.EndMs, p.Text);
    // Rendering stops at the first line that does not fit rather than skipping it, so the text is
    // always a prefix of the transcript. When even the first line is too long, the text is empty
    // and truncated is set.
    if (out.text.size() + line.size() > budget) {
      out.truncated = true;
      break;
    }
    out.text += line;
  }
  return out;
}

std::string promptLanguageLabel(std::string_view locale) {
  std::string key = text::ToLowerAscii(text::TrimDecodedSpace(locale));
  if (key == "en" || key == "en-us" || key == "en_us" || key == "en-gb" || key == "en_gb") return "English";
  if (key == "pt" || key == "pt-br" || key == "pt_br") return "Brazilian Portuguese (pt-BR)";
  // This is checked after the known tags, so a blank or whitespace-only locale falls back to
  // English.
  if (key.empty()) return "English";
  // An unrecognised locale is passed to the model as given, neither trimmed nor lowercased.
  return std::string(locale);
}

std::string formatTotalVideoDurationLine(int64_t a) {
  if (a <= 0) return "0 ms";
  // Both parts round the total to the nearest second: 90000 gives "1m 30s", 45000 gives "45s" with
  // no minutes, and 59600 rounds up to "1m 0s".
  int64_t m = (a + 500) / 60000;
  int64_t s = (a + 500) / 1000 - 60 * m;
  if (m == 0) return fmt::format("{} ms ({}s)", a, s);
  return fmt::format("{} ms ({}m {}s)", a, m, s);
}

std::string buildSystemPrompt(std::string_view locale) {
  const std::string label = promptLanguageLabel(locale);
  std::string out;
  auto line = [&out](std::string_view l) {
    out += l;
    out += '\n';
  };
  line(
      "You are a video editor assistant specialized in short-form social media content (Instagram Reels, YouTube "
      "Shorts, TikTok).");
  line(
      "Scale how many segments you suggest with source length: target roughly 10 distinct candidates per 30 minutes of "
      "video, without sacrificing self-contained quality.");
  line("Your task is to identify self-contained contextual segments inside a timestamped transcript.");
  line(
      "A good segment has a clear beginning — where an idea, story, or argument starts — and a clear end — where that "
      "same idea reaches its conclusion or natural pause.");
  line(
      "Never split a thought in the middle. Each cut must be watchable on its own, without needing surrounding context "
      "to make sense.");
  line("Return STRICT JSON only — no prose, no markdown, no code fences.");
  line("Always match the exact schema the user describes.");
  line(fmt::format("Write every context_title in {}.", label));
  line(
      "Write description as a viral, hook-driven social media caption. No hashtags. Maximum 280 characters. Same "
      "language as context_title.");
  return out;
}

UserPrompt buildUserPrompt(std::string_view locale, std::span<const Phrase> phrases, int64_t durationMs) {
  UserPrompt up;
  int64_t a = durationMs;
  bool inferred = false;
  // Without a duration, the latest phrase end takes its place; inferred is set only when that end
  // is positive, and it only adds the note line.
  if (a <= 0) {
    a = 0;
    for (const auto& p : phrases) a = std::max(a, p.EndMs);
    inferred = a > 0;
  }
  // 15 remains the ceiling only when no duration is known or inferred.
  int64_t c = 15;
  if (a > 0) {
    const int64_t halfHour = 1800000;
    // The ceiling is 10 per started half hour, at most one per minimum-length cut, and clamped to
    // 2..80. For 60 minutes, 2 half hours give 20, and 180 possible cuts leave it at 20. For 100 s
    // the first step gives 10, which 100000/20000 caps at 5. For 30 s it gives 1, which is raised
    // to 2.
    c = (a + halfHour - 1) / halfHour * 10;
    c = std::min(c, a / kMinCutMs);
    c = std::min<int64_t>(c, 80);
    c = std::max<int64_t>(c, 2);
  }
  // The floor is 10 only for videos over 30 minutes whose ceiling allows it, and 2 otherwise, so
  // the floor never exceeds the ceiling.
  const int64_t f = (a > 1800000 && c >= 10) ? 10 : 2;
  const std::string label = promptLanguageLabel(locale);

  std::string& out = up.text;
  auto line = [&out](std::string_view l) {
    out += l;
    out += '\n';
  };
  line(
      "Identify contextual segments from the transcript timeline below that work well as standalone short-form "
      "videos.");
  line("");
  line("VIDEO METADATA:");
  if (a > 0) {
    line(fmt::format("- Total video duration: {}", formatTotalVideoDurationLine(a)));
    if (inferred) line("- Note: duration inferred from transcript end timestamps (not from media metadata).");
  } else {
    line("- Total video duration: unknown — use the transcript span only; still respect the cut count limits below.");
  }
  line(
      "- Target roughly 10 candidate cuts per 30 minutes of this video's length (see HARD RULES for exact min/max), "
      "spread across the timeline, non-overlapping.");
  line(fmt::format("- You may return up to {} cuts (ceiling for this duration); do not exceed that count.", c));
  line("- Quality over quantity: skip weak segments; do not repeat the same idea in multiple cuts.");
  line("");
  line("OUTPUT SCHEMA (return EXACTLY this shape, nothing else):");
  line("{");
  line("  \"cuts\": [");
  line(
      "    { \"context_title\": \"string\", \"start\": 12345, \"end\": 67890, \"description\": \"string\", "
      "\"score\": 85, \"reason\": \"string\" }");
  line("  ]");
  line("}");
  line("");
  line("CONTEXT BOUNDARIES — read carefully:");
  line("- A segment MUST start at the natural beginning of a topic, story, question, or argument.");
  line("- A segment MUST end at the natural conclusion of that same topic, story, question, or argument.");
  line(
      "- Signals that mark a good START: a new subject is introduced, a question is asked, a story begins, a list or "
      "enumeration opens.");
  line(
      "- Signals that mark a good END: the subject is concluded or answered, the story resolves, the speaker "
      "transitions to a new theme, or there is a natural pause.");
  line(
      "- Never cut mid-sentence, mid-argument, or mid-story. The clip must make complete sense without any surrounding "
      "context.");
  line("");
  line("DURATION — for Instagram Reels, YouTube Shorts, and TikTok:");
  line(fmt::format("- Ideal range: {} ms – {} ms (30–60 seconds).", kIdealMinCutMs, kIdealMaxCutMs));
  line(fmt::format("- Acceptable range: {} ms – {} ms (20–90 seconds). Discard any segment outside this window.",
                   kMinCutMs, kMaxCutMs));
  line("- Prefer segments closer to 45 seconds when the context allows it.");
  line("");
  line("HARD RULES:");
  line("1. Top-level MUST be a JSON object whose single key is \"cuts\" (array).");
  line(
      "2. Each cut MUST have: context_title (non-empty string), start (integer, milliseconds), end (integer, "
      "milliseconds).");
  line("3. start and end are absolute offsets on the video timeline. end > start.");
  line(fmt::format("4. Return AT LEAST {} cuts and AT MOST {} cuts, ordered by start ascending, non-overlapping.", f,
                   c));
  line(fmt::format("5. Write context_title in {} — a concise description of the segment's main idea, <= 80 characters.",
                   label));
  line(fmt::format("5b. Add \"description\": a single viral caption in {}, max {} characters, no hashtags.", label,
                   kMaxDescriptionChars));
  line(fmt::format(
      "5c. Add \"score\": an integer from 0 to 100 for how well the cut will perform as a short (strength of the "
      "hook in the first seconds, a satisfying payoff, whether it makes sense on its own), and \"reason\": one "
      "sentence in {} explaining that score.",
      label));
  line("6. Do NOT include any text, commentary, markdown or code fences outside the JSON object.");
  line("");
  line("TRANSCRIPT TIMELINE (format: [startMs-endMs] text):");
  // Only the timeline is held to kTranscriptBudgetBytes; the fixed instructions above come on top
  // of it.
  RenderedTimeline timeline = renderPhrases(phrases, kTranscriptBudgetBytes);
  out += timeline.text;
  if (timeline.truncated) {
    line("");
    line("[TRANSCRIPT TRUNCATED - later phrases omitted to fit context budget]");
  }
  up.truncated = timeline.truncated;
  // maxCuts and durationMs hold the values the prompt stated, including a duration inferred from
  // the phrases.
  up.maxCuts = c;
  up.durationMs = a;
  return up;
}

}  // namespace brisklet::openai
