// Transcript corrections on a 3-hour video (about 29 000 words in 2 700 phrases): a replace-all
// that touches every phrase, a single word corrected, and the glossary pass after a transcription.
#include <benchmark/benchmark.h>

#include "app/transcription/transcriptedit/glossary.h"
#include "app/transcription/transcriptedit/transcript_edit.h"

using namespace brisklet;

namespace {

constexpr int kPhrases = 2700;
constexpr int kWordsPerPhrase = 11;

// Every word lasts 300 ms and starts 360 ms after the previous one, so a phrase spans 3 960 ms and
// the next phrase starts where the last one ended; 2 700 × 11 gives 29 700 words.
entity::TranscriptionHistoryRecord longRecord() {
  entity::TranscriptionHistoryRecord r;
  int64_t t = 0;
  for (int s = 0; s < kPhrases; ++s) {
    std::string phrase;
    int64_t start = t;
    for (int w = 0; w < kWordsPerPhrase; ++w, t += 360) {
      // Positions 3 and 4 of every phrase hold the split pair "brisk" "let,", which the
      // replace-all and the glossary entry have to find.
      std::string word = (w == 3 ? "brisk" : w == 4 ? "let," : "word" + std::to_string(w));
      r.Words.push_back({word, t, t + 300});
      phrase += (w ? " " : "") + word;
    }
    r.Phrases.push_back({phrase, start, t});
    r.FullText += (s ? " " : "") + phrase;
  }
  return r;
}

void BM_ReplaceAllAcrossEveryPhrase(benchmark::State& state) {
  auto rec = longRecord();
  std::vector<transcriptedit::WordEdit> edits;
  // Each edit spans word indexes from s·11+3 up to s·11+5, half-open like the single-word edit
  // below, so it covers the pair; phrase 0 gives 3 to 5, phrase 1 gives 14 to 16.
  for (int s = 0; s < kPhrases; ++s) edits.push_back({s * kWordsPerPhrase + 3, s * kWordsPerPhrase + 5, "Brisklet,"});
  for (auto _ : state) benchmark::DoNotOptimize(transcriptedit::ApplyWordEdits(rec, edits));
}
BENCHMARK(BM_ReplaceAllAcrossEveryPhrase)->Unit(benchmark::kMillisecond);

void BM_OneWordCorrected(benchmark::State& state) {
  auto rec = longRecord();
  // Word 15 000 is phrase 1 363 (since 1 363 × 11 = 14 993), position 7, which is "word7".
  for (auto _ : state) benchmark::DoNotOptimize(transcriptedit::ApplyWordEdits(rec, {{15000, 15001, "corrected"}}));
}
BENCHMARK(BM_OneWordCorrected)->Unit(benchmark::kMillisecond);

void BM_GlossaryEditsOfFiftyEntries(benchmark::State& state) {
  auto rec = longRecord();
  std::vector<std::string> glossary = {"Brisklet"};
  // These 49 terms, Term0 to Term48, make fifty entries together with "Brisklet"; none of them
  // appears among the record's words.
  for (int i = 0; i < 49; ++i) glossary.push_back("Term" + std::to_string(i));
  for (auto _ : state) benchmark::DoNotOptimize(transcriptedit::GlossaryEdits(rec.Words, glossary));
}
BENCHMARK(BM_GlossaryEditsOfFiftyEntries)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
