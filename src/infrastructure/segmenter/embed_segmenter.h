#pragma once
// Offline cut suggestion from sentence embeddings of a local Ollama server: a boundary goes where
// the meaning before a gap differs most from the meaning after it, combined with pause length and
// punctuation. Whenever the server, the model or the embeddings are missing it logs why and answers
// with the heuristic segmenter instead.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "infrastructure/segmenter/heuristic.h"
#include "infrastructure/segmenter/ollama_client.h"

namespace brisklet::segmenter {

struct EmbedSegmenter {
  OllamaClient client;
  std::string model;
  Segmenter fallback;
  int WindowSize = 4;
  int64_t MinCutMs = 20000;
  int64_t MaxCutMs = 90000;

  // The duration is only passed on to the fallback.
  Result<std::vector<ShortCandidate>> Segment(const ContextPtr& ctx, std::span<const Phrase> phrases,
                                              int64_t totalDurationMs) const;

  std::vector<double> boundaryScores(std::span<const Phrase> phrases, const std::vector<Embedding>& vectors) const;
  double embedScore(const std::vector<Embedding>& vectors, size_t j) const;
  std::vector<bool> selectBoundaries(const std::vector<double>& scores, std::span<const Phrase> phrases) const;
  std::vector<Group> mergeShort(std::span<const Phrase> phrases, std::vector<Group> groups) const;
  std::vector<Group> splitLong(std::span<const Phrase> phrases, std::vector<Group> groups,
                               const std::vector<double>& scores) const;
};

// A blank model becomes "nomic-embed-text" (a non-blank one is kept as given).
EmbedSegmenter NewEmbedSegmenter(std::string_view programPath, std::string_view model, Segmenter fallback,
                                 std::string_view baseURL = kDefaultOllamaBaseURL);

// Mean of vectors [from, to) of the first vector's length; nullopt when none qualifies.
std::optional<std::vector<double>> meanEmbedding(const std::vector<Embedding>& vectors, size_t from, size_t to);
// 0 when the lengths differ, are 0, or either vector has zero length.
double cosineSimilarity(const std::vector<double>& a, const std::vector<double>& b);

}  // namespace brisklet::segmenter
