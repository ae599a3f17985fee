/*
 * Exercises the preview methods an App offers through its bridge method table: the preview base
 * URL, preview sessions and the thumbnail pair. Each test builds fresh Services, wires preview
 * into them, hands them to a new App, registers the methods into its own table and adds the
 * preview hooks, then calls methods by name through Call. The one generated 12-frame clip sits
 * under PrivateTmp and is shared by every test in the suite. The tests check that the preview
 * server only has a port after Startup, and that Shutdown removes and cancels every open session.
 */
#include <gtest/gtest.h>
#include <httplib.h>

#include "app/core/app.h"
#include "app/preview/frame_cache.h"
#include "app/preview/methods.h"
#include "app/preview/preview_server.h"
#include "app/preview/preview_sessions.h"
#include "infrastructure/ffmpeg/media/thumbnail.h"
#include "preview/media_fixture.h"

namespace brisklet::app {
namespace {

using namespace brisklet::testing_media;
using bridge::json;

class PreviewMethodsTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // Runs once for the whole suite, so ffmpeg generates the clip a single time; the folder lies
    // under PrivateTmp, which also sets TMPDIR.
    dir = PrivateTmp() / "methods";
    fs::create_directories(dir);
    MakeVideo(dir / "clip.mp4", "320x240", 12);
  }
  void SetUp() override {
    Services services;
    services.appConfigPath = dir / "config.json";
    services.bridgeToken = std::string(64, 'e');
    // WirePreview fills in the preview services before the App is built from them, because the App
    // owns the moved Services from then on.
    WirePreview(services);
    app = std::make_unique<App>(std::move(services));
    RegisterPreviewMethods(*app, table);
    AddPreviewHooks(*app);
  }
  // Looks the method up by name and calls it with a JSON array of positional arguments; the name
  // must be one that RegisterPreviewMethods added.
  Result<bridge::ojson> Call(const std::string& name, json args) { return (*table.Find(name))(args); }

  static inline fs::path dir;
  bridge::MethodTable table;
  std::unique_ptr<App> app;
};

TEST_F(PreviewMethodsTest, ServerStartsWithTheAppAndSessionsEndWithIt) {
  // Before Startup no server is listening, so the base URL comes back as an empty string rather
  // than an error.
  EXPECT_EQ(Call("GetPreviewBaseURL", json::array()).value(), "");
  app->Startup();
  ASSERT_GT(app->previewPort.load(), 0);
  std::string base = Call("GetPreviewBaseURL", json::array()).value();
  EXPECT_EQ(base, "http://127.0.0.1:" + std::to_string(app->previewPort.load()));

  httplib::Client client("127.0.0.1", app->previewPort);
  // Here the token travels as the token query parameter instead of the X-Brisklet-Token header.
  auto res = client.Get("/frame?path=" + (dir / "clip.mp4").string() + "&ms=0&token=" + app->services().bridgeToken);
  ASSERT_TRUE(res);
  EXPECT_EQ(res->status, 200);
  // One frame request at ms=0 leaves exactly one entry in the app's frame cache.
  EXPECT_EQ(app->services().frameCache->Size(), 1u);
  EXPECT_TRUE(app->services().assetMiddleware) << "the same routes are offered to the interface's own server";

  auto id = Call("OpenPreviewSession", json::array({(dir / "clip.mp4").string()}));
  ASSERT_TRUE(id) << id.error().Text();
  auto session = app->services().sessions->Get(id->get<std::string>());
  ASSERT_TRUE(session);
  EXPECT_EQ(session->id.size(), 36u);
  EXPECT_EQ(session->videoPath, (dir / "clip.mp4").string());
  app->Shutdown();
  EXPECT_EQ(app->services().sessions->Count(), 0u);
  // The session pointer is kept across Shutdown so its context can still be checked after the
  // registry has dropped it.
  EXPECT_TRUE(session->ctx->Done()) << "shutdown cancels every session";
}

TEST_F(PreviewMethodsTest, Sessions) {
  // Path errors come in this order: empty string, then a stat failure naming the path, then a
  // directory.
  EXPECT_EQ(Call("OpenPreviewSession", json::array({""})).error().Text(), "preview session: empty video path");
  EXPECT_EQ(Call("OpenPreviewSession", json::array({(dir / "none.mp4").string()})).error().Text(),
            "preview session: resolve path: stat " + (dir / "none.mp4").string() + ": no such file or directory");
  EXPECT_EQ(Call("OpenPreviewSession", json::array({dir.string()})).error().Text(),
            "preview session: resolve path: path is a directory");

  auto id = Call("OpenPreviewSession", json::array({(dir / "clip.mp4").string()}))->get<std::string>();
  auto ctx = app->services().sessions->Get(id)->ctx;
  // Closing an unknown id, or passing no argument at all, still succeeds and leaves the open
  // session alone.
  EXPECT_TRUE(Call("ClosePreviewSession", json::array({"unknown"})));
  EXPECT_TRUE(Call("ClosePreviewSession", json::array()));
  EXPECT_EQ(app->services().sessions->Count(), 1u);
  EXPECT_TRUE(Call("ClosePreviewSession", json::array({id})));
  EXPECT_EQ(app->services().sessions->Count(), 0u);
  EXPECT_TRUE(ctx->Done());
}

TEST_F(PreviewMethodsTest, ThumbnailMethods) {
  std::string video = (dir / "clip.mp4").string();
  fs::remove(dir / "clip_thumbnail.jpg");
  // With no clip_thumbnail.jpg beside the video, GetThumbnailBase64 answers an empty string
  // instead of failing; the removal above keeps an earlier run's file out.
  EXPECT_EQ(Call("GetThumbnailBase64", json::array({video})).value(), "");
  // The configured ffmpeg is used: a machine file naming a missing program makes generation fail.
  WriteText(app->services().appConfigPath, R"({"ffmpeg_path": "/nonexistent/ffmpeg"})");
  auto failed = Call("GenerateThumbnailBase64", json::array({video}));
  ASSERT_FALSE(failed);
  // The error names the configured path, so the config file is read when the method runs, not when
  // the fixture was set up.
  EXPECT_NE(failed.error().Text().find("/nonexistent/ffmpeg"), std::string::npos) << failed.error().Text();
  fs::remove(app->services().appConfigPath);
  auto made = Call("GenerateThumbnailBase64", json::array({video}));
  ASSERT_TRUE(made) << made.error().Text();
  // Get then returns exactly what Generate returned, so generation stores the thumbnail where Get
  // looks for it.
  EXPECT_EQ(Call("GetThumbnailBase64", json::array({video})).value(), *made);
}

}  // namespace
}  // namespace brisklet::app
