// The rendered-cut index and the draft store on a real temporary workspace.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <thread>

#include <nlohmann/json.hpp>

#include "base/fs.h"
#include "cutstores/stores_fixture.h"
#include "domain/entity/timestamp.h"
#include "infrastructure/cutdraft/store.h"
#include "infrastructure/cuthistory/store.h"

namespace brisklet {
namespace {

namespace fs = std::filesystem;
using cuthistory::PlatformResult;
using cuthistory::Record;

// WorkspaceFixture supplies root plus the index and drafts stores on the workspace under root,
// which every test here uses.
class CutIndexTest : public cutstest::WorkspaceFixture {};

TEST_F(CutIndexTest, JobResultsBecomeOneRecordPerPlatformInOrder) {
  // Each entry is platform, output directory, files, error and success; the third entry has no
  // platform.
  std::vector<PlatformResult> results = {
      {"instagram", "/out/job/instagram", {"/out/a.mp4", "/out/b.mp4"}, "", true},
      {"tiktok", "/out/job/tiktok", {}, "split video social: boom", false},
      {"", "", {}, "x", false},
  };
  // The history id is trimmed, so " h1 " is stored and loaded as h1. Each record's ID is the job
  // id, a dash and the platform, with unknown used for an empty platform.
  cuthistory::persistRenderedCuts(index.get(), "job-0123456789abcdef", " h1 ", results);
  auto loaded = index->Load("h1");
  ASSERT_TRUE(loaded) << loaded.error().Text();
  ASSERT_EQ(loaded->size(), 3u);
  EXPECT_EQ((*loaded)[0].ID, "job-0123456789abcdef-instagram");
  EXPECT_EQ((*loaded)[0].Files, (std::vector<std::string>{"/out/a.mp4", "/out/b.mp4"}));
  EXPECT_EQ((*loaded)[1].ID, "job-0123456789abcdef-tiktok");
  EXPECT_EQ((*loaded)[2].ID, "job-0123456789abcdef-unknown");
  // All records written by one call share the same creation time.
  EXPECT_EQ((*loaded)[0].CreatedAt, (*loaded)[1].CreatedAt);
  EXPECT_EQ((*loaded)[0].HistoryEntryID, "h1");
  EXPECT_TRUE(entity::Timestamp::Parse((*loaded)[0].CreatedAt));

  // The file's own shape: version, key order, [] for a failure's files, error only when set.
  auto text = ReadFile(*index->path("h1"));
  // ordered_json keeps the keys in file order, so the key-order check below sees the order that
  // was written.
  auto doc = nlohmann::ordered_json::parse(*text);
  EXPECT_EQ(doc["v"], 1);
  EXPECT_EQ(doc.begin().key(), "v");
  const auto& failed = doc["cuts"][1];
  std::vector<std::string> keys;
  for (auto it = failed.begin(); it != failed.end(); ++it) keys.push_back(it.key());
  EXPECT_EQ(keys, (std::vector<std::string>{"id", "createdAt", "platform", "outputDir", "files", "error", "success",
                                            "historyEntryId"}));
  // A failure without files still writes files as an empty array, and its error key is present
  // because its error is set.
  EXPECT_TRUE(failed["files"].is_array() && failed["files"].empty());
  EXPECT_FALSE(doc["cuts"][0].contains("error"));
  EXPECT_NE(text->find("\n  \"cuts\""), std::string::npos);  // two-space indentation

  // Appending keeps the older records first.
  cuthistory::persistRenderedCuts(index.get(), "job-1", "h1", {{"youtube_shorts", "/o", {"/o/c.mp4"}, "", true}});
  EXPECT_EQ(index->Load("h1")->back().ID, "job-1-youtube_shorts");
  EXPECT_EQ(index->Load("h1")->size(), 4u);
}

TEST_F(CutIndexTest, NothingIsRecordedWithoutIdOrResults) {
  // Three no-ops: a history id that trims to empty, an empty result list and a null store; none of
  // them writes a file.
  cuthistory::persistRenderedCuts(index.get(), "job-1", "  ", {{"instagram", "/o", {"/o/a.mp4"}, "", true}});
  cuthistory::persistRenderedCuts(index.get(), "job-1", "h2", {});
  cuthistory::persistRenderedCuts(nullptr, "job-1", "h2", {{"instagram", "/o", {"/o/a.mp4"}, "", true}});
  // fs::is_empty throws on a missing path, so this check also requires the folder to exist.
  EXPECT_TRUE(fs::is_empty(root / "users/local" / cuthistory::kFolder));
}

TEST_F(CutIndexTest, HistoryIdsAreCheckedInBothStores) {
  struct Case {
    std::string id;
    std::string error;
  };
  // Ids that are only whitespace trim to empty and get the empty message; either separator, or ..,
  // gives invalid history id.
  for (const Case& c : std::vector<Case>{{"", "empty history id"},
                                         {"   ", "empty history id"},
                                         {"../x", "invalid history id"},
                                         {"a/b", "invalid history id"},
                                         {"a\\b", "invalid history id"},
                                         {"..", "invalid history id"}}) {
    SCOPED_TRACE(c.id);
    auto l = index->Load(c.id);
    ASSERT_FALSE(l);
    EXPECT_EQ(l.error().Text(), c.error);
    auto d = drafts->Load(c.id);
    ASSERT_FALSE(d);
    EXPECT_EQ(d.error().Text(), c.error);
    // Save applies the same id check as Load, with the same messages.
    EXPECT_EQ(drafts->Save(c.id, "{}").error().Text(), c.error);
  }
  // With a valid id, empty content is refused on its own.
  EXPECT_EQ(drafts->Save("ok", "").error().Text(), "empty draft");
}

TEST_F(CutIndexTest, RemoveFileDropsEmptiedSuccessesButKeepsFailures) {
  // All three records list /o/1.mp4, the last one with spaces around it; the second also carries
  // subtitles for both of its clips.
  ASSERT_TRUE(index->Append("h", {Record{"j-a", "t", "instagram", "/o", {"/o/1.mp4"}, "", true, "h"},
                                  Record{"j-b",
                                         "t",
                                         "tiktok",
                                         "/o",
                                         {"/o/1.mp4", "/o/2.mp4"},
                                         "",
                                         true,
                                         "h",
                                         {"/o/1.srt", "/o/1.vtt", "/o/2.srt", "/o/2.vtt"}},
                                  Record{"j-c", "t", "youtube_shorts", "/o", {" /o/1.mp4 "}, "bad", false, "h"}}));
  // The given path is trimmed and matched against trimmed stored paths. j-a, a success left
  // without files, is dropped; j-b keeps 2.mp4 and only the subtitles that share its stem; j-c, a
  // failure, stays with an empty file list.
  ASSERT_TRUE(index->RemoveFile("h", "  /o/1.mp4"));
  auto left = *index->Load("h");
  ASSERT_EQ(left.size(), 2u);
  EXPECT_EQ(left[0].ID, "j-b");
  EXPECT_EQ(left[0].Files, std::vector<std::string>{"/o/2.mp4"});
  EXPECT_EQ(left[0].SubtitleFiles, (std::vector<std::string>{"/o/2.srt", "/o/2.vtt"}))
      << "the clip's subtitles go with it";
  EXPECT_EQ(left[1].ID, "j-c");
  EXPECT_TRUE(left[1].Files.empty());
  EXPECT_EQ(index->RemoveFile("h", " ").error().Text(), "empty file path");
}

TEST_F(CutIndexTest, ClipLabelsRoundTripGoWithTheirClipAndNeverCostARecord) {
  // The two trailing members are left empty. Labels maps a clip path to a title and a second
  // string, here with quotes and braces that must come back unchanged after the round trip.
  PlatformResult ig{"instagram", "/o", {"/o/1.mp4", "/o/2.mp4"}, "", true, {}, {}};
  ig.Labels = {{"/o/1.mp4", {"Why \"50%\" fails", "A: b {c}"}}, {"/o/2.mp4", {"Second", ""}}};
  cuthistory::persistRenderedCuts(index.get(), "j", "h", {ig});
  EXPECT_EQ(index->Load("h")->front().Labels, ig.Labels);
  // Removing a clip also drops its label.
  ASSERT_TRUE(index->RemoveFile("h", "/o/1.mp4"));
  EXPECT_EQ(index->Load("h")->front().Labels,
            (std::map<std::string, cuthistory::ClipLabel>{{"/o/2.mp4", {"Second", ""}}}));

  // Labels of the wrong shape are left out; the record and its files stay.
  cutstest::Write(
      *index->path("odd"),
      R"({"v":1,"cuts":[{"id":"a","files":["/o/1.mp4"],"success":true,"labels":[1]},)"
      R"({"id":"b","files":["/o/2.mp4"],"success":true,"labels":{"/o/2.mp4":{"title":5},"/o/3.mp4":"x"}}]})");
  auto odd = index->Load("odd");
  ASSERT_TRUE(odd) << odd.error().Text();
  ASSERT_EQ(odd->size(), 2u);
  EXPECT_TRUE((*odd)[0].Labels.empty());
  EXPECT_EQ((*odd)[1].Labels, (std::map<std::string, cuthistory::ClipLabel>{{"/o/2.mp4", {"", ""}}}));
}

TEST_F(CutIndexTest, LoadReportsCorruptFilesAndClearIsIdempotent) {
  // Bad JSON fails with the prefix checked below, while a history with no file loads as an empty
  // list rather than an error.
  cutstest::Write(*index->path("bad"), "{not json");
  auto l = index->Load("bad");
  ASSERT_FALSE(l);
  EXPECT_TRUE(l.error().Text().starts_with("cut history json: ")) << l.error().Text();
  EXPECT_TRUE(index->Load("none")->empty());
  // Clearing a history whose file is already gone still succeeds.
  EXPECT_TRUE(index->Clear("bad"));
  EXPECT_TRUE(index->Clear("bad"));
  EXPECT_FALSE(fs::exists(*index->path("bad")));
}

TEST_F(CutIndexTest, AggregateCountsDeliveredClipsAndSkipsStrayFiles) {
  // Count adds up the files of successful records only: 2 from a and 1 from c make 3. The two
  // files of b are left out because b failed, yet its createdAt still sets the latest.
  ASSERT_TRUE(index->Append("h1", {Record{"a", "2024-05-01T10:00:00Z", "instagram", "/o", {"1", "2"}, "", true, ""},
                                   Record{"b", "2024-05-03T10:00:00Z", "tiktok", "/o", {"x", "y"}, "e", false, ""}}));
  ASSERT_TRUE(index->Append("h2", {Record{"c", "2024-05-02T10:00:00Z", "tiktok", "/o", {"3"}, "", true, ""}}));
  fs::path dir = root / "users/local" / cuthistory::kFolder;
  // Three stray entries: a valid index body under a .txt name, a broken file with an upper-case
  // extension, and a directory named .json. Aggregate still succeeds and the count stays 3, so
  // none of them is read as an index.
  cutstest::Write(dir / "notes.txt", R"({"cuts":[{"files":["z"],"success":true}]})");
  cutstest::Write(dir / "broken.JSON", "{");
  fs::create_directory(dir / "folder.json");
  auto agg = index->Aggregate();
  ASSERT_TRUE(agg) << agg.error().Text();
  EXPECT_EQ(agg->Count, 3);
  EXPECT_EQ(agg->LatestCreatedAt, "2024-05-03T10:00:00Z");  // greatest text, failed records included
}

TEST_F(CutIndexTest, ConcurrentAppendsLoseNothing) {
  std::vector<std::thread> threads;
  for (int t = 0; t < 8; ++t) {
    // Eight threads share one store object and one history, with five appends each, 40 records in
    // all; an ASSERT inside the lambda only ends that thread's loop.
    threads.emplace_back([&, t] {
      for (int i = 0; i < 5; ++i) {
        // The ids "t-i" are distinct across threads, so every one of the 40 must appear.
        ASSERT_TRUE(index->Append("h", {Record{fmt::format("{}-{}", t, i), "t", "p", "/o", {"f"}, "", true, "h"}}));
      }
    });
  }
  for (auto& th : threads) th.join();
  EXPECT_EQ(index->Load("h")->size(), 40u);
  // No temporary file is left beside the index.
  for (const auto& e : fs::directory_iterator(root / "users/local" / cuthistory::kFolder)) {
    EXPECT_FALSE(e.path().filename().string().starts_with(".rendered-cuts-")) << e.path();
  }
}

TEST_F(CutIndexTest, DraftStoreRoundTripsBytesAndReportsMissingDrafts) {
  auto missing = drafts->Load("h");
  ASSERT_FALSE(missing);
  // A missing draft is reported as a kNotExist error, not as an empty draft.
  EXPECT_TRUE(Is(missing.error(), kNotExist));
  // The id is trimmed, and the file is named after the trimmed id with -cut-draft.json appended,
  // inside users/local/history-drafts.
  ASSERT_TRUE(drafts->Save(" h ", "{\"a\":1}"));
  EXPECT_EQ(*drafts->Load("h"), "{\"a\":1}");
  EXPECT_TRUE(fs::exists(root / "users/local/history-drafts/h-cut-draft.json"));
  EXPECT_TRUE(drafts->Delete("h"));
  // Deleting a draft that is already gone also succeeds.
  EXPECT_TRUE(drafts->Delete("h"));
}

}  // namespace
}  // namespace brisklet
