// Cost of recognising a long recording in windows: transcribes one generated recording of
// BRISKLET_BENCH_MINUTES minutes (default 180) once as a single run over the whole file and once
// in windows of about ten minutes, and prints both wall times and their ratio (goal: at most 1.05).
// The recogniser is the whisper-cli named by BRISKLET_BENCH_WHISPER_CLI with the model in
// BRISKLET_BENCH_WHISPER_MODEL when both are set, else the stand-in built beside this program,
// which "hears" the generated tone bursts. The two runs alternate for BRISKLET_BENCH_ROUNDS rounds
// (default 1) and each keeps its best time, as the machine may be shared. CPU time (this process
// and the recognisers it waited for) is printed beside the wall time: it barely moves when other
// work shares the machine.
#include <stdlib.h>
#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>

#include <nlohmann/json.hpp>

#include "app/transcription/recognition/speech_recognition.h"
#include "app/transcription/transcribe/transcribe_usecase.h"
#include "txsupport/tx_support.h"

using namespace brisklet;
namespace fs = std::filesystem;

namespace {

int envInt(const char* name, int fallback) {
  const char* v = std::getenv(name);
  return v && *v ? std::atoi(v) : fallback;
}

struct Timing {
  double wall = 1e18, cpu = 1e18;
  size_t words = 0;
};

// User and system time of this process plus every child it has waited for.
double cpuSeconds() {
  double total = 0;
  for (int who : {RUSAGE_SELF, RUSAGE_CHILDREN}) {
    rusage u{};
    getrusage(who, &u);
    total += static_cast<double>(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
             static_cast<double>(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
  }
  return total;
}

// Runs one transcription and keeps the better wall and CPU time in `best`.
void timeOnce(const transcription::TranscribeUseCase& uc, const std::string& wav, Timing& best) {
  const double cpu0 = cpuSeconds();
  const auto start = std::chrono::steady_clock::now();
  auto res = uc.Execute(Context::Background(), {wav, "en", ""}, nullptr, nullptr);
  const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  if (!res) {
    std::fprintf(stderr, "transcription failed: %s\n", res.error().what());
    std::exit(1);
  }
  best.wall = std::min(best.wall, wall);
  best.cpu = std::min(best.cpu, cpuSeconds() - cpu0);
  best.words = res->Words.size();
}

}  // namespace

int main() {
  const int minutes = envInt("BRISKLET_BENCH_MINUTES", 180);
  const int rounds = std::max(1, envInt("BRISKLET_BENCH_ROUNDS", 1));
  txtest::TempDir tmp;
  fs::create_directories(tmp / "temp");
  const char* cli = std::getenv("BRISKLET_BENCH_WHISPER_CLI");
  const char* model = std::getenv("BRISKLET_BENCH_WHISPER_MODEL");
  const bool real = cli && *cli && model && *model;
  std::string modelPath = real ? model : (tmp / "model.bin").string();
  if (!real) {
    txtest::writeFile(tmp / "model.bin", "model");
    txtest::writeFile(tmp / "script.json", nlohmann::json{{"listen", true}}.dump());
    setenv("FAKE_WHISPER_SCRIPT", (tmp / "script.json").c_str(), 1);
  }
  txtest::writeFile(tmp / "config.json",
                    nlohmann::json{{"whisper_cli_path", real ? std::string(cli) : txtest::fakeWhisper()},
                                   {"whisper_model_path", modelPath}}
                        .dump());
  const std::string wav = (tmp / "talk.wav").string();
  txtest::writeSpokenWav(wav, int64_t{minutes} * 60'000);

  auto useCase = [&](transcription::WindowPlanOptions windows) {
    auto speech = std::make_shared<recognition::WhisperTranscriber>(tmp / "config.json", [&] { return tmp / "temp"; });
    return transcription::TranscribeUseCase(
        speech, nullptr, nullptr, nullptr, [&] { return tmp / "temp"; }, windows);
  };
  const auto single = useCase({int64_t{1} << 50, 2'000});
  const auto windowed = useCase({});

  Timing one, windows;
  for (int r = 0; r < rounds; ++r) {
    timeOnce(single, wav, one);
    timeOnce(windowed, wav, windows);
  }
  std::printf("recogniser: %s\n", real ? cli : "whisper-cli stand-in (listen mode)");
  std::printf("recording: %d min generated speech-like audio, best of %d rounds\n", minutes, rounds);
  std::printf("one run:    %.2f s wall, %.2f s cpu (%zu words)\n", one.wall, one.cpu, one.words);
  std::printf("in windows: %.2f s wall, %.2f s cpu (%zu words)\n", windows.wall, windows.cpu, windows.words);
  std::printf("windows / one run: %.3f wall, %.3f cpu (goal <= 1.05)\n", windows.wall / one.wall,
              windows.cpu / one.cpu);
  return 0;
}
