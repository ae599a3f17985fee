/*
 * Tests the prompt builders: how the cut ceiling and floor follow the video duration, the full
 * user and system prompt texts, duration inference from timestamps, the marker for a truncated
 * timeline, locale labels, duration formatting, rendering of the timeline under a byte budget, and
 * partitioning of phrases into overlapping chunks. Each helper is fed literal inputs and its exact
 * output is compared.
 */
#include "infrastructure/openai/prompts.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace brisklet;
using namespace brisklet::openai;

namespace {

std::vector<Phrase> Spaced(int count, int64_t stepMs, const std::string& text = "abc") {
  std::vector<Phrase> out;
  // Each phrase lasts half a step, so consecutive phrases never touch.
  for (int i = 0; i < count; ++i) out.push_back({text, i * stepMs, i * stepMs + stepMs / 2});
  return out;
}

TEST(UserPrompt, CeilingAndFloorFollowTheDuration) {
  struct Case {
    int64_t durationMs;
    int64_t ceiling;
    int64_t floor;
  };
  // The floor is 2 up to 30 minutes and 10 above; the ceiling jumps from 10 to 20 once the
  // duration passes 30 minutes by 1 ms, and ten hours gives 80 rather than a larger count, so the
  // ceiling has an upper bound.
  const std::vector<Case> cases = {
      {5 * 60000, 10, 2},       {60000, 3, 2},          {30000, 2, 2},
      {90 * 60000, 30, 10},     {10 * 3600000, 80, 10}, {30 * 60000, 10, 2},
      {30 * 60000 + 1, 20, 10},
  };
  // A single phrase is enough here because the explicit duration alone drives the limits.
  const std::vector<Phrase> phrases = {{"hello", 0, 1000}};
  for (const auto& c : cases) {
    auto up = buildUserPrompt("en-GB", phrases, c.durationMs);
    EXPECT_EQ(up.maxCuts, c.ceiling) << c.durationMs;
    EXPECT_NE(up.text.find("- You may return up to " + std::to_string(c.ceiling) + " cuts (ceiling"), std::string::npos)
        << c.durationMs;
    EXPECT_NE(up.text.find("4. Return AT LEAST " + std::to_string(c.floor) + " cuts and AT MOST " +
                           std::to_string(c.ceiling) + " cuts,"),
              std::string::npos)
        << c.durationMs;
  }
}

TEST(UserPrompt, WholeTextForASmallTranscript) {
  const std::vector<Phrase> phrases = {{"Olá a todos.", 1200, 4800}, {"Hoje falamos de \"dados\".", 5000, 9100}};
  // A duration of 95400 ms gives a ceiling of 4 and a floor of 2, both repeated in the expected
  // text; locale en-GB yields English titles and captions.
  auto up = buildUserPrompt("en-GB", phrases, 95400);
  const std::string want =
      R"(Identify contextual segments from the transcript timeline below that work well as standalone short-form videos.

VIDEO METADATA:
- Total video duration: 95400 ms (1m 35s)
- Target roughly 10 candidate cuts per 30 minutes of this video's length (see HARD RULES for exact min/max), spread across the timeline, non-overlapping.
- You may return up to 4 cuts (ceiling for this duration); do not exceed that count.
- Quality over quantity: skip weak segments; do not repeat the same idea in multiple cuts.

OUTPUT SCHEMA (return EXACTLY this shape, nothing else):
{
  "cuts": [
    { "context_title": "string", "start": 12345, "end": 67890, "description": "string", "score": 85, "reason": "string" }
  ]
}

CONTEXT BOUNDARIES — read carefully:
- A segment MUST start at the natural beginning of a topic, story, question, or argument.
- A segment MUST end at the natural conclusion of that same topic, story, question, or argument.
- Signals that mark a good START: a new subject is introduced, a question is asked, a story begins, a list or enumeration opens.
- Signals that mark a good END: the subject is concluded or answered, the story resolves, the speaker transitions to a new theme, or there is a natural pause.
- Never cut mid-sentence, mid-argument, or mid-story. The clip must make complete sense without any surrounding context.

DURATION — for Instagram Reels, YouTube Shorts, and TikTok:
- Ideal range: 30000 ms – 60000 ms (30–60 seconds).
- Acceptable range: 20000 ms – 90000 ms (20–90 seconds). Discard any segment outside this window.
- Prefer segments closer to 45 seconds when the context allows it.

HARD RULES:
1. Top-level MUST be a JSON object whose single key is "cuts" (array).
2. Each cut MUST have: context_title (non-empty string), start (integer, milliseconds), end (integer, milliseconds).
3. start and end are absolute offsets on the video timeline. end > start.
4. Return AT LEAST 2 cuts and AT MOST 4 cuts, ordered by start ascending, non-overlapping.
5. Write context_title in English — a concise description of the segment's main idea, <= 80 characters.
5b. Add "description": a single viral caption in English, max 280 characters, no hashtags.
5c. Add "score": an integer from 0 to 100 for how well the cut will perform as a short (strength of the hook in the first seconds, a satisfying payoff, whether it makes sense on its own), and "reason": one sentence in English explaining that score.
6. Do NOT include any text, commentary, markdown or code fences outside the JSON object.

TRANSCRIPT TIMELINE (format: [startMs-endMs] text):
[1200-4800] Olá a todos.
[5000-9100] Hoje falamos de "dados".
)";
  EXPECT_EQ(up.text, want);
  // Both phrases fit in the budget, so no truncation marker is added.
  EXPECT_FALSE(up.truncated);
}

