// Cut suggestion on a transcript the size of a 3-hour-plus talk: 50 000 phrases.
#include <benchmark/benchmark.h>

#include <random>
#include <string>
#include <vector>

#include "infrastructure/openai/prompts.h"
#include "infrastructure/segmenter/heuristic.h"

namespace {

using brisklet::entity::Phrase;

// Phrases of 4 to 12 words drawn from a mixed Portuguese/English vocabulary, with short pauses,
// some sentence ends and now and then a long silence.
const std::vector<Phrase>& Transcript() {
  // The transcript is built once, on the first call, and kept in a function-local static, so both
  // benchmarks read the same 50 000 phrases and building them happens before any timed loop.
  static const std::vector<Phrase> phrases = [] {
    const std::vector<std::string> vocab = {
        "receita", "forno",   "massa",   "açúcar",  "manteiga", "recipe", "oven",   "dough", "market",  "growth",
        "startup", "produto", "cliente", "venda",   "strategy", "goal",   "team",   "coach", "treino",  "jogo",
        "você",    "the",     "and",     "que",     "muito",    "então",  "really", "think", "dados",   "modelo",
        "ação",    "visão",   "futuro",  "history", "question", "answer", "story",  "ideia", "projeto", "design",
    };
    // A fixed seed makes the transcript the same on every run, so timings from different runs can
    // be compared.
    std::mt19937 rng(42);
    // The bounds are inclusive: 4 to 12 words per phrase, any vocabulary index, a pause of 0 to
    // 900 ms, and dice values 0 to 99 used as percentages.
    std::uniform_int_distribution<int> words(4, 12), pick(0, static_cast<int>(vocab.size()) - 1), pause(0, 900),
        dice(0, 99);
    std::vector<Phrase> out;
    out.reserve(50000);
    int64_t t = 0;
    for (int i = 0; i < 50000; ++i) {
      std::string text;
      int n = words(rng);
      for (int w = 0; w < n; ++w) {
        if (w) text += ' ';
        text += vocab[pick(rng)];
      }
      // About 30 in 100 phrases get a closing period.
      if (dice(rng) < 30) text += '.';
      // Each word takes 250 ms, so a 4-word phrase spans 1 000 ms and a 12-word phrase 3 000 ms.
      int64_t length = 250 * n;
      out.push_back({text, t, t + length});
      // A separate dice roll adds a 3 500 ms silence in about 2 of 100 gaps; for example, a length
      // of 2 000 ms with a pause of 400 ms and no silence starts the next phrase at t + 2 400.
      t += length + pause(rng) + (dice(rng) < 2 ? 3500 : 0);
    }
    return out;
  }();
  return phrases;
}

void BM_HeuristicSegment(benchmark::State& state) {
  const auto& phrases = Transcript();
  const auto seg = brisklet::segmenter::NewSegmenter();
  const auto ctx = brisklet::Context::Background();
  for (auto _ : state) {
    auto cuts = seg.Segment(ctx, phrases, 0);
    benchmark::DoNotOptimize(cuts);
  }
  // Items are counted as phrases, so the report shows phrases handled per second.
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(phrases.size()));
}
BENCHMARK(BM_HeuristicSegment)->Unit(benchmark::kMillisecond);

void BM_PartitionPhrases(benchmark::State& state) {
  const auto& phrases = Transcript();
  for (auto _ : state) {
    // The same transcript is split under the byte budget kTranscriptBudgetBytes on every
    // iteration.
    auto chunks = brisklet::openai::partitionPhrases(phrases, brisklet::openai::kTranscriptBudgetBytes);
    benchmark::DoNotOptimize(chunks);
  }
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(phrases.size()));
}
BENCHMARK(BM_PartitionPhrases)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
