/*
 * Tests the speech-model downloader, and the app methods built on it, against a local server
 * object whose files and behaviour each test sets through Put and Configure. Configure controls
 * chunk size, delay, dropped connections and ignored ranges. DownloaderTest calls
 * DownloadModelFile directly to check the rename from the partial path, resuming, rejection and
 * cancellation. SpeechModelMethodsTest starts an App whose config points at that server and
 * registers the speech-model methods into a MethodTable. It then follows the background download
 * only through the events that EventLog collects.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <sstream>

#include "app/transcription/methods.h"
#include "base/fs.h"
#include "fakes/model_file_stand_in.h"
#include "infrastructure/speechmodel/catalog.h"
#include "infrastructure/speechmodel/downloader.h"

namespace brisklet::speechmodel {
namespace {

namespace fs = std::filesystem;
using bridge::json;
using bridge::ojson;

// Reads in binary mode so the bytes compare exactly with the model string that was served.
std::string slurp(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// The path joins the process id and the current test name, so parallel test processes and
// different tests get separate folders. The first remove_all clears anything an aborted earlier
// run left behind.
class TempDir {
 public:
  // current_test_info() is only available while a test runs, so a TempDir must be built as a
  // fixture member or inside a test body.
  TempDir() {
    path_ = fs::temp_directory_path() / ("brisklet-speechmodel-" + std::to_string(::getpid()) + "-" +
                                         ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(path_);
    fs::create_directories(path_);
  }
  ~TempDir() { fs::remove_all(path_); }
  const fs::path& Path() const { return path_; }

 private:
  fs::path path_;
};

class DownloaderTest : public ::testing::Test {
 protected:
  // models/ is not created here, so the tests rely on DownloadModelFile creating it. A zero
  // progressInterval keeps reports from being throttled, which the per-chunk progress counts
  // depend on.
  DownloadRequest Request(const std::string& name = "ggml-base.bin") {
    DownloadRequest r;
    r.url = server_.BaseURL() + "/" + name;
    r.finalPath = dir_.Path() / "models" / name;
    r.progressInterval = std::chrono::milliseconds(0);
    return r;
  }
  // Clearing first means progress_ holds only the latest call's reports, so after a resume
  // progress_.front() is the second transfer's first report.
  Result<fs::path> Download(const DownloadRequest& r, const ContextPtr& ctx = Context::Background()) {
    progress_.clear();
    return DownloadModelFile(ctx, r, [this](const DownloadProgress& p) { progress_.push_back(p); });
  }

  TempDir dir_;
  fakes::ModelFileStandIn server_;
  std::vector<DownloadProgress> progress_;
};

TEST(ModelCatalogTest, BaseAddressIsTrimmedOrDefaulted) {
  const std::string def(kDefaultBaseURL);
  struct Case {
    std::string configured, want;
  };
  // Empty, whitespace-only and slash-only values fall back to the default. Space, tab, CR, LF and
  // trailing slashes are stripped, but inner spaces, \v and \f are left alone.
  for (const Case& c : std::vector<Case>{{"", def},
                                         {" \t\r\n", def},
                                         {"///", def},
                                         {" http://m.test/models/ \n", "http://m.test/models"},
                                         {"http://m.test//", "http://m.test"},
                                         {"http://m.test/a b", "http://m.test/a b"},
                                         {"\vhttp://m.test\f", "\vhttp://m.test\f"}}) {
    EXPECT_EQ(BaseURLOrDefault(c.configured), c.want) << c.configured;
  }
  // ModelURL trims the base the same way and joins it to the catalog file name with a single
  // slash.
  EXPECT_EQ(ModelURL(" http://m.test/ ", *FindModel("tiny")), "http://m.test/" + FindModel("tiny")->FileName());
}

TEST_F(DownloaderTest, StreamsTheFileWithProgressAndRenamesItWhenComplete) {
  const std::string model = fakes::FakeGgmlModel(300'000);
  server_.Put("ggml-base.bin", model);
  auto r = Request();
  auto done = Download(r);
  ASSERT_TRUE(done.has_value()) << done.error().Text();
  EXPECT_EQ(*done, r.finalPath);
  EXPECT_EQ(slurp(r.finalPath), model);
  EXPECT_FALSE(fs::exists(PartialPath(r.finalPath)));

  // 300,000 bytes give at least one report during the stream and a closing one. The last report
  // must have downloaded equal to total, zero seconds left and a positive rate.
  ASSERT_GE(progress_.size(), 3u) << "one report per chunk and a final one";
  for (size_t i = 1; i < progress_.size(); ++i) {
    EXPECT_GE(progress_[i].downloadedBytes, progress_[i - 1].downloadedBytes);
    EXPECT_EQ(progress_[i].totalBytes, 300'000);
  }
  EXPECT_EQ(progress_.back().downloadedBytes, 300'000);
  EXPECT_EQ(progress_.back().secondsLeft, 0);
  EXPECT_GT(progress_.back().bytesPerSecond, 0);
}

TEST_F(DownloaderTest, AnInterruptedTransferResumesFromThePartialFile) {
  const std::string model = fakes::FakeGgmlModel(400'000);
  server_.Put("ggml-base.bin", model);
  // A server that honours ranges continues the file; one that ignores them sends it whole again.
  for (bool ignoreRange : {false, true}) {
    SCOPED_TRACE(ignoreRange ? "range ignored" : "range honoured");
    auto r = Request();
    // Deletes the finished file from the previous pass, so each pass begins with neither a final
    // nor a partial file.
    fs::remove_all(r.finalPath.parent_path());
    server_.Configure({.dropAfterBytes = 150'000, .ignoreRange = ignoreRange});

    auto first = Download(r);
    ASSERT_FALSE(first.has_value()) << "the connection was dropped";
    EXPECT_FALSE(fs::exists(r.finalPath)) << "no half file under the final name";
    // The drop leaves exactly the 150,000 received bytes under the partial name. The retry then
    // asks for bytes=150000- and needs the remaining 250,000.
    EXPECT_EQ(fs::file_size(PartialPath(r.finalPath)), 150'000u);

    auto second = Download(r);
    ASSERT_TRUE(second.has_value()) << second.error().Text();
    EXPECT_EQ(slurp(r.finalPath), model);
    EXPECT_FALSE(fs::exists(PartialPath(r.finalPath)));
    EXPECT_EQ(server_.Ranges().back(), "bytes=150000-");
    if (!ignoreRange) {
      EXPECT_EQ(progress_.front().totalBytes, 400'000) << "the size comes from the Content-Range total";
    }
  }
}

TEST_F(DownloaderTest, ACorruptedFileIsRejectedAndNeverPlaced) {
  const std::string model = fakes::FakeGgmlModel(100'000);
  // 6 + 99,994 = 100,000 bytes, the same size as the model, so only the missing ggml header can
  // reject it.
  std::string html = "<html>" + std::string(99'994, 'x');
  const struct {
    const char* name;
    std::string content;
    int64_t expectedBytes;
    std::string expectedSha256;
  } cases[] = {
      {"no ggml header (an error page)", html, 0, ""},
      {"published size differs", model, 100'001, ""},
      {"checksum differs", model, 0, std::string(64, '0')},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    server_.Put("ggml-base.bin", c.content);
    auto r = Request();
    // Zero bytes and an empty checksum mean no check, so each case breaks exactly one rule.
    // 100,001 differs from the 100,000 actually served by one byte.
    r.expectedBytes = c.expectedBytes;
    r.expectedSha256 = c.expectedSha256;
    auto done = Download(r);
    ASSERT_FALSE(done.has_value());
    EXPECT_TRUE(Is(done.error(), kModelRejected)) << done.error().Text();
    // rfind with position 0 only matches at the start, so this is a prefix check on the message.
    EXPECT_EQ(done.error().Text().rfind("downloaded file rejected: ", 0), 0u) << done.error().Text();
    EXPECT_FALSE(fs::exists(r.finalPath));
    EXPECT_FALSE(fs::exists(PartialPath(r.finalPath))) << "a corrupted file is not kept for resuming";
  }
}

TEST_F(DownloaderTest, CancelStopsTheTransferWithoutAFinalFile) {
  // 2,000,000 bytes in 16 KiB chunks with 20 ms pauses is about 123 chunks, roughly 2.4 s, so the
  // cancel lands mid-stream.
  server_.Put("ggml-base.bin", fakes::FakeGgmlModel(2'000'000));
  server_.Configure({.chunkBytes = 16 * 1024, .chunkDelay = std::chrono::milliseconds(20)});
  auto [ctx, cancel] = Context::WithCancel(Context::Background());
  auto r = Request();
  // Cancelling from inside the progress callback, on the first report with data, stops the
  // transfer after its first chunk has been written.
  auto done = DownloadModelFile(ctx, r, [&, c = cancel](const DownloadProgress& p) {
    if (p.downloadedBytes > 0) c();
  });
  ASSERT_FALSE(done.has_value());
  EXPECT_TRUE(Is(done.error(), kCancelled)) << done.error().Text();
  EXPECT_FALSE(fs::exists(r.finalPath));
}

TEST_F(DownloaderTest, AMissingFileReportsTheServerStatus) {
  // Nothing was Put under this name, so the server answers 404 and the error text is exactly that
  // status.
  auto r = Request("ggml-nothing.bin");
  auto done = Download(r);
  ASSERT_FALSE(done.has_value());
  EXPECT_EQ(done.error().Text(), "server answered status 404");
  EXPECT_FALSE(fs::exists(r.finalPath));
}

// ---- the bound methods ----

class EventLog {
 public:
  // Called on whatever thread publishes the event. Notifying under the lock wakes any WaitFor that
  // is blocked on the same mutex.
  void Record(const std::string& name, const ojson& data) {
    std::lock_guard lock(mu_);
    events_.emplace_back(name, data);
    cv_.notify_all();
  }
  // The predicate scans every recorded event, so an event that arrived before the call still
  // counts. Returns false once the timeout passes without it.
  bool WaitFor(const std::string& name, std::chrono::milliseconds timeout = std::chrono::seconds(20)) {
    std::unique_lock lock(mu_);
    return cv_.wait_for(lock, timeout, [&] {
      for (const auto& e : events_) {
        if (e.first == name) return true;
      }
      return false;
    });
  }
  // Returns a copy taken under the lock, so callers can iterate it while the download thread keeps
  // recording.
  std::vector<std::pair<std::string, ojson>> All() {
    std::lock_guard lock(mu_);
    return events_;
  }

 private:
  std::mutex mu_;
  std::condition_variable cv_;
  std::vector<std::pair<std::string, ojson>> events_;
};

class SpeechModelMethodsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    app::Services services;
    services.appConfigPath = dir_.Path() / "config.local.json";
    // The base URL is written with a trailing slash. The completed-download test checks that this
    // value is left byte for byte when the model path is added.
    std::ofstream(services.appConfigPath) << R"({"whisper_models_base_url": ")" << server_.BaseURL() << R"(/"})";
    services.events = std::make_shared<bridge::EventHub>();
    // Subscribing before the App exists and starts means the first whisper:model:start event
    // cannot be missed.
    services.events->Subscribe([this](const std::string& name, const ojson& data) { events_.Record(name, data); });
    app_ = std::make_unique<app::App>(std::move(services));
    app_->Startup();
    app::RegisterSpeechModelMethods(*app_, table_);
  }
  Result<ojson> Call(const std::string& method, const json& args = json::array()) {
    return (*table_.Find(method))(args);
  }
  // Returns a null json value when the name is absent, so an index on the result just compares
  // unequal.
  ojson Listed(const std::string& name) {
    auto list = Call("ListSpeechModels");
    EXPECT_TRUE(list.has_value());
    for (const auto& m : (*list)["models"]) {
      if (m["name"] == name) return m;
    }
    return nullptr;
  }

  TempDir dir_;
  fakes::ModelFileStandIn server_;
  EventLog events_;
  // Members are destroyed in reverse order, so app_ goes before events_, server_ and dir_. Its
  // downloads and subscription can still reach them while it shuts down.
  std::unique_ptr<app::App> app_;
  bridge::MethodTable table_;
};

TEST_F(SpeechModelMethodsTest, DownloadEmitsProgressAndRecordsTheModelPath) {
  const std::string model = fakes::FakeGgmlModel(600'000);
  server_.Put("ggml-tiny.en.bin", model);
  // 600,000 bytes in 32 KiB chunks with 15 ms pauses is about 19 chunks, around 285 ms. The second
  // DownloadSpeechModel call therefore arrives while the first is still running.
  server_.Configure({.chunkBytes = 32 * 1024, .chunkDelay = std::chrono::milliseconds(15)});
  EXPECT_EQ(Listed("tiny.en")["present"], false);

  // The call returns as soon as the download is started; completion is only visible through
  // events.
  auto started = Call("DownloadSpeechModel", json::array({"tiny.en"}));
  ASSERT_TRUE(started.has_value()) << started.error().Text();
  auto again = Call("DownloadSpeechModel", json::array({"base"}));
  ASSERT_FALSE(again.has_value()) << "one download at a time";
  EXPECT_EQ(again.error().Text(), "download speech model: tiny.en is already downloading; wait for it or cancel it");

  ASSERT_TRUE(events_.WaitFor("whisper:model:complete"));
  const fs::path expected = dir_.Path() / "models" / "ggml-tiny.en.bin";
  auto all = events_.All();
  ASSERT_GE(all.size(), 3u);
  EXPECT_EQ(all.front().first, "whisper:model:start");
  EXPECT_EQ(all.front().second["model"], "tiny.en");
  EXPECT_EQ(all.back().first, "whisper:model:complete");
  EXPECT_EQ(all.back().second, ojson({{"model", "tiny.en"}, {"path", expected.string()}}));
  double lastPercent = -1;
  int progressEvents = 0;
  for (const auto& [name, data] : all) {
    if (name != "whisper:model:progress") continue;
    ++progressEvents;
    // Percent must never decrease and must end at exactly 100.0.
    EXPECT_GE(data["percent"].get<double>(), lastPercent);
    lastPercent = data["percent"].get<double>();
    EXPECT_EQ(data["totalBytes"], 600'000);
    for (const char* key : {"downloadedBytes", "downloadedMB", "totalMB", "bytesPerSecond", "secondsLeft"}) {
      EXPECT_TRUE(data.contains(key)) << key;
    }
  }
  EXPECT_GE(progressEvents, 2);
  EXPECT_DOUBLE_EQ(lastPercent, 100.0);

  EXPECT_EQ(slurp(expected), model);
  // The completed download writes whisper_model_path into the same config file the App was started
  // with.
  auto machine = json::parse(slurp(app_->services().appConfigPath));
  EXPECT_EQ(machine["whisper_model_path"], expected.string());
  EXPECT_EQ(machine["whisper_models_base_url"], server_.BaseURL() + "/") << "other settings are kept";
  ojson listed = Listed("tiny.en");
  EXPECT_EQ(listed["present"], true);
  EXPECT_EQ(listed["active"], true);
  EXPECT_EQ(listed["fileBytes"], 600'000);
  // The downloading field returns to an empty string once the transfer finishes, freeing the slot.
  EXPECT_EQ((*Call("ListSpeechModels"))["downloading"], "");
}

TEST_F(SpeechModelMethodsTest, CancelEndsTheDownloadWithAClearMessage) {
  server_.Put("ggml-small.bin", fakes::FakeGgmlModel(4'000'000));
  // 4,000,000 bytes at 16 KiB per 20 ms is about 245 chunks, nearly 5 s, so waiting for the first
  // progress event leaves the transfer well under way.
  server_.Configure({.chunkBytes = 16 * 1024, .chunkDelay = std::chrono::milliseconds(20)});
  ASSERT_TRUE(Call("DownloadSpeechModel", json::array({"small"})).has_value());
  ASSERT_TRUE(events_.WaitFor("whisper:model:progress"));
  EXPECT_EQ((*Call("ListSpeechModels"))["downloading"], "small");
  auto cancelled = Call("CancelSpeechModelDownload");
  ASSERT_TRUE(cancelled.has_value());
  EXPECT_EQ(*cancelled, true);

  ASSERT_TRUE(events_.WaitFor("whisper:model:error"));
  EXPECT_EQ(events_.All().back().second,
            ojson({{"model", "small"}, {"message", "download of small cancelled"}, {"cancelled", true}}));
  EXPECT_FALSE(fs::exists(dir_.Path() / "models" / "ggml-small.bin"));
  EXPECT_FALSE(json::parse(slurp(app_->services().appConfigPath)).contains("whisper_model_path"));
  EXPECT_EQ(*Call("CancelSpeechModelDownload"), false) << "nothing left to cancel";
  // Unlike a rejected file, a cancelled transfer keeps its partial bytes, and ListSpeechModels
  // reports their size.
  EXPECT_GT(Listed("small")["partialBytes"].get<int64_t>(), 0) << "kept so the next download resumes";
}

TEST_F(SpeechModelMethodsTest, UnknownModelsAndFailedDownloadsAreReported) {
  // A name with path parts is not in the catalog and is refused synchronously, before any request
  // or file is made.
  auto unknown = Call("DownloadSpeechModel", json::array({"../../etc/passwd"}));
  ASSERT_FALSE(unknown.has_value());
  EXPECT_EQ(unknown.error().Text(), "download speech model: unknown model \"../../etc/passwd\"");

  // medium is unknown to the server, so the start succeeds and the 404 arrives later as an error
  // event prefixed with the model name.
  ASSERT_TRUE(Call("DownloadSpeechModel", json::array({"medium"})).has_value());  // not on the server
  ASSERT_TRUE(events_.WaitFor("whisper:model:error"));
  EXPECT_EQ(
      events_.All().back().second,
      ojson({{"model", "medium"}, {"message", "download medium: server answered status 404"}, {"cancelled", false}}));
  EXPECT_EQ((*Call("ListSpeechModels"))["downloading"], "") << "a failed download frees the slot";
}

}  // namespace
}  // namespace brisklet::speechmodel
