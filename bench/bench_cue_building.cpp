// Cue building for the cuts of a 3-hour transcript: about 30 000 words, 100 ranges of 20-90 s,
// each with removals, built the way the editor and the render jobs build them.
#include <random>

#include <benchmark/benchmark.h>

#include "infrastructure/ffmpeg/subtitle/cue_builder.h"

namespace {

using namespace brisklet;

// Removal values are drawn below the range length, so they are offsets into the range, while start
// and end are absolute milliseconds.
struct Range {
  int64_t start, end;
  std::vector<subtitle::RemovalInterval> removals;
};

// Fixed seed 7 gives the same transcript on every run. Each step averages about 210 ms of word,
// 125 ms of gap and a 900 ms pause one time in 31 (about 29 ms), so about 364 ms per word: 10 800
// 000 / 364 gives roughly 29 700 words.
entity::TranscriptionHistoryRecord threeHourRecord() {
  std::mt19937 rng(7);
  std::uniform_int_distribution<int> len(2, 10), dur(120, 300), gap(0, 250), pause(0, 30);
  entity::TranscriptionHistoryRecord rec;
  rec.AudioStartOffsetMs = 0;
  int64_t t = 0;
  const int64_t threeHours = 3LL * 3600 * 1000;
  while (t < threeHours) {
    std::string w(static_cast<size_t>(len(rng)), 'a');
    w[0] = 'A' + static_cast<char>(rng() % 26);
    int64_t d = dur(rng);
    rec.Words.push_back({w, t, t + d});
    t += d + gap(rng) + (pause(rng) == 0 ? 900 : 0);
  }
  return rec;
}

std::vector<Range> hundredRanges() {
  std::mt19937 rng(11);
  // Starts stop 90 s before three hours, so even a 90 s range ends inside the transcript.
  std::uniform_int_distribution<int64_t> start(0, 3LL * 3600 * 1000 - 90000), length(20000, 90000);
  std::vector<Range> ranges;
  for (int i = 0; i < 100; ++i) {
    int64_t s = start(rng), l = length(rng);
    Range r{s, s + l, {}};
    for (int k = 0; k < 3; ++k) {
      // A removal starts at most at l - 2001 and lasts 300 to 1799 ms, so it ends by l - 202 and
      // stays inside the range.
      int64_t rs = static_cast<int64_t>(rng() % static_cast<uint64_t>(l - 2000));
      r.removals.push_back({rs, rs + 300 + static_cast<int64_t>(rng() % 1500)});
    }
    ranges.push_back(std::move(r));
  }
  return ranges;
}

void BM_CuesFor100RangesOf3HourTranscript(benchmark::State& state) {
  const auto rec = threeHourRecord();
  const auto ranges = hundredRanges();
  const ffmpeg::SubtitleStyle style = ffmpeg::baseSubtitleStyle;
  size_t cues = 0;
  for (auto _ : state) {
    // Reset on each iteration, so the counter reports the cues of one pass over the 100 ranges,
    // not a total across iterations.
    cues = 0;
    for (const Range& r : ranges) {
      auto built = subtitle::buildCuesForRange(rec, r.start, r.end, r.removals, 0, style);
      cues += built->size();
      benchmark::DoNotOptimize(built);
    }
  }
  state.counters["words"] = static_cast<double>(rec.Words.size());
  state.counters["cues"] = static_cast<double>(cues);
}
BENCHMARK(BM_CuesFor100RangesOf3HourTranscript)->Unit(benchmark::kMillisecond);

void BM_NormalizeWords3Hours(benchmark::State& state) {
  const auto rec = threeHourRecord();
  for (auto _ : state) benchmark::DoNotOptimize(subtitle::NormalizeWords(rec.Words, 0));
}
BENCHMARK(BM_NormalizeWords3Hours)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
