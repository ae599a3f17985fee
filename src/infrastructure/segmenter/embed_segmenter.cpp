/*
 * Suggests clips from timed phrases by scoring each gap between neighbouring phrases from its
 * pause, the preceding phrase's punctuation and the change in mean embedding across windows of
 * phrases, then reusing the heuristic segmenter's selection, merge and split steps. Segment checks
 * the Ollama server and model and fetches one embedding per phrase before scoring; if any of these
 * steps fails, it logs the reason and returns the fallback segmenter's answer. The same scores
 * drive both boundary selection and the later splitting of overlong groups, so they must keep one
 * entry per gap.
 */
#include "infrastructure/segmenter/embed_segmenter.h"

#include <algorithm>
#include <cmath>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "base/log.h"
#include "infrastructure/segmenter/words.h"
#include "text/text.h"

namespace brisklet::segmenter {

namespace {

// A pause of at least this length forces a boundary whatever its score.
constexpr int64_t kForcedPauseMs = 3000;
// Pause that earns a pause score of 1; longer pauses score above 1, e.g. 3000 ms scores 2.
constexpr double kPauseUnitMs = 1500.0;

// Renders s as a quoted, escaped JSON string literal for log messages, replacing invalid UTF-8
// instead of throwing.
std::string Quote(std::string_view s) {
  return nlohmann::json(std::string(s)).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

}  // namespace

EmbedSegmenter NewEmbedSegmenter(std::string_view programPath, std::string_view model, Segmenter fallback,
                                 std::string_view baseURL) {
  // Only a model that is empty after trimming becomes the default; any other is kept untrimmed,
  // and the client gets the same resolved name.
  std::string name = text::TrimDecodedSpace(model).empty() ? std::string(kDefaultEmbedModel) : std::string(model);
  // Window 4, minimum 20000 ms and maximum 90000 ms, the same values NewSegmenter gives the
  // heuristic segmenter.
  return EmbedSegmenter{NewOllamaClient(programPath, name, baseURL), name, fallback, 4, 20000, 90000};
}

std::optional<std::vector<double>> meanEmbedding(const std::vector<Embedding>& vectors, size_t from, size_t to) {
  // The first vector of the range fixes the dimension, so an empty first vector means no usable
  // mean.
  if (from >= to || from >= vectors.size() || vectors[from].empty()) return std::nullopt;
  const size_t dim = vectors[from].size();
  std::vector<double> sum(dim, 0.0);
  size_t used = 0;
  for (size_t i = from; i < to && i < vectors.size(); ++i) {
    // Vectors of another length are skipped rather than failing, and they do not count toward the
    // divisor.
    if (vectors[i].size() != dim) continue;
    for (size_t d = 0; d < dim; ++d) sum[d] += static_cast<double>(vectors[i][d]);
    ++used;
  }
  if (used == 0) return std::nullopt;
  // Divides by the number of vectors actually summed, e.g. 3 matching vectors out of 4 are scaled
  // by 1/3.
  const double scale = 1.0 / static_cast<double>(used);
  for (double& v : sum) v *= scale;
  return sum;
}

double cosineSimilarity(const std::vector<double>& a, const std::vector<double>& b) {
  if (a.size() != b.size() || a.empty()) return 0;
  double dot = 0, na = 0, nb = 0;
  for (size_t i = 0; i < a.size(); ++i) {
    dot += a[i] * b[i];
    na += a[i] * a[i];
    nb += b[i] * b[i];
  }
  // A zero vector has no direction, so its similarity is taken as 0 instead of dividing by zero.
  if (na == 0 || nb == 0) return 0;
  return dot / (std::sqrt(na) * std::sqrt(nb));
}

// Compares phrases [j+1-w, j] (clipped at 0) with [j+1, j+w] (clipped at the end); e.g. w=4, j=1
// compares phrases 0–1 with phrases 2–5.
double EmbedSegmenter::embedScore(const std::vector<Embedding>& vectors, size_t j) const {
  // A negative WindowSize acts as 0, which leaves the left range empty and so the score 0.
  const size_t w = static_cast<size_t>(std::max(WindowSize, 0));
  const size_t count = vectors.size();
  const size_t leftFrom = (j + 1 >= w) ? j + 1 - w : 0;
  auto left = meanEmbedding(vectors, leftFrom, j + 1);
  auto right = meanEmbedding(vectors, j + 1, std::min(count, j + w + 1));
  // When either side has no usable mean, the gap gets no semantic evidence.
  if (!left || !right) return 0;
  // Negative similarity is clamped, so the score stays in [0, 1], with 1 meaning unrelated or
  // opposite meaning.
  return 1.0 - std::max(0.0, cosineSimilarity(*left, *right));
}

std::vector<double> EmbedSegmenter::boundaryScores(std::span<const Phrase> phrases,
                                                   const std::vector<Embedding>& vectors) const {
  std::vector<double> scores;
  if (phrases.size() < 2) return scores;
  scores.resize(phrases.size() - 1);
  for (size_t j = 0; j + 1 < phrases.size(); ++j) {
    // Overlapping phrases give a negative pause, which scores 0.
    const int64_t pause = phrases[j + 1].StartMs - phrases[j].EndMs;
    const double pauseScore = pause > 0 ? static_cast<double>(pause) / kPauseUnitMs : 0.0;
    // The weights sum to 1 and favour the embedding change, e.g. a 1500 ms pause (1.0), a
    // punctuation score of 0 and an embedding score of 0.4 give 0.35 + 0.2 = 0.55.
    scores[j] = 0.35 * pauseScore + 0.15 * punctScore(phrases[j].Text) + 0.5 * embedScore(vectors, j);
  }
  return scores;
}

std::vector<bool> EmbedSegmenter::selectBoundaries(const std::vector<double>& scores,
                                                   std::span<const Phrase> phrases) const {
  return SelectBoundariesWith(scores, phrases, kForcedPauseMs);
}

std::vector<Group> EmbedSegmenter::mergeShort(std::span<const Phrase> phrases, std::vector<Group> groups) const {
  return MergeShortGroupsWith(phrases, std::move(groups), MinCutMs);
}

std::vector<Group> EmbedSegmenter::splitLong(std::span<const Phrase> phrases, std::vector<Group> groups,
                                             const std::vector<double>& scores) const {
  // The maximum is lowered by the padding margin, e.g. 90000 ms becomes 89000 ms.
  return SplitLongGroupsWith(phrases, groups, scores, MinCutMs, MaxCutMs - kClipPaddingMarginMs);
}

Result<std::vector<ShortCandidate>> EmbedSegmenter::Segment(const ContextPtr& ctx, std::span<const Phrase> phrases,
                                                            int64_t totalDurationMs) const {
  // An empty list fails before the server or the fallback is contacted.
  if (phrases.empty()) return Fail("embed segmenter: empty phrase list");
  // EnsureRunning may start the server and wait for it before answering.
  if (auto running = client.EnsureRunning(ctx); !running) {
    log::Printf("embed segmenter: ollama unavailable ({}) — using heuristic fallback", running.error().Text());
    return fallback.Segment(ctx, phrases, totalDurationMs);
  }
  auto available = client.ModelAvailable(ctx);
  if (!available) {
    log::Printf("embed segmenter: model check failed ({}) — using heuristic fallback", available.error().Text());
    return fallback.Segment(ctx, phrases, totalDurationMs);
  }
  // A reachable server that lacks the model is logged with the pull command to run, then handled
  // like the other failures.
  if (!*available) {
    log::Printf("embed segmenter: model {} not found in Ollama — run: ollama pull {} — using heuristic fallback",
                Quote(model), model);
    return fallback.Segment(ctx, phrases, totalDurationMs);
  }
  std::vector<std::string> texts;
  texts.reserve(phrases.size());
  for (const auto& p : phrases) texts.push_back(p.Text);
  // Scoring assumes vectors[j] belongs to phrases[j].
  auto vectors = client.EmbedBatch(ctx, texts);
  if (!vectors) {
    log::Printf("embed segmenter: embed failed ({}) — using heuristic fallback", vectors.error().Text());
    return fallback.Segment(ctx, phrases, totalDurationMs);
  }
  log::Printf("embed segmenter: got {} embeddings (dim={})", vectors->size(),
              vectors->empty() ? 0 : vectors->front().size());

  const auto scores = boundaryScores(phrases, *vectors);
  const auto boundaries = selectBoundaries(scores, phrases);
  // Merging runs before splitting, so groups that merging made too long are split again; a split
  // may still leave pieces shorter than MinCutMs when no gap gives both sides the minimum.
  auto groups = splitLong(phrases, mergeShort(phrases, GroupAtBoundaries(phrases.size(), boundaries)), scores);
  std::vector<ShortCandidate> out;
  out.reserve(groups.size());
  for (const Group& g : groups) {
    if (g.size() > 0) out.push_back(candidateFromGroup(phrases, g));
  }
  // Reached only if every group was empty.
  if (out.empty()) return Fail("embed segmenter: no segments produced");
  return out;
}

}  // namespace brisklet::segmenter
