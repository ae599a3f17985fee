// The two suggestion entry points, called by name through the method table as the interface does,
// against a real history store and stand-ins of the chat-completions and embedding servers.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "app/core/app.h"
#include "app/system/generators/short_generators.h"
#include "app/system/methods.h"
#include "fakes/captured_log.h"
#include "fakes/chat_completions_stand_in.h"
#include "fakes/ollama_stand_in.h"
#include "infrastructure/openai/prompts.h"
#include "infrastructure/segmenter/heuristic.h"
#include "infrastructure/transcriptionhistory/store.h"
#include "support/wait_until.h"

using namespace brisklet;
using bridge::json;
using bridge::ojson;
namespace fs = std::filesystem;

namespace {

// Events as the interface receives them.
class EventLog {
 public:
  void Record(const std::string& name, const ojson& data) {
    std::lock_guard lock(mu_);
    events_.emplace_back(name, data);
    cv_.notify_all();
  }
  bool WaitFor(const std::string& name, std::chrono::milliseconds timeout = std::chrono::seconds(10)) {
    std::unique_lock lock(mu_);
    return cv_.wait_for(lock, timeout, [&] { return Count(name) > 0; });
  }
  std::vector<ojson> Payloads(const std::string& name) {
    std::lock_guard lock(mu_);
    std::vector<ojson> out;
    for (const auto& [n, d] : events_) {
      if (n == name) out.push_back(d);
    }
    return out;
  }
  void Clear() {
    std::lock_guard lock(mu_);
    events_.clear();
  }

 private:
  int Count(const std::string& name) const {
    int n = 0;
    for (const auto& e : events_) n += e.first == name;
    return n;
  }
  std::mutex mu_;
  std::condition_variable cv_;
  std::vector<std::pair<std::string, ojson>> events_;
};

// Hands back fixed suggestions and remembers what it was asked.
class ScriptedGenerator : public repository::ShortGenerator {
 public:
  explicit ScriptedGenerator(std::vector<entity::ShortCandidate> cuts) : cuts_(std::move(cuts)) {}
  Result<std::vector<entity::ShortCandidate>> Suggest(const ContextPtr&, std::span<const entity::Phrase> phrases,
                                                      int64_t durationMs) override {
    received.assign(phrases.begin(), phrases.end());
    receivedDuration = durationMs;
    return cuts_;
  }
  std::vector<entity::Phrase> received;
  int64_t receivedDuration = -1;

 private:
  std::vector<entity::ShortCandidate> cuts_;
};

class SuggestionMethodsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    root = fs::temp_directory_path() / ("suggest-methods-" + std::to_string(::getpid()) + "-" +
                                        ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(root);
    services.ws = std::make_shared<userdata::Workspace>(root, "local");
    store = std::make_shared<transcriptionhistory::Store>(services.ws);
    services.history = store;
    cfg.OpenAIAPIKey = "sk-entry-point-key-1234";
    cfg.OpenAIModel = "gpt-entry";
    cfg.OpenAIBaseURL = chat.BaseURL();
    cfg.Locale = "en-GB";
    cfg.OllamaPath = "/nonexistent/ollama-program";
    services.loadConfig = [this]() -> Result<config::Config> {
      std::lock_guard lock(cfgMu);
      return cfg;
    };
    services.ollamaBaseURL = ollama.BaseURL();
    services.shorts = std::make_shared<generators::ReloadableOpenAIShortGenerator>(services.loadConfig);
    services.offlineShorts = std::make_shared<generators::OfflineShortGenerator>(
        services.loadConfig, segmenter::NewSegmenter(), ollama.BaseURL());
    services.events = std::make_shared<bridge::EventHub>();
    services.events->Subscribe([this](const std::string& name, const ojson& data) { events.Record(name, data); });
    Rebuild();
  }
  // A new, started App on the current services, its methods in the table.
  void Rebuild() {
    app = std::make_unique<app::App>(services);
    app->Startup();
    app::RegisterSuggestionMethods(*app, table);
  }
  void TearDown() override {
    ollama.ReleasePull();
    // A download still running holds the App: wait for it to finish.
    app->jobs().WaitAll();
    fs::remove_all(root);
  }

  Result<ojson> Call(const std::string& method, const json& args) { return (*table.Find(method))(args); }
  // The error text of a call that must fail.
  std::string CallError(const std::string& method, const json& args) {
    auto got = Call(method, args);
    return got ? "(succeeded with " + got->dump() + ")" : got.error().Text();
  }

