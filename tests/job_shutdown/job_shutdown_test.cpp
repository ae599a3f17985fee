// Every kind of background job, with the App destroyed while the job is in the middle of its
// work. Destroying the App must cancel the job and wait for its thread: the job's final event has
// been sent by the time the destructor returns, and nothing is sent after it. This binary is built
// with AddressSanitizer, so a job that touched the App after it was gone fails here.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "app/core/app.h"
#include "app/render/cut_jobs.h"
#include "app/system/generators/short_generators.h"
#include "app/system/methods.h"
#include "app/transcription/methods.h"
#include "app/transcription/transcribe/transcribe_usecase.h"
#include "app/transcription/transcription_jobs.h"
#include "base/process.h"
#include "fakes/model_file_stand_in.h"
#include "fakes/ollama_stand_in.h"
#include "infrastructure/ffmpeg/invocation/render_invocation.h"
#include "infrastructure/segmenter/heuristic.h"
#include "infrastructure/transcriptionhistory/store.h"
#include "infrastructure/userdata/workspace.h"

namespace {

using namespace brisklet;
using namespace brisklet::app;
using bridge::json;
using bridge::ojson;
namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Counts the calls that reached it and holds each one until its context ends.
class Gate {
 public:
  // The entry is counted and announced under the lock before blocking, so WaitEntered sees that a
  // job reached this point. The context's error is returned so the caller sees the cancellation as
  // a failure.
  Status Hold(const ContextPtr& ctx) {
    {
      std::lock_guard lock(mu_);
      ++entered_;
      cv_.notify_all();
    }
    ctx->Wait();
    return Fail(*ctx->Err());
  }
  // The 60 s bound turns a job that never arrives into a test failure instead of a hang.
  bool WaitEntered() {
    std::unique_lock lock(mu_);
    return cv_.wait_for(lock, 60s, [&] { return entered_ > 0; });
  }

 private:
  std::mutex mu_;
  std::condition_variable cv_;
  int entered_ = 0;
};

// Every render command blocks in the gate until its context is cancelled, then returns empty
// output with the failure.
class HeldRender : public ffmpeg::CommandExecutor {
 public:
  explicit HeldRender(Gate& gate) : gate_(gate) {}
  ffmpeg::CommandOutput Run(const ContextPtr& ctx, const std::string&, const std::vector<std::string>&) override {
    return {"", gate_.Hold(ctx)};
  }

 private:
  Gate& gate_;
};

// Audio conversion blocks in the gate in the same way, so a transcription stops there until it is
// cancelled.
class HeldConverter : public transcription::AudioConverter {
 public:
  explicit HeldConverter(Gate& gate) : gate_(gate) {}
  Status ConvertToWAV(const ContextPtr& ctx, const std::string&, const std::string&,
                      const transcription::ProgressFunc&) override {
    return gate_.Hold(ctx);
  }

 private:
  Gate& gate_;
};

// Conversion never succeeds in these tests, so transcription is never asked for.
class NoSpeech : public transcription::TranscriptionService {
 public:
  Result<entity::Transcription> Transcribe(const ContextPtr&, const std::string&, const std::string&,
                                           const transcription::ProgressFunc&,
                                           const transcription::SegmentFunc&) override {
    return Fail("not reached");
  }
};

class ZeroOffset : public transcription::AudioProbe {
 public:
  Result<int64_t> AudioStreamStartMs(const ContextPtr&, const std::string&) override { return int64_t{0}; }
};

// The events the App sent, in order.
class Events {
 public:
  // Names are appended under the lock and waiters are woken, so the order kept is the order in
  // which events were sent.
  void Record(const std::string& name) {
    std::lock_guard lock(mu_);
    names_.push_back(name);
    cv_.notify_all();
  }
  bool WaitFor(const std::string& name) {
    std::unique_lock lock(mu_);
    return cv_.wait_for(lock, 60s, [&] { return std::find(names_.begin(), names_.end(), name) != names_.end(); });
  }
  std::vector<std::string> Names() {
    std::lock_guard lock(mu_);
    return names_;
  }

