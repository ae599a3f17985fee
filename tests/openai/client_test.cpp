/*
 * Tests the chat-completions client against a scripted local HTTP server that records every
 * request and answers with queued, fallback or computed replies. ClientTest points each client at
 * that server with model "gpt-test" and locale "en-GB", and captures log output so tests can check
 * the masked key, failure stages and chunk messages. The cases cover the exact request shape, each
 * failure path and the stage it logs, transport errors and timeouts, cancellation, prechecks that
 * send nothing, sequential chunking of long transcripts with deduplication of cuts across chunks,
 * and the defaults for empty settings.
 */
#include "infrastructure/openai/client.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "fakes/captured_log.h"
#include "fakes/chat_completions_stand_in.h"
#include "infrastructure/openai/prompts.h"
#include "support/wait_until.h"

using namespace brisklet;
using namespace brisklet::openai;
using fakes::CompletionBody;
using fakes::ScriptedReply;
using nlohmann::json;

namespace {

// Only the masked form, its first four and last four characters, may appear in logs, as the checks
// after the first request show.
const std::string kKey = "sk-test-0123456789abcdef";

// A transcript of count phrases, one every stepMs, each lasting most of the step.
std::vector<entity::Phrase> Transcript(int count, int64_t stepMs, const std::string& text = "phrase") {
  std::vector<entity::Phrase> out;
  for (int i = 0; i < count; ++i) {
    // Each phrase ends 500 ms before the next one starts; with stepMs 20000, phrase 1 spans
    // 20000-39500.
    out.push_back({text + " " + std::to_string(i), i * stepMs, i * stepMs + stepMs - 500});
  }
  return out;
}

// Builds the {"cuts":[...]} body a model would answer with; each description is "caption " plus
// the title, which the checks on returned candidates rely on.
std::string CutsJson(const std::vector<std::tuple<std::string, int64_t, int64_t>>& cuts) {
  json list = json::array();
  for (const auto& [title, start, end] : cuts) {
    list.push_back({{"context_title", title}, {"start", start}, {"end", end}, {"description", "caption " + title}});
  }
  return json{{"cuts", list}}.dump();
}

class ClientTest : public ::testing::Test {
 protected:
  // The client trims the trailing slash added here, so requests still land on
  // /v1/chat/completions; leaving http unset lets the client use its own HTTP settings.
  Client NewClient(const std::string& key = kKey, std::optional<HttpClient> http = std::nullopt) {
    return NewClientWithHTTP(key, "gpt-test", server.BaseURL() + "/", "en-GB", http);
  }
  // Each test gets a fresh server and log capture; the server keeps requests in arrival order.
  fakes::ChatCompletionsStandIn server;
  fakes::CapturedLog logs;
};

TEST_F(ClientTest, SendsTheDocumentedRequestAndReturnsValidatedCuts) {
  // 90 minutes of sparse speech: fits one request, so the prompt sees the whole duration.
  auto phrases = Transcript(270, 20000);
  // The answer is wrapped in a json code fence and lists the cuts out of order, so the client must
  // strip the fence and sort by start, as the expected order below shows.
  server.Script({{200, CompletionBody("```json\n" +
                                      CutsJson({{"Second idea", 200000, 250000},
                                                {"First idea", 10000, 55000},
                                                {"Too short", 300000, 305000}}) +
                                      "\n```")}});
  // The prompt uses the phrase span, 269*20000+19500 = 5399500 ms, rather than the 5400000 passed
  // here, as the check against buildUserPrompt shows.
  auto cuts = NewClient().SuggestShorts(Context::Background(), phrases, 5400000);
  ASSERT_TRUE(cuts.has_value()) << cuts.error().Text();
  // The short one is kept for the suggestion review, which extends or discards it and says so.
  ASSERT_EQ(cuts->size(), 3u);
  EXPECT_EQ((*cuts)[0], (entity::ShortCandidate{"First idea", 10000, 55000, "caption First idea"}));
  EXPECT_EQ((*cuts)[1].ContextTitle, "Second idea");
  EXPECT_EQ((*cuts)[2].ContextTitle, "Too short");

  auto reqs = server.Requests();
  ASSERT_EQ(reqs.size(), 1u);
  EXPECT_EQ(reqs[0].method, "POST");
  EXPECT_EQ(reqs[0].path, "/v1/chat/completions");
  EXPECT_EQ(reqs[0].Header("Content-Type"), "application/json");
  EXPECT_EQ(reqs[0].Header("Accept"), "application/json");
  EXPECT_EQ(reqs[0].Header("Authorization"), "Bearer " + kKey);

  // ordered_json keeps keys in the order they were serialized, so the next check pins the field
  // order of the request body.
  auto body = nlohmann::ordered_json::parse(reqs[0].body);
  std::vector<std::string> keys;
  for (auto it = body.begin(); it != body.end(); ++it) keys.push_back(it.key());
  EXPECT_EQ(keys, (std::vector<std::string>{"model", "messages", "temperature", "max_tokens", "response_format"}));
  EXPECT_EQ(body["model"], "gpt-test");
  EXPECT_DOUBLE_EQ(body["temperature"].get<double>(), 0.2);
  // The token limit is 125 per allowed cut plus 600, capped at 4096; a 30-cut ceiling gives 4350,
  // so the cap applies.
  EXPECT_EQ(body["max_tokens"], std::min(30 * 125 + 600, 4096));
  EXPECT_EQ(body["response_format"], json({{"type", "json_object"}}));
  ASSERT_EQ(body["messages"].size(), 2u);
  EXPECT_EQ(body["messages"][0]["role"], "system");
  EXPECT_EQ(body["messages"][0]["content"], buildSystemPrompt("en-GB"));
  EXPECT_EQ(body["messages"][1]["role"], "user");
  const std::string user = body["messages"][1]["content"];
  EXPECT_EQ(user, buildUserPrompt("en-GB", phrases, phrases.back().EndMs - phrases.front().StartMs).text);
  // A span of about 90 minutes gives a floor of 10 cuts and a ceiling of 30.
  EXPECT_NE(user.find("AT LEAST 10 cuts and AT MOST 30 cuts"), std::string::npos);

  // The key appears in logs only masked.
  const std::string all = logs.All();
  EXPECT_EQ(all.find(kKey), std::string::npos);
  EXPECT_NE(all.find("authz=Bearer sk-t...cdef"), std::string::npos);
  // The third cut, 5000 ms long, is below the 20000 ms minimum yet is counted among the kept ones,
  // with its reason logged.
  EXPECT_NE(all.find("openai cuts: chunk=1/1 llm_cuts=3 kept=3 discarded_reasons=[\"cut#3 300000-305000ms: duration "
                     "5000ms < min 20000ms, kept for extension\"]"),
            std::string::npos);
}

// Each case scripts one reply, runs a new client on ten phrases, and checks the error prefix and
// that exactly one failure line names the expected stage.
TEST_F(ClientTest, EveryFailureNamesItsStage) {
  // A 3000-byte error body is cut to 512 bytes in the message, followed by "...(+2488 bytes)"
  // since 3000 - 512 = 2488.
  const std::string longBody(3000, 'e');
  struct Case {
    ScriptedReply reply;
    std::string error;  // expected prefix of the error text
    std::string stage;
  };
  // The finish reason "LENGTH" is upper case and still counts as truncation; the last case expects
  // the body read itself to fail, in the read_body stage.
  const std::vector<Case> cases = {
      {{401, R"({"error":{"message":"Incorrect API key provided"}})"},
       R"(openai: status 401: {"error":{"message":"Incorrect API key provided"}})",
       "stage=http_status"},
      {{429, R"({"error":{"message":"Rate limit reached"}})"}, "openai: status 429: ", "stage=http_status"},
      {{500, longBody}, "openai: status 500: " + std::string(512, 'e') + "...(+2488 bytes)", "stage=http_status"},
      {{200, "<html>not json</html>"}, "openai: decode response: ", "stage=decode_response"},
      {{200, R"({"choices":"nope"})"}, "openai: decode response: ", "stage=decode_response"},
      {{200, R"({"choices":[]})"}, "openai: empty choices", "stage=empty_choices"},
      {{200, CompletionBody("   \n ")}, "openai: empty completion content", "stage=empty_content"},
      {{200, CompletionBody(CutsJson({{"x", 0, 30000}}), "LENGTH")},
       "openai: resposta truncada (finish_reason=length). Reduza o tamanho do transcript ou aumente max_tokens",
       "stage=finish_length"},
      {{200, CompletionBody("Sure! Here are some cuts.")},
       R"(openai: parse suggested cuts: invalid JSON format, expected {"cuts":[...]} or [])",
       "stage=parse_cuts"},
      {{200, CompletionBody(R"({"cuts":[]})")}, "openai: parse suggested cuts: ", "stage=parse_cuts"},
      {{200, CompletionBody(CutsJson({{"a", 5000, 5000}, {"b", 9000, 8000}}))},
       "openai: LLM returned 2 cuts, 0 survived validation. Reasons: cut#1 5000-5000ms: end<=start, discarded; "
       "cut#2 9000-8000ms: end<=start, discarded",
       "stage=no_valid_cuts"},
      {{200, CompletionBody(CutsJson({{"x", 0, 30000}})), std::chrono::milliseconds(0), 40},
       "openai: read body: ",
       "stage=read_body"},
  };
  for (const auto& c : cases) {
    server.Script({c.reply});
    // A capture made inside the loop keeps log counts from earlier cases out of this one.
    fakes::CapturedLog caseLogs;
    auto got = NewClient().SuggestShorts(Context::Background(), Transcript(10, 10000), 100000);
    ASSERT_FALSE(got.has_value()) << c.stage;
    EXPECT_TRUE(got.error().Text().starts_with(c.error)) << c.stage << "\n got: " << got.error().Text();
    EXPECT_EQ(caseLogs.Count("openai failure: "), 1) << c.stage << "\n" << caseLogs.All();
    EXPECT_EQ(caseLogs.Count(c.stage), 1) << c.stage << "\n" << caseLogs.All();
  }
}

TEST_F(ClientTest, TransportFailures) {
  // Nothing listens on the port of a server that was just stopped.
  std::string deadURL;
  {
    // The server goes out of scope at the closing brace, so its port is closed before the request
    // below is made.
    fakes::ChatCompletionsStandIn gone;
    deadURL = gone.BaseURL();
  }
  // Empty model and locale take their defaults; a duration of 0 is accepted.
  auto refused = NewClientWithHTTP(kKey, "", deadURL, "").SuggestShorts(Context::Background(), Transcript(3, 10000), 0);
  ASSERT_FALSE(refused.has_value());
  EXPECT_TRUE(refused.error().Text().starts_with("openai: request failed: ")) << refused.error().Text();
  EXPECT_EQ(logs.Count("stage=http_do"), 1);

  // A URL with no scheme fails while the request is being built, before any connection, and so
  // gets its own error prefix.
  auto badURL =
      NewClientWithHTTP(kKey, "", "localhost:1234", "").SuggestShorts(Context::Background(), Transcript(3, 10000), 0);
  ASSERT_FALSE(badURL.has_value());
  EXPECT_TRUE(badURL.error().Text().starts_with("openai: build request: ")) << badURL.error().Text();

  // A slow answer: the request's own limit ends it.
  server.Script({{200, CompletionBody(CutsJson({{"x", 0, 30000}})), std::chrono::milliseconds(3000)}});
  // The 300 ms client timeout expires long before the 3000 ms delayed reply, and the error has the
  // same prefix as a refused connection.
  auto slow = NewClient(kKey, HttpClient{std::chrono::milliseconds(300), nullptr})
                  .SuggestShorts(Context::Background(), Transcript(3, 10000), 0);
  ASSERT_FALSE(slow.has_value());
  EXPECT_TRUE(slow.error().Text().starts_with("openai: request failed: ")) << slow.error().Text();
}

TEST_F(ClientTest, CancellationEndsASlowRequest) {
  server.Script({{200, CompletionBody(CutsJson({{"x", 0, 30000}})), std::chrono::milliseconds(3000)}});
  auto [ctx, cancel] = Context::WithCancel(Context::Background());
  // The jthread joins when it goes out of scope, so the test cannot end while the canceller still
  // runs.
  std::jthread canceller([this, cancel] {
    (void)tests::WaitUntil([&] { return !server.Requests().empty(); });  // the request is in flight
    cancel();
  });
  const auto started = std::chrono::steady_clock::now();
  auto got = NewClient().SuggestShorts(ctx, Transcript(3, 10000), 0);
  ASSERT_FALSE(got.has_value());
  EXPECT_TRUE(Is(got.error(), kCancelled)) << got.error().Text();
  // The 2500 ms bound is below the server's 3000 ms delay, so passing shows that cancellation
  // ended the wait rather than the reply arriving.
  EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::milliseconds(2500));
}

