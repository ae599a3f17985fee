#include "infrastructure/segmenter/embed_segmenter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "fakes/captured_log.h"
#include "fakes/ollama_stand_in.h"

using namespace brisklet;
using namespace brisklet::segmenter;

namespace {

// Keeps only the start and end of each cut, so expectations ignore titles.
std::vector<std::pair<int64_t, int64_t>> Spans(const std::vector<ShortCandidate>& cuts) {
  std::vector<std::pair<int64_t, int64_t>> out;
  for (const auto& c : cuts) out.emplace_back(c.StartMs, c.EndMs);
  return out;
}

// 40 phrases of 3 s with the same words; "A ..." texts come first, "B ..." texts after phrase 20.
std::vector<Phrase> TwoMeanings() {
  // Phrase i spans i * 3000 to i * 3000 + 3000 ms, 120000 ms in all; identical words leave only
  // the embeddings to tell the halves apart.
  std::vector<Phrase> out;
  for (int i = 0; i < 40; ++i)
    out.push_back({(i < 20 ? "A" : "B") + std::string(" same words"), i * 3000, i * 3000 + 3000});
  return out;
}

// Texts starting with "A" and "B" get orthogonal vectors.
std::vector<float> ByFirstLetter(const std::string& text) {
  // Cosine similarity is 1 within a half and 0 across the change.
  return text.starts_with("A") ? std::vector<float>{1, 0, 0} : std::vector<float>{0, 1, 0};
}

std::string DeadURL() {
  fakes::OllamaStandIn gone;
  return gone.BaseURL();
}

TEST(EmbedMath, MeanAndCosine) {
  std::vector<Embedding> v = {{1, 0}, {3, 0, 9}, {0, 2}, {}};
  // The three-element vector does not match the first vector's length and is skipped.
  EXPECT_EQ(meanEmbedding(v, 0, 3), (std::vector<double>{0.5, 1.0}));
  // An empty range and one lying past the end give no value.
  EXPECT_FALSE(meanEmbedding(v, 2, 2).has_value());
  EXPECT_FALSE(meanEmbedding(v, 3, 4).has_value());  // the first vector is empty
  EXPECT_FALSE(meanEmbedding(v, 9, 12).has_value());

  EXPECT_DOUBLE_EQ(cosineSimilarity({1, 0}, {0, 1}), 0.0);
  EXPECT_DOUBLE_EQ(cosineSimilarity({1, 2}, {2, 4}), 1.0);
  EXPECT_DOUBLE_EQ(cosineSimilarity({1, 0}, {-1, 0}), -1.0);
  // A length mismatch, empty vectors and a zero vector all give 0 rather than dividing by zero.
  EXPECT_EQ(cosineSimilarity({1, 0}, {1, 0, 0}), 0.0);
  EXPECT_EQ(cosineSimilarity({}, {}), 0.0);
  EXPECT_EQ(cosineSimilarity({0, 0}, {1, 0}), 0.0);
}

TEST(EmbedGroups, LongGroupSplitsAfterItsBestGapUntilEveryPieceFits) {
  auto seg = NewEmbedSegmenter("", "", NewSegmenter());
  // Phrases of 10 s; the first ten (100 s) have their highest internal gap score after phrase 2.
  std::vector<Phrase> phrases;
  for (int i = 0; i < 22; ++i) phrases.push_back({"x", i * 10000, i * 10000 + 10000});
  std::vector<double> scores(21, 0.1);
  // All other gaps score 0.1. Tracing 220 s: gap 2 leaves 190 s, which splits at gap 4 (0.8); the
  // 170 s rest splits at gap 13 (0.7), then the 90 s piece at gap 9 (0.5).
  for (auto [gap, score] : {std::pair{2, 0.9}, {4, 0.8}, {9, 0.5}, {10, 0.4}, {13, 0.7}}) scores[gap] = score;
  // Gap i lies between phrases i and i + 1; the 100 s group splits at gap 2 (0.9) into 30 s and 70
  // s, and the 20 s group stays.
  EXPECT_EQ(seg.splitLong(phrases, {{0, 10}, {10, 12}}, scores), (std::vector<Group>{{0, 3}, {3, 10}, {10, 12}}));
  // 220 s: the pieces are split again at their best gaps until each fits.
  EXPECT_EQ(seg.splitLong(phrases, {{0, 22}}, scores),
            (std::vector<Group>{{0, 3}, {3, 5}, {5, 10}, {10, 14}, {14, 22}}));
}

class EmbedSegmenterTest : public ::testing::Test {
 protected:
  EmbedSegmenter Seg(const std::string& model = "") {
    return NewEmbedSegmenter("/nonexistent/ollama-dir", model, NewSegmenter(), server.BaseURL());
  }
  fakes::OllamaStandIn server;
  fakes::CapturedLog logs;
};

TEST_F(EmbedSegmenterTest, MeaningShiftPlacesTheBoundary) {
  server.Configure([](fakes::OllamaBehaviour& b) { b.embed = ByFirstLetter; });
  auto phrases = TwoMeanings();
  auto cuts = Seg().Segment(Context::Background(), phrases, 0).value();
  // Gaps 17..21 see the change; the single-phrase groups between them join the group before.
  EXPECT_EQ(Spans(cuts), (std::vector<std::pair<int64_t, int64_t>>{{0, 66000}, {66000, 120000}}));
  // All 40 texts go in one batch request to /api/embed and none through the per-phrase endpoint.
  EXPECT_EQ(server.CountRequests("/api/embed"), 1);
  EXPECT_EQ(server.CountRequests("/api/embeddings"), 0);
  EXPECT_EQ(logs.Count("embed segmenter: got 40 embeddings (dim=3)"), 1);
}

TEST_F(EmbedSegmenterTest, BatchProblemsFallBackToOneRequestPerPhrase) {
  auto phrases = TwoMeanings();
  // The batch fails either with a 404 status or with a reply missing three vectors.
  for (auto change : std::vector<std::function<void(fakes::OllamaBehaviour&)>>{
           [](fakes::OllamaBehaviour& b) { b.embedStatus = 404; },
           [](fakes::OllamaBehaviour& b) { b.missingBatchVectors = 3; },
       }) {
    fakes::OllamaStandIn local;
    local.Configure([&](fakes::OllamaBehaviour& b) {
      change(b);
      b.embed = ByFirstLetter;
    });
    fakes::CapturedLog caseLogs;
    auto seg = NewEmbedSegmenter("", "", NewSegmenter(), local.BaseURL());
    auto cuts = seg.Segment(Context::Background(), phrases, 0).value();
    EXPECT_EQ(Spans(cuts), (std::vector<std::pair<int64_t, int64_t>>{{0, 66000}, {66000, 120000}}));
    // The fallback sends one request per phrase and still finds the same boundary.
    EXPECT_EQ(local.CountRequests("/api/embeddings"), 40);
    EXPECT_EQ(caseLogs.Count("ollama: batch embed error ("), 1) << caseLogs.All();
  }
  {
    fakes::OllamaStandIn local;
    local.Configure([](fakes::OllamaBehaviour& b) { b.embedStatus = 404; });
    auto client = NewOllamaClient("", "", local.BaseURL());
    auto batch = client.embedBatchAPI(Context::Background(), {"a"});
    ASSERT_FALSE(batch.has_value());
    // The error text carries the status and the reply body.
    EXPECT_EQ(batch.error().Text(), "status 404: 404 page not found");
    local.Configure([](fakes::OllamaBehaviour& b) {
      b.embedStatus = 200;
      b.missingBatchVectors = 1;
    });
    EXPECT_EQ(client.embedBatchAPI(Context::Background(), {"a", "b"}).error().Text(), "expected 2 embeddings, got 1");
    local.Configure([](fakes::OllamaBehaviour& b) { b.embeddingsStatus = 500; });
    // The sequential path reports the index of the phrase that failed.
    EXPECT_EQ(client.embedSequential(Context::Background(), {"a", "b"}).error().Text(), "phrase 0: status 500");
  }
}

TEST_F(EmbedSegmenterTest, EveryServerProblemDegradesToTheHeuristic) {
  auto phrases = TwoMeanings();
  // With identical words the heuristic cuts at 60 s, not 66 s, so matching it shows that the
  // fallback ran.
  const auto heuristic = NewSegmenter().Segment(Context::Background(), phrases, 0).value();
  ASSERT_EQ(Spans(heuristic), (std::vector<std::pair<int64_t, int64_t>>{{0, 60000}, {60000, 120000}}));

  // Server down and no program to start.
  {
    fakes::CapturedLog caseLogs;
    auto seg = NewEmbedSegmenter("/nonexistent/ollama-dir", "", NewSegmenter(), DeadURL());
    EXPECT_EQ(seg.Segment(Context::Background(), phrases, 0).value(), heuristic);
    EXPECT_EQ(
        caseLogs.Count("embed segmenter: ollama unavailable (ollama: cannot start server: ollama binary not found "
                       "(configured path: \"/nonexistent/ollama-dir\"); install Ollama or set OllamaPath in "
                       "Settings) — using heuristic fallback"),
        1)
        << caseLogs.All();
  }
  // Model missing.
  {
    fakes::CapturedLog caseLogs;
    // Only another model is listed, so the default nomic-embed-text is missing.
    server.Configure([](fakes::OllamaBehaviour& b) { b.models = {"llama3:latest"}; });
    EXPECT_EQ(Seg().Segment(Context::Background(), phrases, 0).value(), heuristic);
    EXPECT_EQ(caseLogs.Count("embed segmenter: model \"nomic-embed-text\" not found in Ollama — run: ollama pull "
                             "nomic-embed-text — using heuristic fallback"),
              1)
        << caseLogs.All();
  }
  // A server that answers but not with a model list.
  {
    fakes::CapturedLog caseLogs;
    server.Configure([](fakes::OllamaBehaviour& b) { b.tagsBody = "<html>proxy</html>"; });
    EXPECT_EQ(Seg().Segment(Context::Background(), phrases, 0).value(), heuristic);
    EXPECT_EQ(caseLogs.Count("embed segmenter: model check failed (decode tags: invalid JSON) — using heuristic "
                             "fallback"),
              1)
        << caseLogs.All();
  }
  // Embeddings failing in both forms.
  {
    fakes::CapturedLog caseLogs;
    server.Configure([](fakes::OllamaBehaviour& b) {
      // Clearing tagsBody undoes the previous case's non-JSON reply.
      b.tagsBody.clear();
      b.models = {"nomic-embed-text"};
      b.embedStatus = 404;
      b.embeddingsStatus = 500;
    });
    EXPECT_EQ(Seg().Segment(Context::Background(), phrases, 0).value(), heuristic);
    // With both forms failing, the logged cause is the per-phrase error.
    EXPECT_EQ(caseLogs.Count("embed segmenter: embed failed (phrase 0: status 500) — using heuristic fallback"), 1)
        << caseLogs.All();
  }
  // An empty phrase list is an error, not a fallback.
  EXPECT_EQ(Seg().Segment(Context::Background(), {}, 0).error().Text(), "embed segmenter: empty phrase list");
}

TEST_F(EmbedSegmenterTest, ModelNamesMatchIgnoringCaseAndLatestTag) {
  struct Case {
    std::vector<std::string> listed;
    std::string configured;
    bool available;
  };
  // Case and a :latest tag are ignored on either side, while other tags such as v1.5 do not match.
  const std::vector<Case> cases = {
      {{"nomic-embed-text:latest"}, "NOMIC-EMBED-TEXT", true},
      {{"nomic-embed-text"}, "nomic-embed-text:latest", true},
      {{"nomic-embed-text:v1.5"}, "nomic-embed-text", false},
      {{"llama3:latest", "mxbai-embed-large:latest"}, "mxbai-embed-large", true},
      {{}, "", false},
      {{"nomic-embed-text:latest"}, "   ", true},  // blank means the default model
  };
  for (const auto& c : cases) {
    server.Configure([&](fakes::OllamaBehaviour& b) { b.models = c.listed; });
    auto got = NewOllamaClient("", c.configured, server.BaseURL()).ModelAvailable(Context::Background());
    ASSERT_TRUE(got.has_value()) << got.error().Text();
    EXPECT_EQ(*got, c.available) << c.configured;
  }
}

}  // namespace