TEST(UserPrompt, DurationInferredOrUnknown) {
  // With a duration of 0 the span is taken from the last phrase end, 600000 ms, which gives a
  // ceiling of 10 and a note saying it was inferred.
  auto inferred = buildUserPrompt("pt-BR", {{{"a", 0, 1000}, {"b", 590000, 600000}}}, 0);
  EXPECT_NE(inferred.text.find("- Total video duration: 600000 ms (10m 0s)\n- Note: duration inferred from transcript "
                               "end timestamps (not from media metadata).\n"),
            std::string::npos);
  EXPECT_EQ(inferred.maxCuts, 10);

  // All-zero timestamps leave the duration unknown, which gives a ceiling of 15 and no inference
  // note.
  auto unknown = buildUserPrompt("pt-BR", {{{"a", 0, 0}, {"b", 0, 0}}}, 0);
  EXPECT_NE(unknown.text.find("- Total video duration: unknown — use the transcript span only; still respect the cut "
                              "count limits below.\n"),
            std::string::npos);
  EXPECT_EQ(unknown.maxCuts, 15);
  EXPECT_NE(unknown.text.find("AT LEAST 2 cuts and AT MOST 15 cuts"), std::string::npos);
  EXPECT_EQ(unknown.text.find("- Note: duration inferred"), std::string::npos);
}

TEST(UserPrompt, TruncatedTimelineIsMarked) {
  // 3000 phrases far exceed the timeline budget, so rendering stops early and the marker closes
  // the prompt.
  auto phrases = Spaced(3000, 2000, std::string(20, 'x'));
  auto up = buildUserPrompt("en", phrases, 6000000);
  EXPECT_TRUE(up.truncated);
  EXPECT_TRUE(up.text.ends_with("\n\n[TRANSCRIPT TRUNCATED - later phrases omitted to fit context budget]\n"));
}

TEST(SystemPrompt, WholeText) {
  const std::string want =
      "You are a video editor assistant specialized in short-form social media content (Instagram Reels, YouTube "
      "Shorts, TikTok).\n"
      "Scale how many segments you suggest with source length: target roughly 10 distinct candidates per 30 minutes "
      "of video, without sacrificing self-contained quality.\n"
      "Your task is to identify self-contained contextual segments inside a timestamped transcript.\n"
      "A good segment has a clear beginning — where an idea, story, or argument starts — and a clear end — where that "
      "same idea reaches its conclusion or natural pause.\n"
      "Never split a thought in the middle. Each cut must be watchable on its own, without needing surrounding "
      "context to make sense.\n"
      "Return STRICT JSON only — no prose, no markdown, no code fences.\n"
      "Always match the exact schema the user describes.\n"
      "Write every context_title in Brazilian Portuguese (pt-BR).\n"
      "Write description as a viral, hook-driven social media caption. No hashtags. Maximum 280 characters. Same "
      "language as context_title.\n";
  // Locale pt-BR changes the line that sets the language of context_title.
  EXPECT_EQ(buildSystemPrompt("pt-BR"), want);
}

