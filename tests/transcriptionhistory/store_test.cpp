/*
 * Tests the transcription history store against a fresh temporary folder per test. It covers the
 * exact JSON written by Save, the identity filled on save, the loose decoding of files, listing
 * with previews, rereading when a file changes on disk, id checks, revisions, and records
 * surviving a killed save. Dirs hands the store a subfolder of the temp dir, so records land in
 * tmp/history as "<id>.json". The kill test forks a child that saves in a loop and kills it while
 * it writes.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <functional>
#include <regex>
#include <thread>

#include "base/fs.h"
#include "infrastructure/transcriptionhistory/store.h"
#include "support/wait_until.h"
#include "txsupport/tx_support.h"

using namespace brisklet;
using namespace brisklet::transcriptionhistory;
using entity::Timestamp;
using entity::TranscriptionHistoryRecord;
using txtest::TempDir;

namespace {

// Each Subdir call creates root/name if needed and returns it. Because create_directories is
// called without an error code, a failure throws instead of returning an error.
class Dirs : public storedir::DirProvider {
 public:
  explicit Dirs(std::filesystem::path root) : root_(std::move(root)) {}
  Result<std::filesystem::path> Subdir(const std::string& name) const override {
    std::filesystem::create_directories(root_ / name);
    return root_ / name;
  }

 private:
  std::filesystem::path root_;
};

class StoreTest : public ::testing::Test {
 protected:
  // Members are built in declaration order, so tmp exists before store is given its path.
  StoreTest() : store(std::make_shared<Dirs>(tmp.path())) {}
  std::filesystem::path file(const std::string& name) const { return tmp / "history" / name; }
  ContextPtr ctx = Context::Background();
  TempDir tmp;
  Store store;
};

TEST_F(StoreTest, WritesTheDocumentedFormat) {
  TranscriptionHistoryRecord full;
  full.ID = "rec-1";
  full.SourceFilePath = "/videos/a<b>&c.mp4";
  full.CreatedAt = *Timestamp::Parse("2024-05-01T09:30:00.1234Z");
  full.FullText = "Tom & Jerry say \"<hi>\"\n";
  full.Words = {{"Tom", 0, 400}, {"&", 400, 500, true}};
  full.Phrases = {{"Tom & Jerry", 0, 1200}};
  full.Language = "auto";
  full.DetectedLanguage = "en";
  full.DurationMs = 1200;
  full.WatermarkImagePath = "/img/logo.png";
  full.WatermarkPosition = "top_left";
  full.CutEffectStart = "fade";
  full.CutEffectEnd = "vignette_end";
  full.BackgroundAudioPath = "/a/music.mp3";
  full.BackgroundAudioVolume = 0.25;
  // Written to the file even though it is 0, because it was set.
  full.AudioStartOffsetMs = 0;
  ASSERT_TRUE(store.Save(ctx, &full));
  EXPECT_EQ(txtest::readFile(file("rec-1.json")), R"({
  "id": "rec-1",
  "source_file_path": "/videos/a\u003cb\u003e\u0026c.mp4",
  "created_at": "2024-05-01T09:30:00.1234Z",
  "full_text": "Tom \u0026 Jerry say \"\u003chi\u003e\"\n",
  "words": [
    {
      "text": "Tom",
      "start_ms": 0,
      "end_ms": 400
    },
    {
      "text": "\u0026",
      "start_ms": 400,
      "end_ms": 500,
      "edited": true
    }
  ],
  "phrases": [
    {
      "text": "Tom \u0026 Jerry",
      "start_ms": 0,
      "end_ms": 1200
    }
  ],
  "language": "auto",
  "detected_language": "en",
  "duration_ms": 1200,
  "watermark_image_path": "/img/logo.png",
  "watermark_position": "top_left",
  "cut_effect_start": "fade",
  "cut_effect_end": "vignette_end",
  "background_audio_path": "/a/music.mp3",
  "background_audio_volume": 0.25,
  "audio_start_offset_ms": 0,
  "revision": ")" + full.Revision + R"("
}
)");

  TranscriptionHistoryRecord bare;
  bare.ID = "rec-2";
  bare.CreatedAt = *Timestamp::Parse("2024-05-01T09:30:00+02:00");
  bare.FullText = "caf\xC3\xA9 \xE2\x80\xA8 \x01";
  bare.BackgroundAudioVolume = 1;
  ASSERT_TRUE(store.Save(ctx, &bare));
  EXPECT_EQ(txtest::readFile(file("rec-2.json")), R"({
  "id": "rec-2",
  "source_file_path": "",
  "created_at": "2024-05-01T09:30:00+02:00",
  "full_text": "café \u2028 \u0001",
  "words": null,
  "language": "",
  "detected_language": "",
  "duration_ms": 0,
  "background_audio_volume": 1,
  "revision": ")" + bare.Revision + R"("
}
)");
  // The file mode must be 0666 filtered by the process umask. umask can only be read by setting
  // it, so it is set and then put back.
  struct stat st {};
  ASSERT_EQ(::stat(file("rec-2.json").c_str(), &st), 0);
  mode_t mask = ::umask(0);
  ::umask(mask);
  EXPECT_EQ(st.st_mode & 0777, 0666 & ~mask);
}

TEST_F(StoreTest, SaveFillsIdentityAndReadsBack) {
  // A null record is refused with "nil record".
  EXPECT_EQ(store.Save(ctx, nullptr).error().Text(), "nil record");
  TranscriptionHistoryRecord rec;
  rec.FullText = "hello";
  rec.Words = {{"hello", 1200, 1500}};
  rec.AudioStartOffsetMs = 1200;
  auto before = Timestamp::NowUTC();
  // With no ID given, Save fills a version-4 UUID and a UTC creation time no earlier than the
  // moment before the call.
  ASSERT_TRUE(store.Save(ctx, &rec));
  EXPECT_TRUE(
      std::regex_match(rec.ID, std::regex("[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}")))
      << rec.ID;
  EXPECT_GE(rec.CreatedAt, before);
  EXPECT_TRUE(rec.CreatedAt.RFC3339Nano().ends_with("Z"));

  auto got = store.Get(ctx, rec.ID);
  ASSERT_TRUE(got) << got.error().Text();
  EXPECT_EQ(got->CreatedAt, rec.CreatedAt);
  EXPECT_EQ(got->Words, rec.Words);
  EXPECT_TRUE(got->Phrases.empty());
  // An offset that was set reads back as set, including its value.
  EXPECT_EQ(got->AudioStartOffsetMs, std::optional<int64_t>(1200));
  EXPECT_EQ(EncodeRecord(*got), txtest::readFile(file(rec.ID + ".json"))) << "a record reads back to the same file";
}

// Member names match in any case and any order, and unknown members are skipped. A word missing
// its start gets 0. created_at keeps nanoseconds and the -03:30 offset, and its UTC form is
// 03:04:05 plus 3:30, which is 06:34:05Z.
TEST(RecordDecode, AcceptsAnyOrderAndCaseAndIgnoresUnknownMembers) {
  auto rec = DecodeRecord(R"({"extra": [1, 2], "Duration_MS": 7, "words": [{"END_MS": 9, "text": "x"}],
    "ID": "abc", "created_at": "2023-01-02T03:04:05.000000001-03:30", "background_audio_volume": 0.5,
    "phrases": null})");
  ASSERT_TRUE(rec) << rec.error().Text();
  EXPECT_EQ(rec->ID, "abc");
  EXPECT_EQ(rec->DurationMs, 7);
  EXPECT_EQ(rec->Words, (std::vector<entity::Word>{{"x", 0, 9}}));
  EXPECT_EQ(rec->CreatedAt.RFC3339Nano(), "2023-01-02T03:04:05.000000001-03:30");
  EXPECT_EQ(rec->CreatedAt.RFC3339UTC(), "2023-01-02T06:34:05Z");
  EXPECT_FALSE(rec->AudioStartOffsetMs.has_value()) << "absent in old records";

  // Rejected: cut-off JSON, a top-level array, a number given as a string, a fractional duration,
  // an unreadable time, and a string where a word time must be a number.
  for (const char* bad : {"{", "[]", R"({"duration_ms": "7"})", R"({"duration_ms": 1.5})",
                          R"({"created_at": "yesterday"})", R"({"words": [{"start_ms": "0"}]})"}) {
    EXPECT_FALSE(DecodeRecord(bad)) << bad;
  }
}

// Previews are cut at 160 characters counted as code points, not bytes. 170 two-byte characters
// give 320 bytes plus the suffix, 200 letters give 160 plus the suffix, and exactly 160 is kept
// whole with no suffix. "mid" is at +05:00, still between the other two in UTC, so the order is
// new, mid, old.
TEST_F(StoreTest, ListsNewestFirstWithPreviews) {
  std::string long200(200, 'a'), exact160(160, 'b'), accented;
  for (int i = 0; i < 170; ++i) accented += "\xC3\xA9";  // é
  struct Seed {
    std::string id, text, created;
  };
  for (const auto& s : std::vector<Seed>{{"old", long200, "2024-01-01T00:00:00Z"},
                                         {"new", exact160, "2024-03-01T00:00:00Z"},
                                         {"mid", accented, "2024-02-01T00:00:00+05:00"}}) {
    TranscriptionHistoryRecord r;
    r.ID = s.id;
    r.FullText = s.text;
    r.CreatedAt = *Timestamp::Parse(s.created);
    r.DurationMs = 1000;
    ASSERT_TRUE(store.Save(ctx, &r));
  }
  // An upper-case extension still counts as a record for List and DeleteAll. List skips the
  // corrupt file, and a .txt file and a folder named like a record are left alone.
  std::filesystem::rename(file("mid.json"), file("mid.JSON"));
  txtest::writeFile(file("corrupt.json"), "{ not json");
  txtest::writeFile(file("notes.txt"), "{}");
  std::filesystem::create_directory(file("folder.json"));

  auto list = store.List(ctx);
  ASSERT_TRUE(list) << list.error().Text();
  ASSERT_EQ(list->size(), 3u);
  EXPECT_EQ((*list)[0].ID, "new");
  EXPECT_EQ((*list)[1].ID, "mid");
  EXPECT_EQ((*list)[2].ID, "old");
  EXPECT_EQ((*list)[0].Preview, exact160);
  EXPECT_EQ((*list)[1].Preview, accented.substr(0, 320) + "\xE2\x80\xA6");
  EXPECT_EQ((*list)[2].Preview, long200.substr(0, 160) + "\xE2\x80\xA6");
  EXPECT_EQ((*list)[2].DurationMs, 1000);

  EXPECT_FALSE(store.Get(ctx, "corrupt")) << "a corrupt file still fails Get";
  ASSERT_TRUE(store.DeleteAll(ctx));
  EXPECT_FALSE(std::filesystem::exists(file("new.json")));
  EXPECT_FALSE(std::filesystem::exists(file("mid.JSON")));
  EXPECT_FALSE(std::filesystem::exists(file("corrupt.json")));
  EXPECT_TRUE(std::filesystem::exists(file("notes.txt")));
  EXPECT_TRUE(std::filesystem::is_directory(file("folder.json")));
  EXPECT_TRUE(store.List(ctx)->empty());
}

// Records are kept decoded between reads; whatever another writer does to the file shows at once.
TEST_F(StoreTest, AFileChangedOnDiskIsReadAgain) {
  TranscriptionHistoryRecord r;
  r.ID = "talk";
  r.FullText = "first version";
  ASSERT_TRUE(store.Save(ctx, &r));
  ASSERT_EQ(store.Get(ctx, "talk")->FullText, "first version");
  ASSERT_EQ(store.List(ctx)->at(0).Preview, "first version");

  // Same length each time, so only the file's identity or times can tell the versions apart.
  auto replaced = [&](const std::string& text) {
    TranscriptionHistoryRecord other = r;
    other.FullText = text;
    return EncodeRecord(other);
  };
  // Two ways another writer may change the file: a rename gives it a new identity, while an
  // in-place rewrite keeps the identity and changes only its times.
  const std::vector<std::pair<std::string, std::function<void(const std::string&)>>> writers = {
      {"renamed over it", [&](const std::string& text) { ASSERT_TRUE(WriteFileAtomic(file("talk.json"), text)); }},
      {"rewritten in place a moment later",
       [&](const std::string& text) {
         std::this_thread::sleep_for(std::chrono::milliseconds(30));  // past the file system's clock tick
         std::ofstream(file("talk.json"), std::ios::trunc) << text;
       }},
  };
  for (const auto& [how, write] : writers) {
    // Each description's first 13 characters, the same length as "first version", so the file size
    // never changes.
    const std::string text = how.substr(0, 13);
    write(replaced(text));
    auto got = store.Get(ctx, "talk");
    ASSERT_TRUE(got) << how;
    EXPECT_EQ(got->FullText, text) << how;
    EXPECT_EQ(store.List(ctx)->at(0).Preview, text) << how;
  }

  std::filesystem::remove(file("talk.json"));
  // A removed file must not be served from the cache.
  EXPECT_FALSE(store.Get(ctx, "talk")) << "a removed file is not served from memory";
  EXPECT_TRUE(store.List(ctx)->empty());
}

TEST_F(StoreTest, IdentifiersAreCheckedOnReadAndDelete) {
  // Empty ids, ".." sequences, backslashes and an absolute path all give "invalid id" for both Get
  // and Delete.
  for (const std::string id : {"", "a..b", "..", "a\\b", "/etc/passwd"}) {
    auto got = store.Get(ctx, id);
    ASSERT_FALSE(got) << id;
    EXPECT_EQ(got.error().Text(), "invalid id") << id;
    EXPECT_EQ(store.Delete(ctx, id).error().Text(), "invalid id") << id;
  }
  auto slash = store.Get(ctx, "sub/rec");
  ASSERT_FALSE(slash);
  EXPECT_NE(slash.error().Text(), "invalid id") << "a forward slash passes the check";
  EXPECT_TRUE(Is(slash.error(), kNotExist)) << slash.error().Text();

  auto missing = store.Get(ctx, "nope");
  ASSERT_FALSE(missing);
  // A missing record reports the open error with the full path of "<id>.json".
  EXPECT_EQ(missing.error().Text(), "open " + file("nope.json").string() + ": no such file or directory");

  TranscriptionHistoryRecord r;
  r.ID = "gone";
  ASSERT_TRUE(store.Save(ctx, &r));
  EXPECT_TRUE(store.Delete(ctx, "gone"));
  // Delete succeeds again on a record that is already gone.
  EXPECT_TRUE(store.Delete(ctx, "gone")) << "deleting a missing file succeeds";
}

}  // namespace

namespace {

// Every Save stores a fresh revision with the record and reports it back in rec.
TEST_F(StoreTest, EverySaveGivesANewRevisionAndOlderRecordsDeriveOne) {
  TranscriptionHistoryRecord rec;
  rec.ID = "rev";
  rec.Words = {{"a", 0, 10, true}};
  ASSERT_TRUE(store.Save(ctx, &rec));
  const std::string first = rec.Revision;
  EXPECT_EQ(store.Get(ctx, "rev")->Revision, first);
  EXPECT_TRUE(store.Get(ctx, "rev")->Words[0].Edited);
  ASSERT_TRUE(store.Save(ctx, &rec));
  EXPECT_NE(rec.Revision, first);
  EXPECT_EQ(store.Get(ctx, "rev")->Revision, rec.Revision);

  // A file written before revisions existed: the same text gives the same revision, another
  // text another one.
  std::string old = R"({"id": "old", "full_text": "one", "words": null})";
  // Files without a revision get one derived from their content: a and b decode the same text and
  // match, while c's other text differs. Each derived revision is 17 characters long.
  auto a = DecodeRecord(old), b = DecodeRecord(old), c = DecodeRecord(R"({"id": "old", "full_text": "two"})");
  ASSERT_TRUE(a && b && c);
  EXPECT_EQ(a->Revision, b->Revision);
  EXPECT_NE(a->Revision, c->Revision);
  EXPECT_EQ(a->Revision.size(), 17u);
}

// A process killed in the middle of saving leaves the record readable: the old one or the new
// one, whole.
TEST_F(StoreTest, AKillDuringASaveLeavesAWholeRecord) {
  TranscriptionHistoryRecord rec;
  rec.ID = "big";
  rec.FullText = "old";
  rec.Words = {{"old", 0, 1}};
  ASSERT_TRUE(store.Save(ctx, &rec));
  // In each of three rounds a forked child saves a 200000-word record endlessly. The parent waits
  // for the child's ".big.json.tmp-" file to appear, then kills it with SIGKILL. Get must then
  // return the old record or the new one, each with its full word count.
  for (int round = 0; round < 3; ++round) {
    pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      TranscriptionHistoryRecord next = rec;
      next.FullText = "new";
      next.Words.assign(200000, {"new", 0, 1});
      // The child never leaves this loop, so it never reaches the parent's code below.
      for (;;) (void)store.Save(Context::Background(), &next);  // killed by the parent
    }
    // Killed while its temporary file is being written (before the rename).
    const bool writing = tests::WaitUntil([&] {
      for (const auto& e : std::filesystem::directory_iterator(tmp.path() / "history")) {
        if (e.path().filename().string().starts_with(".big.json.tmp-")) return true;
      }
      return false;
    });
    EXPECT_TRUE(writing) << "the save never started writing";
    ::kill(pid, SIGKILL);
    int status = 0;
    ::waitpid(pid, &status, 0);
    auto got = store.Get(ctx, "big");
    ASSERT_TRUE(got) << got.error().Text();
    EXPECT_TRUE(got->FullText == "old" ? got->Words.size() == 1 : got->Words.size() == 200000);
    auto list = store.List(ctx);
    ASSERT_TRUE(list);
    // The leftover temporary file from the killed save does not add a second entry.
    EXPECT_EQ(list->size(), 1u) << "a leftover temporary file is not listed";
    // Leftovers are removed so the next round's wait only finds the new child's file.
    for (const auto& e : std::filesystem::directory_iterator(tmp.path() / "history")) {
      if (e.path().filename().string().starts_with(".big.json.tmp-")) std::filesystem::remove(e.path());
    }
  }
}

}  // namespace