  // A stored transcription of count phrases, one every stepMs.
  std::string Store(int count, int64_t stepMs) {
    entity::TranscriptionHistoryRecord rec;
    rec.SourceFilePath = "/videos/talk.mp4";
    for (int i = 0; i < count; ++i) {
      rec.Phrases.push_back({"Topic " + std::to_string(i / 10) + " sentence " + std::to_string(i) + ".", i * stepMs,
                             i * stepMs + stepMs - 400});
    }
    rec.DurationMs = count * stepMs;
    EXPECT_TRUE(store->Save(Context::Background(), &rec).has_value());
    return rec.ID;
  }

  void SetConfig(const std::function<void(config::Config&)>& change) {
    std::lock_guard lock(cfgMu);
    change(cfg);
  }

  fakes::ChatCompletionsStandIn chat;
  fakes::OllamaStandIn ollama;
  fakes::CapturedLog logs;
  EventLog events;
  std::mutex cfgMu;
  config::Config cfg;
  fs::path root;
  std::shared_ptr<transcriptionhistory::Store> store;
  app::Services services;
  bridge::MethodTable table;
  std::unique_ptr<app::App> app;
};

TEST_F(SuggestionMethodsTest, LanguageModelSuggestionsForAStoredTranscript) {
  const std::string id = Store(270, 20000);  // 90 minutes
  // The first cut comes scored; the others do not (the reply scores them offline); the third has
  // no whole phrase inside its bounds.
  chat.Script({{200, fakes::CompletionBody(R"({"cuts":[
      {"context_title":"Opening story","start":20000,"end":65000,"description":"How it all began",
       "score":88,"reason":"Opens on a question and pays it off."},
      {"context_title":"Second topic","start":200000,"end":240000,"description":""},
      {"context_title":"Too short","start":300000,"end":301000,"description":"x"}]})")}});
  auto got = Call("SuggestCutsFromHistory", json::array({"  " + id + " "}));
  ASSERT_TRUE(got.has_value()) << got.error().Text();
  const ojson& cuts = (*got)["cuts"];
  ASSERT_EQ(cuts.size(), 2u) << got->dump();
  // Phrases of 19.6 s, 400 ms apart: the bounds take the lead-in and tail the silence allows.
  EXPECT_EQ(cuts[0].dump(),
            R"({"contextTitle":"Opening story","startMs":19850,"endMs":59850,"description":"How it all began",)"
            R"("score":88,"reason":"Opens on a question and pays it off."})");
  EXPECT_EQ(cuts[1]["startMs"], 199850);
  EXPECT_EQ(cuts[1]["endMs"], 239850);
  EXPECT_FALSE(cuts[1].contains("description"));
  ASSERT_TRUE(cuts[1]["score"].is_number_integer());
  EXPECT_GE(cuts[1]["score"].get<int>(), 0);
  EXPECT_LE(cuts[1]["score"].get<int>(), 100);
  EXPECT_FALSE(cuts[1]["reason"].get<std::string>().empty());
  EXPECT_EQ((*got)["outcome"].dump(),
            R"({"suggested":3,"kept":2,"extended":0,"shortened":0,"merged":0,"discarded":1,"tooShort":0,)"
            R"("noSpeech":1,"invalid":0,"overlapping":0})");

  auto reqs = chat.Requests();
  ASSERT_EQ(reqs.size(), 1u);
  EXPECT_EQ(reqs[0].Header("Authorization"), "Bearer sk-entry-point-key-1234");
  auto body = json::parse(reqs[0].body);
  EXPECT_EQ(body["model"], "gpt-entry");
  EXPECT_EQ(body["messages"][0]["content"], openai::buildSystemPrompt("en-GB"));
  auto rec = store->Get(Context::Background(), id).value();
  const std::string user = body["messages"][1]["content"];
  EXPECT_EQ(user,
            openai::buildUserPrompt("en-GB", rec.Phrases, rec.Phrases.back().EndMs - rec.Phrases.front().StartMs).text);
  EXPECT_NE(user.find("- You may return up to 30 cuts"), std::string::npos);
  EXPECT_NE(user.find("4. Return AT LEAST 10 cuts and AT MOST 30 cuts"), std::string::npos);
  EXPECT_EQ(logs.All().find("sk-entry-point-key-1234"), std::string::npos);
}

TEST_F(SuggestionMethodsTest, LongTranscriptIsSentInOverlappingChunksInTurn) {
  const std::string id = Store(1500, 3600);  // 90 minutes of dense speech
  chat.SetResponder([](const fakes::RecordedRequest&) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));  // slow answers: chunks sent at once would overlap
    return fakes::ScriptedReply{
        200, fakes::CompletionBody(R"({"cuts":[{"context_title":"Same","start":100000,"end":150000}]})")};
  });
  auto got = Call("SuggestCutsFromHistory", json::array({id}));
  ASSERT_TRUE(got.has_value()) << got.error().Text();
  EXPECT_EQ((*got)["cuts"].size(), 1u);  // every chunk proposed the same cut
  EXPECT_GE(chat.Requests().size(), 3u);
  EXPECT_EQ(chat.MaxConcurrent(), 1);
}