 private:
  std::mutex mu_;
  std::condition_variable cv_;
  std::vector<std::string> names_;
};

// Builds a full App from a per-test temporary root and registers the methods the tests call.
// Render and conversion are wired to the shared gate, and every event name is recorded.
class JobShutdownTest : public ::testing::Test {
 protected:
  void SetUp() override {
    root = fs::temp_directory_path() / ("job-shutdown-" + std::to_string(::getpid()) + "-" +
                                        ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(root);
    fs::create_directories(root / "machine");
    services.appConfigPath = root / "machine" / "config.local.json";
    services.ws = std::make_shared<userdata::Workspace>(root / "data", "local");
    services.history = std::make_shared<transcriptionhistory::Store>(services.ws);
    cfg.OutputPath = (root / "cuts").string();
    cfg.WhisperModelsBaseURL = models.BaseURL();
    cfg.OllamaPath = "/nonexistent/ollama-program";
    services.loadConfig = [this]() -> Result<config::Config> { return cfg; };
    services.ollamaBaseURL = ollama.BaseURL();
    services.offlineShorts = std::make_shared<generators::OfflineShortGenerator>(
        services.loadConfig, segmenter::NewSegmenter(), ollama.BaseURL());
    services.renderExec = std::make_shared<HeldRender>(gate);
    // The lambda holds its own copy of the workspace pointer, so the temp-dir lookup stays valid
    // whatever else releases it.
    auto tempDir = [ws = services.ws] { return ws->TempDirOrEmpty(); };
    services.transcribe = std::make_shared<transcription::TranscribeUseCase>(
        std::make_shared<NoSpeech>(), std::make_shared<HeldConverter>(gate), services.history,
        std::make_shared<ZeroOffset>(), tempDir);
    services.events = std::make_shared<bridge::EventHub>();
    services.events->Subscribe([this](const std::string& name, const ojson&) { events.Record(name); });
    app = std::make_unique<App>(services);
    RegisterSuggestionMethods(*app, table);
    RegisterSpeechModelMethods(*app, table);
    // Startup runs only after the method tables are filled, the order the tests rely on.
    app->Startup();
  }
  void TearDown() override {
    // The App is destroyed before the files are removed, so no job thread is still using the root
    // when it disappears.
    app.reset();
    fs::remove_all(root);
  }

  Result<ojson> Call(const std::string& method, const json& args) { return (*table.Find(method))(args); }

  // Destroys the App and checks what the brief promises: the final event was sent before the
  // destructor returned, and nothing after it.
  void DestroyAppExpectingLast(const std::string& finalEvent) {
    // Destroying the App has to cancel and join the job, so its final event must already be
    // recorded when reset returns.
    app.reset();
    const auto atDestruction = events.Names();
    ASSERT_FALSE(atDestruction.empty());
    EXPECT_EQ(atDestruction.back(), finalEvent) << "the job ended before the App went away";
    // A 200 ms window gives a stray late event time to show up; any name added after destruction
    // makes the comparison fail.
    std::this_thread::sleep_for(200ms);  // room for a stray late event to show up
    EXPECT_EQ(events.Names(), atDestruction) << "no event after the App went away";
  }

  fs::path root;
  config::Config cfg;
  Services services;
  Gate gate;
  Events events;
  fakes::ModelFileStandIn models;
  fakes::OllamaStandIn ollama;
  bridge::MethodTable table;
  std::unique_ptr<App> app;
};

TEST_F(JobShutdownTest, RenderJobIsCancelledAndJoined) {
  const fs::path source = root / "source.mp4";
  ProcessOptions make;
  // The source is a 1-second generated test clip; ffmpeg must be runnable for the setup to pass.
  make.argv = {"ffmpeg", "-v", "error", "-f", "lavfi", "-i", "testsrc=size=64x64:rate=10:duration=1", source.string()};
  ASSERT_TRUE(RunProcess(Context::Background(), make).status);
  StartCutJobInput in;
  in.SourceFilePath = source.string();
  in.Platforms = {"tiktok"};
  in.Ranges = {CutRangeInput{}};
  in.Ranges[0].StartMs = 0;
  in.Ranges[0].EndMs = 800;
  auto id = StartCutJob(*app, in);
  ASSERT_TRUE(id.has_value()) << id.error().Text();
  // Waiting until the render reaches the gate makes sure the App is destroyed in the middle of the
  // job and not before it starts.
  ASSERT_TRUE(gate.WaitEntered());
  DestroyAppExpectingLast("cut:job:cancelled");
}

TEST_F(JobShutdownTest, TranscriptionIsCancelledAndJoined) {
  // The talk file is never created; the held converter ignores its paths, so the job blocks in
  // conversion anyway.
  const std::string id = StartTranscriptionJob(*app, (root / "talk.mp4").string(), "");
  ASSERT_TRUE(gate.WaitEntered());
  DestroyAppExpectingLast("transcription:" + id + ":cancelled");
}

TEST_F(JobShutdownTest, SpeechModelDownloadIsCancelledAndJoined) {
  // The served model is 4 << 20 bytes. Waiting for the first progress event places destruction
  // mid-download, which must end in an error event rather than completion.
  models.Put("ggml-tiny.bin", std::string(4 << 20, 'x'));
  models.Configure(fakes::ModelFileBehaviour{-1, false, 4096, 50ms});
  auto started = Call("DownloadSpeechModel", json::array({"tiny"}));
  ASSERT_TRUE(started.has_value()) << started.error().Text();
  ASSERT_TRUE(events.WaitFor("whisper:model:progress"));
  DestroyAppExpectingLast("whisper:model:error");
}

TEST_F(JobShutdownTest, EmbeddingModelPullIsCancelledAndJoined) {
  // With no models listed and the pull held until released, the method answers that a pull is
  // under way, and the pull is still running when the App is destroyed.
  ollama.Configure([](fakes::OllamaBehaviour& b) {
    b.models = {};
    b.pullWaitsForRelease = true;
  });
  auto answer = Call("SuggestCutsOffline", json::array({"any-record"}));
  ASSERT_FALSE(answer.has_value());
  EXPECT_EQ(answer.error().Text(), "BRISKLET_OLLAMA_PULLING");
  ASSERT_TRUE(ollama.WaitForPull(60s));
  DestroyAppExpectingLast("ollama:pull:error");
}

}  // namespace
