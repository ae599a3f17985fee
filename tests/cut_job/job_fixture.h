#pragma once
// A private world for render-job tests: generated media (a two-minute "talking" video made of a
// test pattern and espeak-ng speech, a watermark, an image, a short clip with sound, a music
// track), a configuration file, a workspace with the stores, an App whose bound methods run
// in-process through a method table, and a collector of the events it emits.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "app/core/app.h"
#include "app/render/methods.h"
#include "base/process.h"
#include "infrastructure/cutdraft/store.h"
#include "infrastructure/cuthistory/store.h"
#include "infrastructure/transcriptionhistory/store.h"
#include "infrastructure/userdata/workspace.h"
#include "net/bridge.h"
#include "txsupport/test_media.h"

namespace jobtest {

namespace fs = std::filesystem;
using brisklet::bridge::json;
using brisklet::bridge::ojson;

inline brisklet::ProcessResult Run(std::vector<std::string> argv) {
  brisklet::ProcessOptions opts;
  opts.argv = std::move(argv);
  opts.combine_output = true;
  return brisklet::RunProcess(brisklet::Context::Background(), opts);
}

inline void MustRun(std::vector<std::string> argv) {
  auto r = Run(argv);
  ASSERT_TRUE(r.status) << argv[0] << ": " << r.stdout_text;
}

// The words spoken, again and again, in the generated video.
inline const std::vector<std::string>& SpokenWords() {
  static const std::vector<std::string> words = {"Welcome",  "back",  "today", "we",  "talk", "about", "short",
                                                 "vertical", "clips", "and",   "why", "they", "work"};
  return words;
}

// Generated media, made once per test binary in a shared folder.
struct Media {
  fs::path dir, video, watermark, image, overlayClip, music;
};

inline const Media& SharedMedia() {
  static Media m = [] {
    Media media;
    std::string tmpl = (fs::temp_directory_path() / "brisklet-jobmedia-XXXXXX").string();
    media.dir = ::mkdtemp(tmpl.data());
    fs::path speech = media.dir / "speech.wav";
    std::string text;
    for (const auto& w : SpokenWords()) text += w + " ";
    MustRun({"espeak-ng", "-s", "140", "-w", speech.string(), text + ". " + text});
    media.video = media.dir / "talk.mp4";
    MustRun({"ffmpeg",        "-hide_banner", "-loglevel",
             "error",         "-y",           "-f",
             "lavfi",         "-i",           "testsrc=size=640x360:rate=10:duration=120",
             "-stream_loop",  "-1",           "-i",
             speech.string(), "-t",           "120",
             "-map",          "0:v",          "-map",
             "1:a",           "-c:v",         "libx264",
             "-preset",       "ultrafast",    "-pix_fmt",
             "yuv420p",       "-c:a",         "aac",
             "-ar",           "44100",        media.video.string()});
    media.watermark = media.dir / "watermark.png";
    MustRun({"ffmpeg", "-hide_banner", "-loglevel", "error", "-y", "-f", "lavfi", "-i", "color=c=red:size=300x120",
             "-frames:v", "1", media.watermark.string()});
    media.image = media.dir / "overlay.png";
    MustRun({"ffmpeg", "-hide_banner", "-loglevel", "error", "-y", "-f", "lavfi", "-i", "color=c=blue:size=200x200",
             "-frames:v", "1", media.image.string()});
    media.overlayClip = media.dir / "overlay_clip.mp4";
    MustRun(brisklet::testmedia::LavfiClipArgs("color=c=green:size=320x240:rate=10:duration=4",
                                               "sine=frequency=880:duration=4", media.overlayClip.string()));
    media.music = media.dir / "music.wav";
    MustRun({"ffmpeg", "-hide_banner", "-loglevel", "error", "-y", "-f", "lavfi", "-i", "sine=frequency=330:duration=5",
             media.music.string()});
    return media;
  }();
  return m;
}

// Events in arrival order with a wait for a name.
class EventLog {
 public:
  void Add(const std::string& name, const ojson& data) {
    std::lock_guard lock(mu_);
    events_.emplace_back(name, data);
    cv_.notify_all();
  }
  // The first event of that name, waiting up to timeout.
  std::optional<ojson> WaitFor(const std::string& name, std::chrono::seconds timeout) {
    std::unique_lock lock(mu_);
    std::optional<ojson> found;
    cv_.wait_for(lock, timeout, [&] {
      for (const auto& [n, d] : events_) {
        if (n == name) {
          found = d;
          return true;
        }
      }
      return false;
    });
    return found;
  }
  std::vector<ojson> All(const std::string& name) {
    std::lock_guard lock(mu_);
    std::vector<ojson> out;
    for (const auto& [n, d] : events_) {
      if (n == name) out.push_back(d);
    }
    return out;
  }