// A key of only spaces counts as empty; both checks fail before any request, and each logs a
// precheck failure that names the model.
TEST_F(ClientTest, PrecheckSendsNothing) {
  auto noKey = NewClient("   ").SuggestShorts(Context::Background(), Transcript(3, 10000), 0);
  ASSERT_FALSE(noKey.has_value());
  EXPECT_EQ(noKey.error().Text(), "openai: empty API key");
  auto noPhrases = NewClient().SuggestShorts(Context::Background(), {}, 0);
  ASSERT_FALSE(noPhrases.has_value());
  EXPECT_EQ(noPhrases.error().Text(), "openai: empty phrases input");
  EXPECT_TRUE(server.Requests().empty());
  EXPECT_EQ(logs.Count("openai failure: stage=precheck err=empty_api_key model=gpt-test"), 1);
  EXPECT_EQ(logs.Count("openai failure: stage=precheck err=empty_phrases_input model=gpt-test"), 1);
}

TEST_F(ClientTest, LongTranscriptGoesInOverlappingChunksOneAfterAnother) {
  // About 60 bytes per timeline line: 1500 phrases need several 24000-byte chunks.
  auto phrases = Transcript(1500, 4000, "a fairly long spoken sentence of the talk");
  // The responder runs once per request, and call numbers the chunks from 1 in the order they
  // arrive.
  int call = 0;
  server.SetResponder([&call](const fakes::RecordedRequest& req) {
    ++call;
    std::this_thread::sleep_for(std::chrono::milliseconds(30));  // slow answers: chunks sent at once would overlap
    // Each chunk proposes a cut at its first timeline entry; chunk 2 fails.
    if (call == 2) return ScriptedReply{500, R"({"error":"overloaded"})"};
    auto user = json::parse(req.body)["messages"][1]["content"].get<std::string>();
    // Finds the first "\n[" after the TRANSCRIPT TIMELINE header, i.e. the chunk's first phrase
    // line; stoll then reads its startMs and stops at the '-'.
    auto pos = user.find("\n[", user.find("TRANSCRIPT TIMELINE"));
    int64_t start = std::stoll(user.substr(pos + 2));
    // Every successful chunk also proposes the same 2000000-2040000 cut, which the merged result
    // must hold only once.
    return ScriptedReply{200, CompletionBody(CutsJson({{"chunk " + std::to_string(call), start, start + 40000},
                                                       {"dup " + std::to_string(call), 2000000, 2040000}}))};
  });
  auto cuts = NewClient().SuggestShorts(Context::Background(), phrases, 6000000);
  ASSERT_TRUE(cuts.has_value()) << cuts.error().Text();

  auto reqs = server.Requests();
  // Repartitioning with the client's own budget gives the chunk count and bounds that the requests
  // must match.
  auto chunks = partitionPhrases(phrases, kTranscriptBudgetBytes);
  ASSERT_GE(chunks.size(), 3u);
  ASSERT_EQ(reqs.size(), chunks.size());
  // A peak of one request in flight shows the chunks were sent one after another.
  EXPECT_EQ(server.MaxConcurrent(), 1);
  for (size_t i = 0; i < chunks.size(); ++i) {
    auto user = json::parse(reqs[i].body)["messages"][1]["content"].get<std::string>();
    auto part = std::span(phrases).subspan(chunks[i].begin, chunks[i].end - chunks[i].begin);
    // Each prompt holds only its chunk's phrases, with the chunk's own span as the duration.
    EXPECT_EQ(user, buildUserPrompt("en-GB", part, part.back().EndMs - part.front().StartMs).text) << i;
    if (i > 0) {
      // Consecutive chunks share four phrases.
      EXPECT_EQ(chunks[i].begin + 4, chunks[i - 1].end) << i;
    }
  }
  // The same cut proposed by every chunk survives once; the failed chunk is skipped.
  int dups = 0;
  for (const auto& c : *cuts) dups += c.ContextTitle.starts_with("dup ");
  EXPECT_EQ(dups, 1);
  EXPECT_EQ(cuts->size(), chunks.size());  // one per successful chunk plus the one duplicate kept
  // Chunk numbers in the log are 1-based out of the total count.
  EXPECT_EQ(logs.Count("openai: chunk 2/" + std::to_string(chunks.size()) + " failed: openai: status 500"), 1);
  EXPECT_EQ(logs.Count("openai: long transcript, splitting into " + std::to_string(chunks.size()) +
                       " sequential chunks (model=gpt-test)"),
            1);
}

