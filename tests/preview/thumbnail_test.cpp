/*
 * Tests frame grabbing through ffmpeg, the naming of side-car images, the fallback to the cache
 * folder and the Base64 loaders. The fixture makes three real videos once in a private temporary
 * folder, and every test reads and writes in that shared folder. Many cases pass shell scripts as
 * the tool through ToolPaths. These scripts record their arguments, fail, write nothing, or leave
 * chosen bytes, so each branch can be reached without ffmpeg's real output. Tests that touch the
 * cache point XDG_CACHE_HOME at their own folder and put the earlier value back at the end.
 */
#include "infrastructure/ffmpeg/media/thumbnail.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utime.h>

#include <chrono>
#include <thread>

#include "preview/media_fixture.h"
#include "text/quote.h"

namespace brisklet::ffmpeg {
namespace {

using namespace brisklet::testing_media;

class ThumbnailTest : public ::testing::Test {
 protected:
  // Runs once, before the first test of the suite, so every test shares these videos. three.mp4
  // gets the small last argument, and the first-frame case below expects it to work with fewer
  // than ten frames.
  static void SetUpTestSuite() {
    dir = PrivateTmp() / "thumbs";
    fs::create_directories(dir);
    MakeVideo(dir / "wide.mp4", "1280x720", 30);
    MakeVideo(dir / "small.mp4", "320x240", 30);
    MakeVideo(dir / "three.mp4", "640x360", 3);
  }
  // Joins a bare name onto the shared folder. It is used both for the sample videos and for the
  // output images.
  static std::string V(const std::string& name) { return (dir / name).string(); }
  // A stand-in ffmpeg that records its arguments (one a line) and writes "JPEG" to its last one.
  static ToolPaths Recorder() {
    // The script writes args.txt in its own folder (dirname "$0"), which is the shared folder.
    // Each run therefore overwrites the record of the run before it.
    return {WriteScript(dir, "record.sh",
                        "for a in \"$@\"; do echo \"$a\"; done > \"$(dirname \"$0\")/args.txt\"\n"
                        "for a in \"$@\"; do last=\"$a\"; done\nprintf JPEG > \"$last\"\n")
                .string()};
  }
  // Splits args.txt on newlines, so each entry is one argument of the latest Recorder run. An
  // argument that contained a newline would show up as two entries.
  static std::vector<std::string> RecordedArgs() {
    std::vector<std::string> out;
    std::istringstream in(ReadText(dir / "args.txt"));
    for (std::string line; std::getline(in, line);) out.push_back(line);
    return out;
  }
  // Inline static, so SetUpTestSuite can set it before any fixture instance exists. Files made by
  // one test stay there for later tests.
  static inline fs::path dir;
  ContextPtr ctx = Context::Background();
};

// Width is capped at 480 and the height keeps the aspect, rounded to even. For 1280x720 that is
// 480 and 720*480/1280 = 270. The 320x240 video is already narrower, so it is left at 320x240. For
// 640x360 the result is again 480x270.
TEST_F(ThumbnailTest, ImagesAreJPEGAtMost480WideWithEvenHeight) {
  struct Case {
    std::string video;
    int width, height;
  };
  for (const Case& c : std::vector<Case>{{"wide.mp4", 480, 270}, {"small.mp4", 320, 240}, {"three.mp4", 480, 270}}) {
    SCOPED_TRACE(c.video);
    std::string first = V(c.video + ".first.jpg"), at = V(c.video + ".at.jpg");
    // This call asks for the tenth frame (n == 9). three.mp4 cannot supply it, so passing here
    // depends on the plain-scale fallback.
    ASSERT_TRUE(ExtractFirstFrameJPEG(ctx, V(c.video), first)) << "fewer than ten frames must still work";
    ASSERT_TRUE(ExtractFrameAtMs(ctx, V(c.video), at, 40));
    for (const auto& img : {first, at}) {
      EXPECT_TRUE(IsJPEG(ReadText(img)));
      EXPECT_EQ(ProbeSize(img), std::make_pair(c.width, c.height));
    }
  }
}

// The input is padded with spaces, yet the recorded -i value is the bare path, so the input is
// trimmed. 1500 ms becomes seconds with three decimals. -ss comes before -i, and the output path
// is always the last argument.
TEST_F(ThumbnailTest, ToolArgumentsAreExact) {
  ASSERT_TRUE(ExtractFrameAtMs(ctx, " " + V("wide.mp4") + " ", V("o.jpg"), 1500, Recorder()));
  EXPECT_EQ(RecordedArgs(),
            (std::vector<std::string>{"-hide_banner", "-loglevel", "error", "-y", "-ss", "1.500", "-i", V("wide.mp4"),
                                      "-frames:v", "1", "-vf", "scale='min(480,iw)':-2", "-q:v", "4", V("o.jpg")}));
  ASSERT_TRUE(ExtractFrameAtMs(ctx, V("wide.mp4"), V("o.jpg"), 0, Recorder()));
  // Index 5 is the value after -ss. Zero milliseconds is still passed as "0.000".
  EXPECT_EQ(RecordedArgs().at(5), "0.000");

  // The first-frame grab has no -ss. Its filter escapes the comma inside eq(n\,9), so the comma is
  // not read as a separator between two filters.
  ASSERT_TRUE(ExtractFirstFrameJPEG(ctx, V("wide.mp4"), V("o.jpg"), Recorder()));
  EXPECT_EQ(RecordedArgs(),
            (std::vector<std::string>{"-hide_banner", "-loglevel", "error", "-y", "-i", V("wide.mp4"), "-frames:v", "1",
                                      "-vf", "select=eq(n\\,9),scale='min(480,iw)':-2", "-q:v", "4", V("o.jpg")}));
}

// The script exits 0 without writing when any argument starts with "select". The select run
// therefore "succeeds" with no output, and only a second run with the plain scale filter can
// produce fb.jpg.
TEST_F(ThumbnailTest, FirstFrameFallsBackToPlainScaleWhenTheTenthFrameIsMissing) {
  // Writes nothing when asked for the tenth frame, an image otherwise.
  ToolPaths tool = {WriteScript(dir, "no_tenth.sh",
                                "for a in \"$@\"; do last=\"$a\"; case \"$a\" in select*) exit 0;; esac; done\n"
                                "printf JPEG > \"$last\"\n")
                        .string()};
  // Removes any fb.jpg left by an earlier run, so only the fallback run can make the check below
  // pass.
  fs::remove(V("fb.jpg"));
  ASSERT_TRUE(ExtractFirstFrameJPEG(ctx, V("wide.mp4"), V("fb.jpg"), tool));
  // "JPEG" is just what the script prints, so this proves the fallback ran. It does not validate
  // the file as an image.
  EXPECT_EQ(ReadText(V("fb.jpg")), "JPEG");
}

TEST_F(ThumbnailTest, FailuresCarryTheirMessages) {
  ToolPaths failing = {WriteScript(dir, "fail.sh", "echo boom\nexit 3\n").string()};
  ToolPaths silent = {WriteScript(dir, "silent.sh", "exit 0\n").string()};
  ToolPaths empty = {WriteScript(dir, "empty.sh", "for a in \"$@\"; do last=\"$a\"; done\n: > \"$last\"\n").string()};
  // The output is removed first so that the silent script's case really meets a missing file.
  std::string out = V("missing_out.jpg");
  fs::remove(out);
  struct Case {
    Status got;
    std::string want;
  };
  // Elements of a braced list are evaluated in order. The silent script therefore runs before
  // empty.sh truncates out into an empty file, and each case sees the state it expects. For
  // "a.b\\clip" the expected empty extension shows that the dot before the backslash is not taken
  // as an extension.
  std::vector<Case> cases = {
      {ExtractFrameAtMs(ctx, "", out, 0), "extract frame: empty input path"},
      {ExtractFrameAtMs(ctx, V("wide.mp4"), " ", 0), "extract frame: empty output path"},
      {ExtractFrameAtMs(ctx, "a.b\\clip", out, 0), "extract frame: unsupported extension: "},
      {ExtractFrameAtMs(ctx, "clip.txt", out, 0), "extract frame: unsupported extension: .txt"},
      {ExtractFrameAtMs(ctx, V("wide.mp4"), out, 1500, failing),
       "extract frame at 1500ms [" + out + "]: exit status 3\nboom\n"},
      {ExtractFrameAtMs(ctx, V("wide.mp4"), out, 7, silent),
       "extract frame at 7ms: output not created: stat " + out + ": no such file or directory"},
      {ExtractFrameAtMs(ctx, V("wide.mp4"), out, 7, empty), "extract frame at 7ms: output is empty"},
      {ExtractFirstFrameJPEG(ctx, "", out), "extract thumbnail: empty input path"},
      {ExtractFirstFrameJPEG(ctx, V("wide.mp4"), ""), "extract thumbnail: empty output path"},
      {ExtractFirstFrameJPEG(ctx, "x.MP3", out), "extract thumbnail: unsupported video extension: .MP3"},
      {ExtractFirstFrameJPEG(ctx, V("wide.mp4"), out, failing),
       "extract thumbnail ffmpeg [" + out + "]: exit status 3\nboom\n"},
      {ExtractFirstFrameJPEG(ctx, V("wide.mp4"), out, {"/nonexistent/ffmpeg"}),
       "extract thumbnail ffmpeg [" + out + "]: fork/exec /nonexistent/ffmpeg: no such file or directory\n"},
  };
  for (size_t i = 0; i < cases.size(); ++i) {
    SCOPED_TRACE(i);
    // Every case must fail. SCOPED_TRACE(i) tells which index broke when the message differs.
    ASSERT_FALSE(cases[i].got);
    EXPECT_EQ(cases[i].got.error().Text(), cases[i].want);
  }
}

// Only the last extension is replaced: clip.final.mp4 gives clip.final_thumbnail.jpg. The path is
// trimmed and "." and ".." are folded away. Relative paths are anchored at the current directory.
// Extensions match without regard to case (.MOV, .OGV), and a dot in a folder name does not count.
TEST_F(ThumbnailTest, SidecarPaths) {
  auto cwd = fs::current_path().string();
  EXPECT_EQ(ThumbnailImagePath("/v/clip.final.mp4").value(), "/v/clip.final_thumbnail.jpg");
  EXPECT_EQ(PreviewImagePath(" /v/./x/../clip.MOV ").value(), "/v/clip_preview.jpg");
  EXPECT_EQ(ThumbnailImagePath("rel/clip.mkv").value(), cwd + "/rel/clip_thumbnail.jpg");
  EXPECT_EQ(ThumbnailImagePath("  ").error().Text(), "thumbnail image path: empty video path");
  EXPECT_EQ(PreviewImagePath("/v/a.b/clip").error().Text(), "preview image path: unsupported video extension: ");
  EXPECT_TRUE(IsVideoThumbnailPath(" /x/A.OGV "));
  EXPECT_FALSE(IsVideoThumbnailPath("/x/a.mp4/clip"));
}

TEST_F(ThumbnailTest, EnsureThumbnailRebuildsOnlyWhenOlderThanTheVideo) {
  fs::path video = dir / "ensure.mp4";
  fs::copy_file(dir / "small.mp4", video, fs::copy_options::overwrite_existing);
  fs::path thumb = dir / "ensure_thumbnail.jpg";
  fs::remove(thumb);

  // The first call has no image yet, so it builds one with the real tool and returns the side-car
  // path.
  auto made = EnsureThumbnailImage(ctx, video.string());
  ASSERT_TRUE(made) << made.error().Text();
  EXPECT_EQ(*made, thumb.string());
  const std::string first = ReadText(thumb);
  EXPECT_TRUE(IsJPEG(first));

  // Newer than the video: untouched, even with a tool that would fail.
  ToolPaths failing = {WriteScript(dir, "fail2.sh", "exit 1\n").string()};
  // The image is newer than the video, so the failing script is never run and the call still
  // succeeds.
  ASSERT_TRUE(EnsureThumbnailImage(ctx, video.string(), failing));
  EXPECT_EQ(ReadText(thumb), first);

  // Older than the video: rebuilt in place; a failed rebuild leaves the earlier image as it was.
  struct utimbuf old {
    1000, 1000
  };
  ASSERT_EQ(::utime(thumb.c_str(), &old), 0);
  // The rebuild is attempted and fails. The earlier bytes stay, and the check at the end of this
  // test finds no ".brisklet-img-" temporary file, consistent with writing aside and replacing
  // only on success.
  auto failed = EnsureThumbnailImage(ctx, video.string(), failing);
  ASSERT_FALSE(failed);
  EXPECT_EQ(ReadText(thumb), first);
  // A null times argument sets the video's times to now. Together with the next line, this makes
  // the image older again before a rebuild with the real tool.
  ASSERT_EQ(::utime(video.c_str(), nullptr), 0);
  ASSERT_EQ(::utime(thumb.c_str(), &old), 0);
  ASSERT_EQ(EnsureThumbnailImage(ctx, video.string()).value(), thumb.string());
  EXPECT_TRUE(IsJPEG(ReadText(thumb)));
  // The check is strictly greater, so a rebuilt image carries a newer time than the video it came
  // from.
  EXPECT_GT(fs::last_write_time(thumb), fs::last_write_time(video));
  EXPECT_EQ(CountWithPrefix(dir, ".brisklet-img-"), 0) << "no temporary image is left";

  // A folder is refused by its file type, and the path is shown quoted by GoQuote.
  EXPECT_EQ(EnsureThumbnailImage(ctx, dir.string()).error().Text(),
            "ensure thumbnail: " + GoQuote(dir.string()) + " is a folder, not a regular file");
  // A missing video reports the stat failure with the raw, unquoted path.
  EXPECT_EQ(EnsureThumbnailImage(ctx, (dir / "gone.mp4").string()).error().Text(),
            "ensure thumbnail: stat " + (dir / "gone.mp4").string() + ": no such file or directory");
}

// A source video's thumbnail is made in the program's cache, never beside the user's video; only
// the program's own (marked) image at the side-car name is ever read.
TEST_F(ThumbnailTest, Base64Loaders) {
  // Each cache test uses its own XDG_CACHE_HOME under the private temp folder, so the cached paths
  // never collide between tests.
  const fs::path cache = PrivateTmp() / "cache-loaders";
  const char* oldCache = std::getenv("XDG_CACHE_HOME");
  const std::string saved = oldCache ? oldCache : "";
  setenv("XDG_CACHE_HOME", cache.c_str(), 1);
  fs::path video = dir / "b64.mp4";
  fs::copy_file(dir / "small.mp4", video, fs::copy_options::overwrite_existing);
  fs::path thumb = dir / "b64_thumbnail.jpg";
  fs::remove(thumb);
  // The cache path is computed before any image exists there. It depends on the video path alone.
  const std::string cached = CachedThumbnailImagePath(video.string()).value();

  // No image anywhere yields an empty string, not an error.
  EXPECT_EQ(GetThumbnailBase64(ctx, video.string()).value(), "") << "no thumbnail yet is not an error";
  WriteText(thumb, "foobar");
  // A file at the side-car name that the program has not marked is ignored and reads as empty.
  EXPECT_EQ(GetThumbnailBase64(ctx, video.string()).value(), "") << "the user's own picture at that name";
  ASSERT_TRUE(MarkOwnImage(thumb.string()));
  // Once marked, its bytes are read: "foobar" encodes to "Zm9vYmFy".
  EXPECT_EQ(GetThumbnailBase64(ctx, video.string()).value(), "Zm9vYmFy") << "an earlier thumbnail of the program";
  fs::remove(thumb);

  // Always made afresh, even over a current thumbnail of its own.
  auto fresh = GenerateThumbnailBase64(ctx, video.string());
  ASSERT_TRUE(fresh) << fresh.error().Text();
  // A JPEG begins with the bytes FF D8 FF, which encode to "/9j/".
  EXPECT_TRUE(fresh->starts_with("/9j/")) << "Base64 of a JPEG";
  EXPECT_EQ(*fresh, Base64Encode(ReadText(cached)));
  EXPECT_FALSE(fs::exists(thumb)) << "nothing is added beside the user's video";
  EXPECT_EQ(GetThumbnailBase64(ctx, video.string()).value(), *fresh);
  ToolPaths stamp = {
      WriteScript(dir, "stamp.sh", "for a in \"$@\"; do last=\"$a\"; done\nprintf again > \"$last\"\n").string()};
  // The stamp script's output replaces the earlier cached image, and the call returns the new
  // bytes' Base64.
  ASSERT_EQ(GenerateThumbnailBase64(ctx, video.string(), stamp).value(), Base64Encode("again"));
  EXPECT_EQ(ReadText(cached), "again") << "its own earlier image is replaced";
  EXPECT_EQ(GenerateThumbnailBase64(ctx, dir.string()).error().Text(),
            "generate thumbnail base64: " + GoQuote(dir.string()) + " is a folder, not a regular file");
  ToolPaths failing = {WriteScript(dir, "fail3.sh", "exit 1\n").string()};
  auto failed = GenerateThumbnailBase64(ctx, video.string(), failing);
  ASSERT_FALSE(failed);
  // The failure keeps the inner error text after its own "generate thumbnail base64: " prefix.
  EXPECT_TRUE(failed.error().Text().starts_with("generate thumbnail base64: extract thumbnail ffmpeg ["));
  EXPECT_EQ(ReadText(cached), "again") << "a failed run changes nothing";
  EXPECT_EQ(CountWithPrefix(fs::path(cached).parent_path(), ".brisklet-img-"), 0) << "nor leaves its temporary image";
  if (oldCache) {
    setenv("XDG_CACHE_HOME", saved.c_str(), 1);
  } else {
    unsetenv("XDG_CACHE_HOME");
  }

  WriteText(dir / "empty.jpg", "");
  EXPECT_EQ(LoadImageBase64((dir / "empty.jpg").string()).error().Text(), "load image base64: empty image file");
  EXPECT_EQ(LoadImageBase64(" ").error().Text(), "load image base64: empty image path");
  // This covers padding. One byte gives "Zg==", two give "Zm8=", three give "Zm9v". The bytes FF
  // FE 00 give "//4A", which shows high bytes are read as unsigned and the embedded NUL counts
  // because the length is given explicitly.
  for (auto [in, out] : std::vector<std::pair<std::string, std::string>>{
           {"", ""}, {"f", "Zg=="}, {"fo", "Zm8="}, {"foo", "Zm9v"}, {std::string("\xff\xfe\x00", 3), "//4A"}}) {
    EXPECT_EQ(Base64Encode(in), out);
  }
}

TEST_F(ThumbnailTest, FrameAsBase64LeavesNoTemporaryFile) {
  // Every grab in this test goes to this folder, so any leftover files can be counted there.
  const fs::path scratch = dir / "scratch";
  fs::create_directories(scratch);
  // A stand-in that stops with its output still on disk, like a program killed mid-run.
  ToolPaths peek = {WriteScript(dir, "peek.sh",
                                "for a in \"$@\"; do last=\"$a\"; done\n"
                                "dirname \"$last\" > \"$(dirname \"$0\")/where.txt\"\nexit 1\n")
                        .string()};
  // peek records the folder of the output argument and then fails, which shows where the temporary
  // grab is placed.
  ASSERT_FALSE(ExtractFrameAtMsBase64(ctx, V("wide.mp4"), 500, scratch, peek));
  EXPECT_EQ(ReadText(dir / "where.txt"), scratch.string() + "\n") << "the grab goes to the given scratch folder";

  auto ok = ExtractFrameAtMsBase64(ctx, V("wide.mp4"), 500, scratch);
  ASSERT_TRUE(ok) << ok.error().Text();
  EXPECT_TRUE(ok->starts_with("/9j/"));

  ToolPaths failing = {WriteScript(dir, "fail4.sh", "exit 1\n").string()};
  auto bad = ExtractFrameAtMsBase64(ctx, V("wide.mp4"), 500, scratch, failing);
  ASSERT_FALSE(bad);
  EXPECT_TRUE(bad.error().Text().starts_with("extract frame base64: extract frame at 500ms [")) << bad.error().Text();
  // A .wav input is refused by extension before any tool runs.
  EXPECT_EQ(ExtractFrameAtMsBase64(ctx, "a.wav", 0, scratch).error().Text(),
            "extract frame base64: unsupported extension: .wav");

  // WithCancel returns the context and its cancel function. Calling the function before the grab
  // makes the grab fail.
  auto cancelled = Context::WithCancel(Context::Background());
  cancelled.second();
  EXPECT_FALSE(ExtractFrameAtMsBase64(cancelled.first, V("wide.mp4"), 500, scratch));
  // Whether the grab fails or is cancelled, no "brisklet_txframe_" file is left in scratch.
  EXPECT_EQ(CountWithPrefix(scratch, "brisklet_txframe_"), 0);
}

// A side-car name that holds a file this program did not write (the user's own picture, a link
// to anything) is never written, followed or removed, whether the tool succeeds or fails: the
// thumbnail goes to the cache instead. A video that is no regular file is refused at once.
TEST_F(ThumbnailTest, FilesTheProgramDidNotWriteAreNeverTouched) {
  const fs::path cache = PrivateTmp() / "cache-foreign";
  const char* oldCache = std::getenv("XDG_CACHE_HOME");
  const std::string saved = oldCache ? oldCache : "";
  setenv("XDG_CACHE_HOME", cache.c_str(), 1);
  // Videos that sit beside a foreign picture and beside a symlink named like their side-car.
  const fs::path own = dir / "foreign";
  fs::create_directories(own);
  for (auto name : {"x.mp4", "y.mp4"})
    fs::copy_file(dir / "small.mp4", own / name, fs::copy_options::overwrite_existing);
  WriteText(own / "x_thumbnail.jpg", "my picture");
  WriteText(own / "notes.txt", "my notes");
  fs::create_symlink(own / "notes.txt", own / "y_thumbnail.jpg");
  ToolPaths failing = {WriteScript(dir, "fail5.sh", "exit 1\n").string()};

  // Each video first meets a failing tool and then the real one. Both runs must leave the foreign
  // side-car entries alone, and the successful image comes from the cache.
  for (auto name : {"x.mp4", "y.mp4"}) {
    SCOPED_TRACE(name);
    const std::string video = (own / name).string();
    EXPECT_FALSE(GenerateThumbnailBase64(ctx, video, failing));
    auto made = GenerateThumbnailBase64(ctx, video);
    ASSERT_TRUE(made) << made.error().Text();
    EXPECT_EQ(*made, Base64Encode(ReadText(CachedThumbnailImagePath(video).value())));
  }
  EXPECT_EQ(ReadText(own / "x_thumbnail.jpg"), "my picture");
  // The link itself stays a link. Its target keeps its text, as the next check shows.
  EXPECT_TRUE(fs::is_symlink(own / "y_thumbnail.jpg"));
  EXPECT_EQ(ReadText(own / "notes.txt"), "my notes");
  EXPECT_EQ(CountWithPrefix(own, ".brisklet-img-"), 0);

  // A FIFO named like a video. Opening it for reading would block until a writer appears, so it
  // has to be refused by its file type.
  ASSERT_EQ(::mkfifo((own / "pipe.mp4").c_str(), 0600), 0);
  auto piped = GenerateThumbnailBase64(ctx, (own / "pipe.mp4").string());
  ASSERT_FALSE(piped);
  EXPECT_EQ(piped.error().Text(), "generate thumbnail base64: " + GoQuote((own / "pipe.mp4").string()) +
                                      " is a named pipe, not a regular file");
  if (oldCache) {
    setenv("XDG_CACHE_HOME", saved.c_str(), 1);
  } else {
    unsetenv("XDG_CACHE_HOME");
  }
}

TEST_F(ThumbnailTest, RemoveVideoWithItsImages) {
  fs::path video = dir / "gone_soon.mp4";
  // Each file gets one byte. The removal relies on the names alone, not on the content.
  for (auto name : {"gone_soon.mp4", "gone_soon_preview.jpg", "gone_soon_thumbnail.jpg"}) WriteText(dir / name, "x");
  ASSERT_TRUE(RemoveVideoAndAssociatedPreviews(video.string()));
  for (auto name : {"gone_soon.mp4", "gone_soon_preview.jpg", "gone_soon_thumbnail.jpg"}) {
    EXPECT_FALSE(fs::exists(dir / name)) << name;
  }
  // Paths that are already gone, and an empty path, both count as success.
  EXPECT_TRUE(RemoveVideoAndAssociatedPreviews(video.string())) << "already gone is fine";
  EXPECT_TRUE(RemoveVideoAndAssociatedPreviews(""));
}

// Where no file can be made beside the video, its thumbnail lives in the app's cache folder and
// every reader finds it there.
TEST_F(ThumbnailTest, ThumbnailFallsBackToTheCacheWhereTheFolderTakesNoFile) {
  const fs::path cache = PrivateTmp() / "cache-home";
  const char* oldCache = std::getenv("XDG_CACHE_HOME");
  const std::string saved = oldCache ? oldCache : "";
  setenv("XDG_CACHE_HOME", cache.c_str(), 1);

  struct Case {
    std::string name;
    fs::path video;
  };
  std::vector<Case> cases;
  // A name that fits the file system while "<name>_thumbnail.jpg" does not: refused even to root.
  cases.push_back({"name too long for a side-car", dir / (std::string(245, 'n') + ".mp4")});
  fs::path readOnly = dir / "readonly";
  fs::create_directories(readOnly);
  fs::copy_file(dir / "small.mp4", readOnly / "clip.mp4", fs::copy_options::overwrite_existing);
  // 0555 removes write permission from the folder, so nothing new can be made beside clip.mp4.
  fs::permissions(readOnly, fs::perms(0555));
  if (::geteuid() != 0) cases.push_back({"read-only folder", readOnly / "clip.mp4"});  // root writes anyway

  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The long-name video does not exist yet and is made here. clip.mp4 was copied before the
    // folder was locked.
    if (!fs::exists(c.video)) fs::copy_file(dir / "small.mp4", c.video);
    const std::string cached = CachedThumbnailImagePath(c.video.string()).value();
    // Cached thumbnails live under <XDG_CACHE_HOME>/brisklet/thumbnails.
    EXPECT_TRUE(cached.starts_with((cache / "brisklet" / "thumbnails").string() + "/")) << cached;

    EXPECT_EQ(GetThumbnailBase64(ctx, c.video.string()).value(), "");
    auto made = GenerateThumbnailBase64(ctx, c.video.string());
    ASSERT_TRUE(made) << made.error().Text();
    EXPECT_TRUE(made->starts_with("/9j/"));
    EXPECT_EQ(*made, Base64Encode(ReadText(cached)));
    EXPECT_EQ(GetThumbnailBase64(ctx, c.video.string()).value(), *made) << "read back from the cache";
    // The cached image is current, so Ensure returns its path instead of building beside the
    // video.
    EXPECT_EQ(EnsureThumbnailImage(ctx, c.video.string()).value(), cached) << "current: not made again";

    // This is set on each pass, including the long-name case, so the removal below always has a
    // writable folder.
    fs::permissions(readOnly, fs::perms(0755));  // deleting the video needs a writable folder
    ASSERT_TRUE(RemoveVideoAndAssociatedPreviews(c.video.string()));
    EXPECT_FALSE(fs::exists(c.video));
    // Removal also deletes the video's cached thumbnail, not only the side-car names.
    EXPECT_FALSE(fs::exists(cached)) << "the cached thumbnail goes with its video";
  }
  EXPECT_EQ(EnsureThumbnailImage(ctx, V("small.mp4")).value(), V("small_thumbnail.jpg"))
      << "a writable folder keeps the thumbnail beside the video";

