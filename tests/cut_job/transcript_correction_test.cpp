// A corrected transcript reaches the burned captions: the clip rendered after replacing a word
// shows the same picture as a clip of a transcript that had the right word from the start, and
// another picture than the clip rendered before the correction.
#include <thread>

#include "app/transcription/methods.h"
#include "base/fs.h"
#include "cut_job/job_fixture.h"

namespace jobtest {
namespace {

using namespace std::chrono_literals;

class TranscriptCorrectionTest : public JobFixture {
 protected:
  // Renders the first 1.2 s of the video with captions from the stored transcript; the clip's path.
  std::string RenderOpening(const std::string& historyID) {
    json request = {{"historyRecordId", historyID},
                    {"sourceFilePath", media->video.string()},
                    {"platforms", {"tiktok"}},
                    {"ranges", json::array({{{"startMs", 0}, {"endMs", 1200}, {"burnSubtitles", true}}})}};
    auto id = Call("StartCutJob", json::array({request}));
    EXPECT_TRUE(id) << id.error().Text();
    if (!id) return "";
    for (int i = 0; i < 3000; ++i) {
      for (const auto& d : events.All("cut:job:done")) {
        if (d["jobId"] != *id) continue;
        EXPECT_EQ(d["allSucceeded"], true) << d.dump(2);
        return d["results"][0]["files"][0].get<std::string>();
      }
      std::this_thread::sleep_for(200ms);
    }
    ADD_FAILURE() << "no cut:job:done for " << *id;
    return "";
  }

  // The frame at 0.5 s as 8-bit grey pixels.
  std::string GreyFrame(const std::string& clip) {
    fs::path raw = root / (fs::path(clip).stem().string() + ".gray");
    MustRun({"ffmpeg", "-v", "error", "-y", "-ss", "0.5", "-i", clip, "-frames:v", "1", "-f", "rawvideo", "-pix_fmt",
             "gray", raw.string()});
    auto data = brisklet::ReadFile(raw);
    EXPECT_TRUE(data);
    return data ? *data : "";
  }

  static size_t PixelsDiffering(const std::string& a, const std::string& b) {
    EXPECT_EQ(a.size(), 1080u * 1920u);
    EXPECT_EQ(a.size(), b.size());
    size_t n = 0;
    for (size_t i = 0; i < std::min(a.size(), b.size()); ++i) {
      if (std::abs(static_cast<int>(static_cast<unsigned char>(a[i])) - static_cast<unsigned char>(b[i])) > 40) ++n;
    }
    return n;
  }
};

TEST_F(TranscriptCorrectionTest, TheRenderedCaptionShowsTheCorrectedWord) {
  brisklet::bridge::MethodTable edits;
  brisklet::app::RegisterTranscriptEditMethods(*app, edits);
  auto& history = *app->services().history;
  auto ctx = brisklet::Context::Background();

  const std::string misheard = StoreTranscript();
  const std::string before = GreyFrame(RenderOpening(misheard));

  // "Welcome" becomes "Goodbye" through the bound method, against the stored revision.
  const std::string revision = history.Get(ctx, misheard)->Revision;
  auto updated = (*edits.Find("UpdateTranscriptWords"))(
      json::array({misheard, revision, json::array({{{"fromIndex", 0}, {"toIndex", 1}, {"text", "Goodbye"}}})}));
  ASSERT_TRUE(updated) << updated.error().Text();
  const std::string corrected = GreyFrame(RenderOpening(misheard));

  // The same transcript with the right word from the start.
  auto right = history.Get(ctx, StoreTranscript()).value();
  right.Words[0].Text = "Goodbye";
  ASSERT_TRUE(history.Save(ctx, &right));
  const std::string reference = GreyFrame(RenderOpening(right.ID));

  EXPECT_LT(PixelsDiffering(corrected, reference), 50u) << "the corrected clip shows what the right word shows";
  EXPECT_GT(PixelsDiffering(corrected, before), 1000u) << "and not the caption it had before";
}

}  // namespace
}  // namespace jobtest