TEST_F(ClientTest, AllChunksFailing) {
  // The fallback answers every request with 503, so every chunk fails and the error reports the
  // chunk count and the last error.
  server.SetFallback({503, "busy"});
  auto phrases = Transcript(1500, 4000, "a fairly long spoken sentence of the talk");
  auto n = partitionPhrases(phrases, kTranscriptBudgetBytes).size();
  auto got = NewClient().SuggestShorts(Context::Background(), phrases, 0);
  ASSERT_FALSE(got.has_value());
  EXPECT_EQ(got.error().Text(),
            "openai: all " + std::to_string(n) + " chunks failed; last error: openai: status 503: busy");
}

TEST(ClientDefaults, EmptySettingsTakeDefaults) {
  // Surrounding spaces are trimmed, blank model and locale take defaults, all trailing slashes are
  // removed from the base URL, and the timeout defaults to 45000 ms.
  auto c = NewClientWithHTTP(" k ", "  ", " http://proxy.local/openai/// ", "");
  EXPECT_EQ(c.Model(), "gpt-4o-mini");
  EXPECT_EQ(c.BaseURL(), "http://proxy.local/openai");
  EXPECT_EQ(c.Locale(), "pt-BR");
  EXPECT_EQ(c.Timeout(), std::chrono::milliseconds(45000));
  EXPECT_EQ(NewClientWithHTTP("k", "", "", "en-GB").BaseURL(), "https://api.openai.com");
}

}  // namespace
