// The draft and rendered-cut methods and the dashboard statistics, called through the method table.
#include <gtest/gtest.h>

#include <filesystem>

#include <nlohmann/json.hpp>

#include "app/core/app.h"
#include "app/render/dashboard/stats.h"
#include "app/render/methods.h"
#include "base/fs.h"
#include "cutstores/stores_fixture.h"
#include "infrastructure/transcriptionhistory/store.h"
#include "net/bridge.h"

namespace brisklet {
namespace {

namespace fs = std::filesystem;
using bridge::json;
using bridge::ojson;

// Puts the fixture's workspace, cut index and draft store into app services and reaches the
// registered draft and dashboard methods by name.
class DraftMethodsTest : public cutstest::WorkspaceFixture {
 protected:
  void SetUp() override {
    // The base SetUp has to run first, because ws, index and drafts are only set there. The
    // transcription history is built on the same workspace, so records the dashboard test saves
    // are the ones the app reads.
    WorkspaceFixture::SetUp();
    services.ws = ws;
    services.cutHistory = index;
    services.cutDrafts = drafts;
    services.history = std::make_shared<transcriptionhistory::Store>(ws);
    // App takes the services when it is constructed, so Rebuild runs after every service is set.
    // Tests that reset a service call Rebuild again.
    Rebuild();
  }
  // A new App on the current services, its methods in the table.
  void Rebuild() {
    app = std::make_unique<app::App>(services);
    app::RegisterDraftMethods(*app, table);
    app::RegisterDashboardMethods(*app, table);
  }
  // The result of Find is dereferenced without a check, so the name must already be registered.
  // Arguments are a JSON array of positional parameters.
  Result<ojson> Call(const std::string& name, json args) { return (*table.Find(name))(args); }
  std::string CallError(const std::string& name, json args) {
    auto r = Call(name, std::move(args));
    // Folds success and failure into one string, "<ok>" or the error text, so one EXPECT_EQ checks
    // both the outcome and the message.
    return r ? "<ok>" : r.error().Text();
  }

  app::Services services;
  bridge::MethodTable table;
  std::unique_ptr<app::App> app;
};

// Saving drops unknown members at every depth: top level, row, keyframe and overlay. The id " h1 "
// is trimmed to h1, schemaVersion 0 is stored as 1, score 87.4 becomes 87, and a false isFavorite
// is left out entirely.
TEST_F(DraftMethodsTest, DraftRoundTripKeepsOnlyKnownMembers) {
  json draft = json::parse(R"({
    "schemaVersion": 0, "updatedAt": "2024-05-01T09:30:00.123Z", "historyRecordId": "  h1 ",
    "selectedPlatforms": ["instagram", "tiktok"], "secretExtra": {"x": 1},
    "cutRows": [{"start": "00:01", "end": "00:31", "contextTitle": "Intro", "score": 87.4, "reason": "Strong hook.",
                 "burnSubtitles": true,
                 "cutEffectStart": "fade", "cutEffectEnd": "", "removals": [], "unknownRowKey": 5,
                 "focusKeyframes": [{"atMs": 1200, "x": 0.25, "transition": "ease", "junk": 1}],
                 "subtitleCues": [{"startMs": 0, "endMs": 900, "text": "Hi"}],
                 "imageOverlays": [{"id": "i1", "filePath": "/img.png", "x": 0.1, "durationMs": 2000, "extra": 1}],
                 "renderCount": 2, "mirrorHorizontal": true}],
    "bgAudioVolume": 0.4,
    "subtitleStyle": {"fontFamily": "Inter", "fontSize": 64}
  })");
  ASSERT_EQ(CallError("SaveCutDraft", json::array({draft})), "<ok>");

  // The file is read straight from disk at drafts->path("h1"), which shows the padded id was
  // trimmed before the file was named.
  auto stored = json::parse(*ReadFile(*drafts->path("h1")));
  EXPECT_EQ(stored["schemaVersion"], 1);
  EXPECT_FALSE(stored.contains("secretExtra"));
  EXPECT_FALSE(stored["cutRows"][0].contains("unknownRowKey"));
  EXPECT_FALSE(stored["cutRows"][0]["focusKeyframes"][0].contains("junk"));
  EXPECT_FALSE(stored["cutRows"][0]["imageOverlays"][0].contains("extra"));
  EXPECT_FALSE(stored["cutRows"][0].contains("isFavorite"));  // false is left out
  EXPECT_FALSE(stored.contains("openedDraftKeys"));
  EXPECT_EQ(stored["cutRows"][0]["score"], 87);
  EXPECT_EQ(stored["cutRows"][0]["reason"], "Strong hook.");