TEST_F(SuggestionMethodsTest, MissingKeySendsNothing) {
  const std::string id = Store(20, 5000);
  SetConfig([](config::Config& c) { c.OpenAIAPIKey = "   "; });
  auto got = Call("SuggestCutsFromHistory", json::array({id}));
  ASSERT_FALSE(got.has_value());
  EXPECT_EQ(got.error().Text(),
            "suggest cuts: BRISKLET_OPENAI_KEY_MISSING: OpenAI API key is not configured: open Settings and save your "
            "key, or set OPENAI_API_KEY");
  EXPECT_TRUE(chat.Requests().empty());
}

TEST_F(SuggestionMethodsTest, EntryErrors) {
  entity::TranscriptionHistoryRecord empty;
  empty.FullText = "";
  ASSERT_TRUE(store->Save(Context::Background(), &empty).has_value());
  struct Case {
    std::string method;
    json args;
    std::string error;  // expected prefix
  };
  const std::vector<Case> cases = {
      {"SuggestCutsFromHistory", json::array({"  "}), "suggest cuts: empty history id"},
      {"SuggestCutsOffline", json::array({""}), "suggest cuts offline: empty history id"},
      {"SuggestCutsFromHistory", json::array({"a..b"}), "suggest cuts: invalid id"},
      {"SuggestCutsOffline", json::array({"missing-id"}), "suggest cuts offline: "},
      {"SuggestCutsFromHistory", json::array({empty.ID}), "suggest cuts: transcription content is empty"},
      {"SuggestCutsOffline", json::array({empty.ID}), "suggest cuts offline: transcription content is empty"},
  };
  for (const auto& c : cases) {
    auto got = Call(c.method, c.args);
    ASSERT_FALSE(got.has_value()) << c.args;
    EXPECT_TRUE(got.error().Text().starts_with(c.error)) << got.error().Text();
  }
  services.shorts = nullptr;
  services.offlineShorts = nullptr;
  Rebuild();
  EXPECT_EQ(CallError("SuggestCutsFromHistory", json::array({"x"})), "suggest cuts: LLM service unavailable");
  EXPECT_EQ(CallError("SuggestCutsOffline", json::array({"x"})), "suggest cuts offline: offline segmenter unavailable");
  services.shorts = std::make_shared<ScriptedGenerator>(std::vector<entity::ShortCandidate>{});
  services.history = nullptr;
  Rebuild();
  EXPECT_EQ(CallError("SuggestCutsFromHistory", json::array({"x"})), "suggest cuts: history not available");
}