TEST(PromptHelpers, LanguageLabel) {
  // Locales are trimmed and matched regardless of case and separator; en and pt variants map to
  // labels, blank gives English, and an unknown locale is returned as given, spaces included.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"en", "English"},
      {" EN_us ", "English"},
      {"en-GB", "English"},
      {"pt", "Brazilian Portuguese (pt-BR)"},
      {"PT_BR", "Brazilian Portuguese (pt-BR)"},
      {"", "English"},
      {"  ", "English"},
      {" fr-FR", " fr-FR"},
  };
  for (const auto& [locale, label] : cases) EXPECT_EQ(promptLanguageLabel(locale), label) << "[" << locale << "]";
}

TEST(PromptHelpers, DurationLine) {
  // Negative values print as 0 ms; seconds are rounded, so 59499 gives 59s while 59600 rounds to
  // 60 and prints as 1m 0s, and durations under a minute show only seconds.
  const std::vector<std::pair<int64_t, std::string>> cases = {
      {0, "0 ms"},
      {-5, "0 ms"},
      {30000, "30000 ms (30s)"},
      {59499, "59499 ms (59s)"},
      {59600, "59600 ms (1m 0s)"},
      {95400, "95400 ms (1m 35s)"},
      {5400000, "5400000 ms (90m 0s)"},
  };
  for (const auto& [ms, text] : cases) EXPECT_EQ(formatTotalVideoDurationLine(ms), text) << ms;
}

TEST(PromptHelpers, RenderPhrasesStopsAtTheBudget) {
  // Each line "[0-1] abc\n" is 10 bytes.
  const std::vector<Phrase> phrases(5, Phrase{"abc", 0, 1});
  // The budget is inclusive: five 10-byte lines fill exactly 50 bytes, while 49 bytes keeps four
  // whole lines and never a partial one.
  auto fits = renderPhrases(phrases, 50);
  EXPECT_FALSE(fits.truncated);
  EXPECT_EQ(fits.text.size(), 50u);
  auto cut = renderPhrases(phrases, 49);
  EXPECT_TRUE(cut.truncated);
  EXPECT_EQ(cut.text, std::string("[0-1] abc\n[0-1] abc\n[0-1] abc\n[0-1] abc\n"));
  EXPECT_FALSE(renderPhrases({}, 10).truncated);
}

TEST(Partition, ChunksOverlapByFourPhrases) {
  // Lines of 10 bytes each.
  const std::vector<Phrase> twelve(12, Phrase{"abc", 0, 1});
  struct Case {
    size_t budget;
    std::vector<ChunkRange> want;
  };
  // With budget 60 each chunk holds six lines and the next starts four phrases back, a step of
  // two; with 40 or 30, overlapping by four would leave no progress, so chunks simply follow each
  // other.
  const std::vector<Case> cases = {
      {1000, {{0, 12}}},
      {60, {{0, 6}, {2, 8}, {4, 10}, {6, 12}}},
      // Chunks of 4 phrases or fewer do not overlap.
      {40, {{0, 4}, {4, 8}, {8, 12}}},
      {30, {{0, 3}, {3, 6}, {6, 9}, {9, 12}}},
  };
  for (const auto& c : cases) EXPECT_EQ(partitionPhrases(twelve, c.budget), c.want) << c.budget;

  // An oversized phrase forms a chunk of its own.
  std::vector<Phrase> mixed(3, Phrase{"abc", 0, 1});
  // The 100-byte phrase cannot fit in 25 bytes and stands alone; the two 10-byte lines after it
  // share one chunk, and empty input gives no chunks.
  mixed.insert(mixed.begin() + 1, Phrase{std::string(100, 'y'), 0, 1});
  EXPECT_EQ(partitionPhrases(mixed, 25), (std::vector<ChunkRange>{{0, 1}, {1, 2}, {2, 4}}));
  EXPECT_TRUE(partitionPhrases({}, 25).empty());
}

}  // namespace
