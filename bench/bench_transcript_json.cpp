// Transcript JSON for a 3-hour video (about 29 000 words in 2 700 recognised segments): writing
// and reading a history record, reading it through the store (first read, then unchanged), and
// decoding the recogniser's full result with its tokens.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <filesystem>

#include <nlohmann/json.hpp>

#include "infrastructure/transcriptionhistory/store.h"
#include "infrastructure/whisper/transcriber.h"

using namespace brisklet;

namespace {

constexpr int kSegments = 2700;
constexpr int kWordsPerSegment = 11;

// The words follow the edit bench's layout; positions 0, 5 and 10 carry a trailing comma, so
// punctuation goes through encoding.
entity::TranscriptionHistoryRecord longRecord() {
  entity::TranscriptionHistoryRecord r;
  r.ID = "bench";
  r.CreatedAt = entity::Timestamp::NowUTC();
  int64_t t = 0;
  for (int s = 0; s < kSegments; ++s) {
    std::string phrase;
    int64_t start = t;
    for (int w = 0; w < kWordsPerSegment; ++w, t += 360) {
      std::string word = "word" + std::to_string(w) + (w % 5 == 0 ? "," : "");
      r.Words.push_back({word, t, t + 300});
      phrase += (w ? " " : "") + word;
    }
    r.Phrases.push_back({phrase, start, t});
    r.FullText += (s ? " " : "") + phrase;
  }
  // After the loop, t is 2 700 × 11 × 360 = 10 692 000 ms, just under three hours.
  r.DurationMs = t;
  return r;
}

// Each segment's tokens open with a "[_BEG_]" marker at the segment start, then split every word
// into " wo" and "rd" of 150 ms each, giving 23 tokens per segment and 62 100 tokens in all.
std::string longWhisperJSON() {
  nlohmann::json segs = nlohmann::json::array();
  int64_t t = 0;
  for (int s = 0; s < kSegments; ++s) {
    nlohmann::json toks =
        nlohmann::json::array({{{"text", "[_BEG_]"}, {"offsets", {{"from", t}, {"to", t}}}, {"p", 0.9}}});
    std::string text;
    int64_t start = t;
    for (int w = 0; w < kWordsPerSegment; ++w, t += 360) {
      toks.push_back({{"text", " wo"}, {"offsets", {{"from", t}, {"to", t + 150}}}, {"p", 0.8}});
      toks.push_back({{"text", "rd"}, {"offsets", {{"from", t + 150}, {"to", t + 300}}}, {"p", 0.7}});
      text += " word";
    }
    segs.push_back({{"offsets", {{"from", start}, {"to", t}}}, {"text", text}, {"tokens", toks}});
  }
  // The document is built and dumped to text once, before the timed loop.
  return nlohmann::json{{"result", {{"language", "en"}}}, {"transcription", segs}}.dump();
}

void BM_EncodeHistoryRecord(benchmark::State& state) {
  auto rec = longRecord();
  for (auto _ : state) benchmark::DoNotOptimize(transcriptionhistory::EncodeRecord(rec));
}
BENCHMARK(BM_EncodeHistoryRecord)->Unit(benchmark::kMillisecond);

void BM_DecodeHistoryRecord(benchmark::State& state) {
  // The record is encoded once, outside the loop, so only decoding is timed.
  std::string text = transcriptionhistory::EncodeRecord(longRecord());
  for (auto _ : state) benchmark::DoNotOptimize(transcriptionhistory::DecodeRecord(text));
}
BENCHMARK(BM_DecodeHistoryRecord)->Unit(benchmark::kMillisecond);

// A history folder under the system temp folder, removed with the benchmark.
class TempHistory : public storedir::DirProvider {
 public:
  // The process id in the folder name keeps two bench processes that run at the same time apart.
  TempHistory()
      : root_(std::filesystem::temp_directory_path() / ("brisklet-bench-history-" + std::to_string(::getpid()))) {}
  // The folder is removed when the last shared owner lets go of the provider.
  ~TempHistory() override { std::filesystem::remove_all(root_); }
  // The subfolder is created on every request, so the store can write to it before it exists; this
  // create_directories overload throws on failure.
  Result<std::filesystem::path> Subdir(const std::string& name) const override {
    std::filesystem::create_directories(root_ / name);
    return root_ / name;
  }

 private:
  std::filesystem::path root_;
};

// state.range(0): 0 rewrites the file before each read (every read decodes), 1 leaves it unchanged.
void BM_StoreGetLongRecord(benchmark::State& state) {
  auto dirs = std::make_shared<TempHistory>();
  transcriptionhistory::Store store(dirs);
  auto rec = longRecord();
  if (!store.Save(Context::Background(), &rec)) state.SkipWithError("save failed");
  for (auto _ : state) {
    // With 0, the record is rewritten while timing is paused, so each timed Get reads a file that
    // changed; with 1, the file stays as the first save left it.
    if (state.range(0) == 0) {
      state.PauseTiming();
      (void)store.Save(Context::Background(), &rec);
      state.ResumeTiming();
    }
    benchmark::DoNotOptimize(store.Get(Context::Background(), rec.ID));
  }
}
// The two arguments give two runs, reported as unchanged:0 and unchanged:1.
BENCHMARK(BM_StoreGetLongRecord)->ArgName("unchanged")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void BM_ParseWhisperResult(benchmark::State& state) {
  std::string text = longWhisperJSON();
  for (auto _ : state) {
    // Both the parsing and the post-processing of its phrases fall inside the timed loop.
    auto res = whisper::parseResultJSON(text);
    benchmark::DoNotOptimize(whisper::PostProcess(res->Phrases));
  }
}
BENCHMARK(BM_ParseWhisperResult)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
