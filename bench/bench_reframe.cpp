// Face analysis speed for focus proposals, on a generated 60 s 1080p talking-head video (a face
// photograph moving across a patterned background, a camera cut every 15 s):
//   (1) analysis wall time / range duration            (goal <= 0.10)
//   (2) analysis wall time / ffmpeg decoding the same samples alone, with nothing done to them
//       (goal <= 1.5: the face detection must hide behind the decoding)
// and, for a cheaper and a costlier detector setting, the same ratio (1) with the share of
// samples where the face was found, to show whether the default is the right trade.
// The machine may be shared: each side runs BRISKLET_BENCH_ROUNDS times (default 2), best kept.
//
// Usage: bench_reframe [work folder]   (default: a fresh temporary folder; the video is kept there)
#include <stdlib.h>
#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "base/process.h"
#include "infrastructure/reframe/analyser.h"
#include "infrastructure/reframe/frame_sampler.h"

namespace fs = std::filesystem;
using namespace brisklet;
using Clock = std::chrono::steady_clock;

namespace {

constexpr int64_t kRangeMs = 60000;

bool run(std::vector<std::string> argv) {
  ProcessOptions o;
  o.argv = std::move(argv);
  o.combine_output = true;
  auto r = RunProcess(Context::Background(), o);
  if (!r.status) fmt::print(stderr, "{}: {}\n", r.status.error().Text(), r.stdout_text);
  return r.status.has_value();
}

fs::path makeVideo(const fs::path& dir) {
  const fs::path out = dir / "talk_1080p.mp4";
  if (fs::exists(out)) return out;
  const std::string face = std::string(BRISKLET_SOURCE_DIR) + "/tests/reframe/data/face.jpg";
  // Shots of 15 s on alternating backgrounds; the face drifts across each shot and starts each
  // on the other side.
  const std::string graph =
      "[0:v]drawgrid=w=120:h=120:color=0x40506080,"
      "drawbox=x=0:y=0:w=iw:h=ih:color=0xa08060@0.6:t=fill:enable='lt(mod(t,30),15)',format=yuv420p[bg];"
      "[1:v]scale=300:375[f];"
      "[bg][f]overlay=x='if(lt(mod(t,30),15),200+600*mod(t,15)/15,1400-600*mod(t,15)/15)':y=300:eval=frame:"
      "shortest=1[v]";
  const bool ok = run({"ffmpeg",   "-nostdin", "-v",
                       "error",    "-y",       "-f",
                       "lavfi",    "-i",       "color=c=0x6a7f8c:s=1920x1080:r=30:d=60",
                       "-loop",    "1",        "-framerate",
                       "30",       "-t",       "60",
                       "-i",       face,       "-filter_complex",
                       graph,      "-map",     "[v]",
                       "-c:v",     "libx264",  "-preset",
                       "veryfast", "-g",       "60",
                       "-pix_fmt", "yuv420p",  out.string()});
  return ok ? out : fs::path();
}

// CPU seconds (user + system) of this process and its finished children so far.
double cpuSeconds() {
  double total = 0;
  for (int who : {RUSAGE_SELF, RUSAGE_CHILDREN}) {
    rusage u{};
    getrusage(who, &u);
    total += double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) + double(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
  }
  return total;
}

struct Timing {
  double wall = -1;  // best wall time, seconds
  double cpu = -1;   // CPU time of that round, seconds
};

template <typename F>
Timing best(int rounds, F&& f) {
  Timing out;
  for (int i = 0; i < rounds; ++i) {
    const auto t0 = Clock::now();
    const double c0 = cpuSeconds();
    if (!f()) return {};
    const double wall = std::chrono::duration<double>(Clock::now() - t0).count();
    if (out.wall < 0 || wall < out.wall) out = {wall, cpuSeconds() - c0};
  }
  return out;
}

struct Measured {
  Timing time;
  double facesShare = 0;  // samples with a face / samples
};

Measured analyse(const fs::path& video, const reframe::DetectorSettings& detector, int rounds) {
  Measured m;
  m.time = best(rounds, [&] {
    // A fresh cache each time: the samples are decoded and analysed again.
    reframe::Analyser analyser(fs::path(), std::make_shared<reframe::SampleCache>(), {detector, {}});
    auto key = reframe::KeyOf(video);
    auto samples = analyser.Samples(Context::Background(), *key, {1920, 1080}, 0, kRangeMs, {});
    if (!samples) {
      fmt::print(stderr, "analysis: {}\n", samples.error().Text());
      return false;
    }
    const auto withFace =
        std::count_if(samples->begin(), samples->end(), [](const auto& s) { return !s.faces.empty(); });
    m.facesShare = samples->empty() ? 0 : double(withFace) / double(samples->size());
    return true;
  });
  return m;
}

}  // namespace

int main(int argc, char** argv) {
  fs::path dir = argc > 1 ? fs::path(argv[1]) : fs::path();
  if (dir.empty()) {
    std::string tmpl = (fs::temp_directory_path() / "brisklet-bench-reframe-XXXXXX").string();
    dir = ::mkdtemp(tmpl.data());
  }
  fs::create_directories(dir);
  const int rounds = std::max(1, std::atoi(getenv("BRISKLET_BENCH_ROUNDS") ? getenv("BRISKLET_BENCH_ROUNDS") : "2"));
  const fs::path video = makeVideo(dir);
  if (video.empty()) return 1;

  const Timing decode = best(rounds, [&] {
    auto st =
        reframe::DecodeSamples(Context::Background(), "ffmpeg", video.string(), {1920, 1080}, 0, reframe::kSampleStepMs,
                               int(kRangeMs / reframe::kSampleStepMs), [](int, const cv::Mat&) {});
    return st.has_value();
  });
  const Measured standard = analyse(video, {}, rounds);
  if (decode.wall <= 0 || standard.time.wall <= 0) return 1;
  const double rangeSeconds = kRangeMs / 1000.0;
  fmt::print(
      "reframe: 60 s 1080p range, {} samples (CPU seconds in brackets: a shared machine slows the wall\n"
      "  times, the CPU times much less)\n",
      kRangeMs / reframe::kSampleStepMs);
  fmt::print("  (1) analysis / range duration     {:.3f}  ({:.2f} s / {:.0f} s; CPU {:.2f} s; goal <= 0.10)\n",
             standard.time.wall / rangeSeconds, standard.time.wall, rangeSeconds, standard.time.cpu);
  fmt::print(
      "  (2) analysis / decoding alone     {:.3f}  ({:.2f} s / {:.2f} s; CPU {:.2f} s / {:.2f} s; goal <= 1.5)\n",
      standard.time.wall / decode.wall, standard.time.wall, decode.wall, standard.time.cpu, decode.cpu);
  fmt::print("  face found in {:.0f} % of the samples (default detector)\n", standard.facesShare * 100);

  struct Variant {
    const char* name;
    reframe::DetectorSettings settings;
  };
  reframe::DetectorSettings cheaper;
  cheaper.detectWidth = 320;
  cheaper.scaleFactor = 1.25;
  reframe::DetectorSettings costlier;
  costlier.detectWidth = 640;
  costlier.scaleFactor = 1.1;
  for (const Variant& v : {Variant{"cheaper (320 px, scale step 1.25)", cheaper},
                           Variant{"costlier (640 px, scale step 1.1)", costlier}}) {
    const Measured m = analyse(video, v.settings, rounds);
    fmt::print("  {}: analysis / range {:.3f} (CPU {:.2f} s), face found in {:.0f} % of the samples\n", v.name,
               m.time.wall / rangeSeconds, m.time.cpu, m.facesShare * 100);
  }
  return 0;
}