TEST_F(SuggestionMethodsTest, WordsStandInForMissingPhrasesAndEveryDiscardIsCounted) {
  entity::TranscriptionHistoryRecord rec;
  rec.Words = {{"hello", 0, 400}, {"world", 500, 900}};
  rec.DurationMs = 900;
  ASSERT_TRUE(store->Save(Context::Background(), &rec).has_value());
  auto gen = std::make_shared<ScriptedGenerator>(std::vector<entity::ShortCandidate>{{"negative", -1, 30000, ""},
                                                                                     {"short", 0, 30000, "d"},
                                                                                     {"empty", 40000, 40000, ""},
                                                                                     {"reversed", 50000, 45000, ""}});
  services.shorts = gen;
  Rebuild();
  auto got = Call("SuggestCutsFromHistory", json::array({rec.ID}));
  ASSERT_TRUE(got.has_value()) << got.error().Text();
  // Less than a second of speech cannot make a 20 s clip: nothing is returned, and the reply says why.
  EXPECT_TRUE((*got)["cuts"].empty());
  EXPECT_EQ((*got)["outcome"]["suggested"], 4);
  EXPECT_EQ((*got)["outcome"]["invalid"], 3);
  EXPECT_EQ((*got)["outcome"]["tooShort"], 1);
  EXPECT_EQ((*got)["outcome"]["discarded"], 4);
  EXPECT_EQ(gen->received, (std::vector<entity::Phrase>{{"hello", 0, 400}, {"world", 500, 900}}));
  EXPECT_EQ(gen->receivedDuration, 900);

  services.shorts = std::make_shared<ScriptedGenerator>(std::vector<entity::ShortCandidate>{{"bad", -1, 10, ""}});
  Rebuild();
  EXPECT_EQ(CallError("SuggestCutsFromHistory", json::array({rec.ID})), "suggest cuts: no valid cut ranges returned");
}

TEST_F(SuggestionMethodsTest, ReplyCountsMatchWhatHappenedToEachSuggestion) {
  // Sentences of eight words every 6 s (the last word ends with a full stop), for two minutes.
  entity::TranscriptionHistoryRecord rec;
  for (int sentence = 0; sentence < 20; ++sentence) {
    for (int w = 0; w < 8; ++w) {
      const int64_t start = sentence * 6000 + w * 700;
      rec.Words.push_back({w == 7 ? "end." : "word", start, start + 500});
    }
  }
  rec.DurationMs = 120000;
  ASSERT_TRUE(store->Save(Context::Background(), &rec).has_value());
  services.shorts = std::make_shared<ScriptedGenerator>(
      std::vector<entity::ShortCandidate>{{"mid-word start, end one word before a full stop", 12250, 40800, ""},
                                          {"the same idea again", 13000, 40000, ""},
                                          {"12 s at the end of the video", 108000, 120000, ""},
                                          {"a pause", 5500, 5900, ""},
                                          {"negative", -1, 30000, ""}});
  Rebuild();
  auto got = Call("SuggestCutsFromHistory", json::array({rec.ID}));
  ASSERT_TRUE(got.has_value()) << got.error().Text();
  const ojson& cuts = (*got)["cuts"];
  ASSERT_EQ(cuts.size(), 2u);
  EXPECT_EQ(cuts[0]["startMs"], 11850);
  EXPECT_EQ(cuts[0]["endMs"], 41650);
  EXPECT_EQ(cuts[1]["startMs"], 95850);
  EXPECT_EQ(cuts[1]["endMs"], 119650);
  EXPECT_EQ((*got)["outcome"].dump(),
            R"({"suggested":5,"kept":1,"extended":1,"shortened":0,"merged":1,"discarded":2,"tooShort":0,)"
            R"("noSpeech":1,"invalid":1,"overlapping":0})");
}

TEST_F(SuggestionMethodsTest, MissingModelIsDownloadedOnceWhileCallsWait) {
  const std::string id = Store(60, 3000);
  ollama.Configure([](fakes::OllamaBehaviour& b) {
    b.models = {"llama3:latest"};
    b.pullWaitsForRelease = true;
  });
  auto first = Call("SuggestCutsOffline", json::array({id}));
  ASSERT_FALSE(first.has_value());
  EXPECT_EQ(first.error().Text(), "BRISKLET_OLLAMA_PULLING");
  ASSERT_TRUE(events.WaitFor("ollama:pull:start"));
  EXPECT_EQ(events.Payloads("ollama:pull:start")[0], ojson({{"model", "nomic-embed-text"}}));
  ASSERT_TRUE(ollama.WaitForPull(std::chrono::seconds(5)));

  // A second request during the download starts no second download.
  auto second = Call("SuggestCutsOffline", json::array({id}));
  ASSERT_FALSE(second.has_value());
  EXPECT_EQ(second.error().Text(), "BRISKLET_OLLAMA_PULLING");
  EXPECT_EQ(events.Payloads("ollama:pull:start").size(), 1u);

  ollama.ReleasePull();
  ASSERT_TRUE(events.WaitFor("ollama:pull:complete"));
  EXPECT_EQ(ollama.CountRequests("/api/pull"), 1);
  auto progress = events.Payloads("ollama:pull:progress");
  ASSERT_EQ(progress.size(), 4u);
  EXPECT_EQ(progress[0],
            ojson({{"status", "pulling manifest"}, {"percent", -1.0}, {"downloadedMB", 0.0}, {"totalMB", 0.0}}));
  EXPECT_EQ(progress[1],
            ojson({{"status", "pulling 970aa74c"}, {"percent", 25.0}, {"downloadedMB", 0.5}, {"totalMB", 2.0}}));
  EXPECT_EQ(events.Payloads("ollama:pull:complete")[0], ojson({{"model", "nomic-embed-text"}}));
  EXPECT_EQ(logs.Count("ollama pull: model \"nomic-embed-text\" downloaded successfully"), 1);

  // Once the model is there, the offline request answers with suggestions from the embeddings.
  app->jobs().WaitAll();
  auto third = Call("SuggestCutsOffline", json::array({id}));
  ASSERT_TRUE(third.has_value()) << third.error().Text();
  EXPECT_GT((*third)["cuts"].size(), 0u);
  EXPECT_EQ(ollama.CountRequests("/api/embed"), 1);
}