 private:
  std::mutex mu_;
  std::condition_variable cv_;
  std::vector<std::pair<std::string, ojson>> events_;
};

class JobFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    media = &SharedMedia();
    std::string tmpl = (fs::temp_directory_path() / "brisklet-job-XXXXXX").string();
    root = ::mkdtemp(tmpl.data());
    outDir = root / "out";
    cfgPath = root / "config.json";
    WriteConfig(json::object());
    brisklet::app::Services services;
    services.appConfigPath = cfgPath;
    services.ws = std::make_shared<brisklet::userdata::Workspace>(root / "data", "local");
    services.loadConfig = [p = cfgPath] { return brisklet::config::LoadFromFile(p); };
    services.events = std::make_shared<brisklet::bridge::EventHub>();
    services.history = std::make_shared<brisklet::transcriptionhistory::Store>(services.ws);
    services.cutHistory = std::make_shared<brisklet::cuthistory::Store>(services.ws);
    services.cutDrafts = std::make_shared<brisklet::cutdraft::Store>(services.ws);
    services.events->Subscribe([this](const std::string& n, const ojson& d) { events.Add(n, d); });
    app = std::make_unique<brisklet::app::App>(std::move(services));
    brisklet::app::RegisterCutJobMethods(*app, table);
    brisklet::app::RegisterDraftMethods(*app, table);
    brisklet::app::RegisterDashboardMethods(*app, table);
    app->Startup();
  }
  void TearDown() override {
    WaitForNoJobs();
    std::error_code ec;
    fs::remove_all(root, ec);
  }

  // The configuration: output folder under the test root plus the given members.
  void WriteConfig(json extra) {
    extra["output_path"] = outDir.string();
    std::ofstream(cfgPath) << extra.dump(2);
  }

  // A stored transcription of the generated video: its words every 450 ms with real timing.
  std::string StoreTranscript() {
    brisklet::entity::TranscriptionHistoryRecord rec;
    rec.SourceFilePath = media->video.string();
    rec.Language = "en";
    rec.DetectedLanguage = "en";
    rec.DurationMs = 120000;
    rec.AudioStartOffsetMs = 0;
    rec.WatermarkImagePath = media->watermark.string();
    rec.WatermarkPosition = "top_left";
    const auto& words = SpokenWords();
    for (int64_t t = 0, i = 0; t + 400 <= 120000; t += 450, ++i) {
      const std::string& w = words[static_cast<size_t>(i) % words.size()];
      rec.Words.push_back({w, t, t + 400});
      rec.FullText += (rec.FullText.empty() ? "" : " ") + w;
    }
    EXPECT_TRUE(app->services().history->Save(brisklet::Context::Background(), &rec));
    return rec.ID;
  }

  brisklet::Result<ojson> Call(const std::string& name, json args) { return (*table.Find(name))(args); }

  // Jobs finish their bookkeeping after their last event; wait for that.
  void WaitForNoJobs() { app->jobs().WaitAll(); }

  // Every file under dir whose name starts with one of the prefixes.
  static std::vector<std::string> FilesStartingWith(const fs::path& dir, const std::vector<std::string>& prefixes) {
    std::vector<std::string> found;
    if (!fs::exists(dir)) return found;
    for (const auto& e : fs::recursive_directory_iterator(dir)) {
      std::string n = e.path().filename().string();
      for (const auto& p : prefixes) {
        if (n.starts_with(p)) found.push_back(e.path().string());
      }
    }
    return found;
  }

  const Media* media = nullptr;
  fs::path root, outDir, cfgPath;
  std::unique_ptr<brisklet::app::App> app;
  brisklet::bridge::MethodTable table;
  EventLog events;
};

// ffprobe facts about a rendered clip.
struct ClipFacts {
  int width = 0, height = 0;
  double duration = 0;
  bool hasAudio = false;
};

inline ClipFacts Probe(const fs::path& clip) {
  ClipFacts f;
  auto r = Run({"ffprobe", "-v", "error", "-show_entries", "stream=codec_type,width,height:format=duration", "-of",
                "json", clip.string()});
  if (!r.status) return f;
  json j = json::parse(r.stdout_text, nullptr, false);
  if (j.is_discarded()) return f;
  for (const auto& s : j["streams"]) {
    if (s["codec_type"] == "video") {
      f.width = s.value("width", 0);
      f.height = s.value("height", 0);
    }
    if (s["codec_type"] == "audio") f.hasAudio = true;
  }
  f.duration = std::stod(j["format"].value("duration", "0"));
  return f;
}

// The average colour (r, g, b) of a w x h box at (x, y) of the frame at sec.
inline std::array<int, 3> BoxColour(const fs::path& clip, double sec, int x, int y, int w, int h) {
  char filter[128];
  std::snprintf(filter, sizeof filter, "crop=%d:%d:%d:%d,scale=1:1:flags=area", w, h, x, y);
  fs::path raw = fs::path(clip).concat(".px.rgb");
  auto r = Run({"ffmpeg", "-hide_banner", "-loglevel", "error", "-y", "-ss", std::to_string(sec), "-i", clip.string(),
                "-frames:v", "1", "-vf", filter, "-f", "rawvideo", "-pix_fmt", "rgb24", raw.string()});
  std::array<int, 3> rgb{-1, -1, -1};
  if (!r.status) return rgb;
  std::ifstream in(raw, std::ios::binary);
  unsigned char px[3] = {0, 0, 0};
  in.read(reinterpret_cast<char*>(px), 3);
  fs::remove(raw);
  return {px[0], px[1], px[2]};
}

}  // namespace jobtest