  // A draft written before scores existed still reads, without them.
  json old = draft;
  // Removing score and reason copies the shape of an older draft; saving it must still succeed.
  old["cutRows"][0].erase("score");
  old["cutRows"][0].erase("reason");
  ASSERT_EQ(CallError("SaveCutDraft", json::array({old})), "<ok>");
  auto reread = Call("GetCutDraft", json::array({"h1"}));
  ASSERT_TRUE(reread) << reread.error().Text();
  EXPECT_FALSE((*reread)["cutRows"][0].contains("score"));
  EXPECT_EQ((*reread)["cutRows"][0]["contextTitle"], "Intro");

  // The result is an ojson, which keeps insertion order. So the key list checks the order the
  // method writes members, and it also checks that the dropped and omitted members are absent.
  auto got = Call("GetCutDraft", json::array({"h1"}));
  ASSERT_TRUE(got) << got.error().Text();
  const ojson& g = *got;
  std::vector<std::string> keys;
  for (auto it = g.begin(); it != g.end(); ++it) keys.push_back(it.key());
  EXPECT_EQ(keys, (std::vector<std::string>{"schemaVersion", "updatedAt", "historyRecordId", "selectedPlatforms",
                                            "cutRows", "bgAudioVolume", "subtitleStyle"}));
  EXPECT_EQ(g["cutRows"][0]["focusKeyframes"][0]["transition"], "ease");
  EXPECT_EQ(g["cutRows"][0]["subtitleCues"][0]["text"], "Hi");
  EXPECT_EQ(g["cutRows"][0]["imageOverlays"][0]["filePath"], "/img.png");
  EXPECT_EQ(g["subtitleStyle"]["fontFamily"], "Inter");
  // The timestamp is passed through unchanged, with its milliseconds and the Z suffix.
  EXPECT_EQ(g["updatedAt"], "2024-05-01T09:30:00.123Z");
}

TEST_F(DraftMethodsTest, DraftMethodErrorsAndAbsentDrafts) {
  // A whitespace-only id counts as empty. Each method puts its own name in front of the shared
  // message.
  EXPECT_EQ(CallError("SaveCutDraft", json::array({json{{"historyRecordId", "  "}}})),
            "save cut draft: empty history id");
  EXPECT_EQ(CallError("GetCutDraft", json::array({" "})), "get cut draft: empty history id");
  EXPECT_EQ(CallError("ClearCutDraft", json::array({""})), "clear cut draft: empty history id");

  // A draft that does not exist reads as JSON null, not as an error.
  auto none = Call("GetCutDraft", json::array({"nothing-here"}));
  ASSERT_TRUE(none);
  EXPECT_TRUE(none->is_null());
  // Clearing a missing draft succeeds, and it succeeds again the second time, so clearing can be
  // repeated safely.
  EXPECT_EQ(CallError("ClearCutDraft", json::array({"nothing-here"})), "<ok>");
  EXPECT_EQ(CallError("ClearCutDraft", json::array({"nothing-here"})), "<ok>");

  // The truncated file is written straight into the store folder. The parser's own detail follows
  // the prefix, so only the prefix is compared.
  cutstest::Write(*drafts->path("broken"), "{\"cutRows\": ");
  EXPECT_TRUE(CallError("GetCutDraft", json::array({"broken"})).starts_with("get cut draft: invalid json: "));

  // With the draft store removed and the App rebuilt, each draft method returns the same message
  // without a method-name prefix.
  services.cutDrafts.reset();
  Rebuild();
  EXPECT_EQ(CallError("GetCutDraft", json::array({"h"})), "cut drafts not available");
  EXPECT_EQ(CallError("SaveCutDraft", json::array({json{{"historyRecordId", "h"}}})), "cut drafts not available");
}

TEST_F(DraftMethodsTest, ListingAndDeletingRenderedClips) {
  fs::path out = root / "out";
  fs::create_directories(out);
  // Clips a and b each have a video, a thumbnail and two subtitle files. Clip c has only a video
  // and an .srt file, and the index never lists it.
  for (const char* f :
       {"a.mp4", "a_thumbnail.jpg", "a.srt", "a.vtt", "b.mp4", "b_thumbnail.jpg", "b.srt", "b.vtt", "c.mp4", "c.srt"}) {
    cutstest::Write(out / f, "x");
  }
  std::string a = (out / "a.mp4").string(), b = (out / "b.mp4").string(), c = (out / "c.mp4").string();
  // Two records are stored under history h. The instagram one lists a and b, four subtitle files
  // and no error. The tiktok one lists no files, has the error "unsupported" and gives no subtitle
  // list.
  ASSERT_TRUE(index->Append(
      "h", {cuthistory::Record{"j-instagram",
                               "2024-05-01T10:00:00+02:00",
                               "instagram",
                               out.string(),
                               {a, b},
                               "",
                               true,
                               "h",
                               {(out / "a.srt").string(), (out / "a.vtt").string(), (out / "b.srt").string(),
                                (out / "b.vtt").string()}},
            cuthistory::Record{
                "j-tiktok", "2024-05-01T10:00:00+02:00", "tiktok", out.string(), {}, "unsupported", false, "h"}}));
  // The padded id " h " is trimmed, so it finds the records appended under "h".
  auto list = Call("ListCutsForHistory", json::array({" h "}));
  ASSERT_TRUE(list) << list.error().Text();
  ASSERT_EQ(list->size(), 2u);
  EXPECT_EQ((*list)[0]["files"].size(), 2u);
  EXPECT_EQ((*list)[0]["error"], "");  // always present
  EXPECT_EQ((*list)[0]["subtitleFiles"].size(), 4u);
  // A record with no subtitle files has no subtitleFiles member in its JSON.
  EXPECT_FALSE((*list)[1].contains("subtitleFiles"));
  EXPECT_EQ((*list)[1]["error"], "unsupported");
  // A blank id gives null instead of an error.
  EXPECT_TRUE(Call("ListCutsForHistory", json::array({""}))->is_null());

  // One clip: the file, its thumbnail and its subtitle files go, the index follows.
  ASSERT_EQ(CallError("DeleteCutFile", json::array({"h", a})), "<ok>");
  // The thumbnail is found from the clip's stem plus "_thumbnail.jpg". Only a's subtitle files are
  // removed, so b.srt must still be there.
  for (const char* f : {"a.mp4", "a_thumbnail.jpg", "a.srt", "a.vtt"}) EXPECT_FALSE(fs::exists(out / f)) << f;
  EXPECT_TRUE(fs::exists(out / "b.srt"));
  // The index is rewritten so the record keeps only b and b's two subtitle files.
  EXPECT_EQ(index->Load("h")->at(0).Files, std::vector<std::string>{b});
  EXPECT_EQ(index->Load("h")->at(0).SubtitleFiles,
            (std::vector<std::string>{(out / "b.srt").string(), (out / "b.vtt").string()}));
  EXPECT_EQ(CallError("DeleteCutFile", json::array({"h", "  "})), "delete cut file: empty file path");
  // A file neither the index lists nor named as a clip in the output folder is never deleted.
  EXPECT_NE(CallError("DeleteCutFile", json::array({"", c})), "<ok>");
  // c is in the output folder, but the index for h never listed it, so deleting it is refused and
  // the file stays.
  EXPECT_NE(CallError("DeleteCutFile", json::array({"h", c})), "<ok>");
  EXPECT_TRUE(fs::exists(out / "c.mp4"));

  // Removing everything deletes each listed clip with its thumbnail and subtitle files. It leaves
  // c.srt and the output folder, and empties the index for h.
  ASSERT_EQ(CallError("DeleteAllCutsForHistory", json::array({"h"})), "<ok>");
  for (const char* f : {"b.mp4", "b_thumbnail.jpg", "b.srt", "b.vtt"}) EXPECT_FALSE(fs::exists(out / f)) << f;
  EXPECT_TRUE(fs::exists(out / "c.srt")) << "not a listed clip's";
  EXPECT_TRUE(fs::exists(out));  // folders stay
  EXPECT_TRUE(index->Load("h")->empty());
  // This method uses its own prefix, "delete all cuts", and its own wording, "empty id".
  EXPECT_EQ(CallError("DeleteAllCutsForHistory", json::array({" "})), "delete all cuts: empty id");
}

TEST_F(DraftMethodsTest, DashboardSumsHistoryAndDeliveredClips) {
  // Three records of 10, 20 and 30 minutes add up to 3,600,000 ms. Each CreatedAt is the base plus
  // its minute count in seconds, so the 30-minute record is the newest.
  for (int64_t minutes : {10, 20, 30}) {
    entity::TranscriptionHistoryRecord rec;
    rec.SourceFilePath = "/v.mp4";
    rec.DurationMs = minutes * 60'000;
    rec.CreatedAt = entity::Timestamp::FromUnix(1714550000 + minutes);
    ASSERT_TRUE(services.history->Save(Context::Background(), &rec));
  }
  auto stats = Call("GetDashboardStats", json::array());
  ASSERT_TRUE(stats) << stats.error().Text();
  EXPECT_EQ((*stats)["transcriptionCount"], 3);
  EXPECT_EQ((*stats)["totalDurationMs"], 3'600'000);
  // In this case estimatedMsSaved comes out at exactly three times totalDurationMs.
  EXPECT_EQ((*stats)["estimatedMsSaved"], 10'800'000);
  EXPECT_EQ((*stats)["deliveredCutCount"], 0);
  EXPECT_EQ((*stats)["lastActivityAt"], entity::Timestamp::FromUnix(1714550000 + 30).RFC3339UTC());

  // A later clip moves the last activity; an unparsable one does not.
  ASSERT_TRUE(index->Append(
      "x", {cuthistory::Record{"j", "2030-01-02T03:04:05.5+01:00", "tiktok", "/o", {"1", "2"}, "", true, ""}}));
  stats = Call("GetDashboardStats", json::array());
  EXPECT_EQ((*stats)["deliveredCutCount"], 2);
  EXPECT_EQ((*stats)["lastActivityAt"], "2030-01-02T02:04:05Z");
  ASSERT_TRUE(index->Clear("x"));
  // After Clear, a record whose time cannot be parsed still counts its one file. It does not move
  // lastActivityAt, which stays at the newest history record.
  ASSERT_TRUE(index->Append("x", {cuthistory::Record{"j", "zzz-not-a-time", "tiktok", "/o", {"1"}, "", true, ""}}));
  stats = Call("GetDashboardStats", json::array());
  EXPECT_EQ((*stats)["deliveredCutCount"], 1);
  EXPECT_EQ((*stats)["lastActivityAt"], entity::Timestamp::FromUnix(1714550000 + 30).RFC3339UTC());

  // Without a history store everything is zero and the time is empty.
  services.history.reset();
  Rebuild();
  stats = Call("GetDashboardStats", json::array());
  EXPECT_EQ((*stats)["transcriptionCount"], 0);
  EXPECT_EQ((*stats)["deliveredCutCount"], 0);
  EXPECT_EQ((*stats)["lastActivityAt"], "");
}

// A history that cannot be listed fails the statistics with context.
class BrokenHistory : public repository::TranscriptionHistory {
 public:
  Status Save(const ContextPtr&, entity::TranscriptionHistoryRecord*) override { return Ok(); }
  // Only List fails here. Its text, "disk gone", is the innermost part of the error the test
  // expects.
  Result<std::vector<entity::TranscriptionHistorySummary>> List(const ContextPtr&) override {
    return Fail("disk gone");
  }
  Result<entity::TranscriptionHistoryRecord> Get(const ContextPtr&, const std::string&) override { return Fail("x"); }
  Status Delete(const ContextPtr&, const std::string&) override { return Ok(); }
  Status DeleteAll(const ContextPtr&) override { return Ok(); }
};

TEST(DashboardStats, StoreErrorsCarryContext) {
  // The use case is built directly with the failing history and a null second dependency, outside
  // any App.
  dashboard::ComputeStatsUseCase uc(std::make_shared<BrokenHistory>(), nullptr);
  auto r = uc.Execute(Context::Background());
  ASSERT_FALSE(r);
  // Two prefixes wrap the store error: one for the use case and one for the step that failed.
  EXPECT_EQ(r.error().Text(), "dashboard stats: list history: disk gone");
}

}  // namespace
}  // namespace brisklet