TEST_F(SuggestionMethodsTest, FailedDownloadIsReportedAndRetriedNextTime) {
  const std::string id = Store(60, 3000);
  ollama.Configure([](fakes::OllamaBehaviour& b) {
    b.models = {};
    b.pullLines = {R"({"status":"pulling manifest"})", R"({"error":"max retries exceeded"})"};
  });
  EXPECT_EQ(CallError("SuggestCutsOffline", json::array({id})), "BRISKLET_OLLAMA_PULLING");
  ASSERT_TRUE(events.WaitFor("ollama:pull:error"));
  EXPECT_EQ(events.Payloads("ollama:pull:error")[0],
            ojson({{"model", "nomic-embed-text"}, {"message", "ollama pull: max retries exceeded"}}));
  app->jobs().WaitAll();
  auto again = Call("SuggestCutsOffline", json::array({id}));
  ASSERT_FALSE(again.has_value());
  EXPECT_EQ(again.error().Text(), "BRISKLET_OLLAMA_PULLING");
  EXPECT_TRUE(tests::WaitUntil([&] { return ollama.CountRequests("/api/pull") >= 2; }));
  EXPECT_EQ(ollama.CountRequests("/api/pull"), 2);
}

TEST_F(SuggestionMethodsTest, NoServerAndNoProgramGivesHeuristicSuggestions) {
  const std::string id = Store(60, 3000);
  std::string dead;
  {
    fakes::OllamaStandIn gone;
    dead = gone.BaseURL();
  }
  services.ollamaBaseURL = dead;
  services.offlineShorts =
      std::make_shared<generators::OfflineShortGenerator>(services.loadConfig, segmenter::NewSegmenter(), dead);
  Rebuild();
  auto got = Call("SuggestCutsOffline", json::array({id}));
  ASSERT_TRUE(got.has_value()) << got.error().Text();

  auto rec = store->Get(Context::Background(), id).value();
  auto heuristic = segmenter::NewSegmenter().Segment(Context::Background(), rec.Phrases, rec.DurationMs).value();
  const ojson& cuts = (*got)["cuts"];
  ASSERT_EQ(cuts.size(), heuristic.size());
  for (size_t i = 0; i < heuristic.size(); ++i) {
    // Phrases 400 ms apart: the 150 ms lead-in and 250 ms tail fit in the silence around a group.
    EXPECT_EQ(cuts[i]["startMs"], std::max<int64_t>(0, heuristic[i].StartMs - 150));
    EXPECT_EQ(cuts[i]["endMs"], heuristic[i].EndMs + 250);
    EXPECT_EQ(cuts[i]["contextTitle"], heuristic[i].ContextTitle);
    EXPECT_FALSE(cuts[i].contains("description"));
    EXPECT_TRUE(cuts[i]["score"].is_number_integer()) << "offline suggestions carry scores";
    EXPECT_FALSE(cuts[i]["reason"].get<std::string>().empty());
  }
  EXPECT_EQ(logs.Count("ollama binary not found (configured path: \"/nonexistent/ollama-program\")"), 1) << logs.All();
  EXPECT_TRUE(events.Payloads("ollama:pull:start").empty());
}

}  // namespace