  // An old side-car (left from before the folder became read-only) loses to a newer cached one.
  const std::string cachedSmall = CachedThumbnailImagePath(V("small.mp4")).value();
  fs::create_directories(fs::path(cachedSmall).parent_path());
  fs::copy_file(V("small_thumbnail.jpg"), cachedSmall, fs::copy_options::overwrite_existing);
  // Appends bytes so the cached file differs from the side-car, which lets the checks tell which
  // one was read.
  std::ofstream(cachedSmall, std::ios::app) << "newer";
  const auto now = fs::file_time_type::clock::now();
  // The side-car is made an hour older than the cached copy, so the cached copy wins.
  fs::last_write_time(V("small_thumbnail.jpg"), now - std::chrono::hours(1));
  fs::last_write_time(cachedSmall, now);
  EXPECT_EQ(GetThumbnailBase64(ctx, V("small.mp4")).value(), Base64Encode(ReadText(cachedSmall)));
  // Moving the side-car five seconds into the future makes it the newer one, and the read switches
  // back to it.
  fs::last_write_time(V("small_thumbnail.jpg"), now + std::chrono::seconds(5));
  EXPECT_EQ(GetThumbnailBase64(ctx, V("small.mp4")).value(), Base64Encode(ReadText(V("small_thumbnail.jpg"))))
      << "the newer one wins, wherever it is";

  if (oldCache) {
    setenv("XDG_CACHE_HOME", saved.c_str(), 1);
  } else {
    unsetenv("XDG_CACHE_HOME");
  }
}

}  // namespace
}  // namespace brisklet::ffmpeg
