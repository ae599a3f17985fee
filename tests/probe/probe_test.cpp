// The probe an attacker on this machine would run, against the real loopback server with the
// real bound methods and stores: NUL bytes in paths, ids that leave their folder, deleting files
// that are not rendered clips, and a body nested deep enough to exhaust the stack.
#include <gtest/gtest.h>
#include <httplib.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>

#include <nlohmann/json.hpp>

#include "app/core/app.h"
#include "app/preview/methods.h"
#include "app/preview/preview_server.h"
#include "app/render/methods.h"
#include "app/transcription/methods.h"
#include "config/config.h"
#include "infrastructure/cutdraft/store.h"
#include "infrastructure/cuthistory/store.h"
#include "infrastructure/transcriptionhistory/store.h"
#include "infrastructure/userdata/workspace.h"
#include "net/web_server.h"

namespace brisklet {
namespace {

namespace fs = std::filesystem;
using bridge::json;

// Creates missing parent folders. Binary mode keeps the bytes exactly as given.
void WriteText(const fs::path& p, const std::string& text) {
  fs::create_directories(p.parent_path());
  std::ofstream(p, std::ios::binary) << text;
}

// Builds the real app on a loopback web server for each test and calls its bridge methods over
// HTTP with the launch token.
class ProbeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string tmpl = (fs::temp_directory_path() / "brisklet-probe-XXXXXX").string();
    root = ::mkdtemp(tmpl.data());
    outDir = root / "out";
    cfgPath = root / "brisklet.json";
    // Both the app config and the workspace config point output_path at out. loadConfig merges the
    // two on every call.
    WriteText(cfgPath, json{{"output_path", outDir.string()}}.dump());
    ws = std::make_shared<userdata::Workspace>(root / "data", "local");
    WriteText(ws->ConfigPath(), json{{"output_path", outDir.string()}}.dump());

    app::Services services;
    services.appConfigPath = cfgPath;
    services.ws = ws;
    services.loadConfig = [this] { return config::LoadEffective(cfgPath, ws->ConfigPath()); };
    services.events = events;
    services.history = std::make_shared<transcriptionhistory::Store>(ws);
    services.cutHistory = std::make_shared<cuthistory::Store>(ws);
    services.cutDrafts = std::make_shared<cutdraft::Store>(ws);
    services.bridgeToken = NewLaunchToken();
    // Preview wiring is done on services before they are moved into App, since the App owns them
    // afterwards.
    app::WirePreview(services);
    app = std::make_unique<app::App>(std::move(services));
    // These registrations fill the same table the server gets below, so they are exactly the
    // methods reachable over HTTP.
    app::RegisterDraftMethods(*app, *methods);
    app::RegisterHistoryMethods(*app, *methods);
    app::RegisterPreviewMethods(*app, *methods);

    server = std::make_unique<WebServer>(methods, events, app->services().bridgeToken);
    // Every request passes through the app's asset middleware, reached through app at call time.
    server->SetMiddleware([this](const httplib::Request& req, httplib::Response& res) {
      return app->services().assetMiddleware(req, res);
    });
    // Port 0 lets the system pick a free port. The client then connects to whichever port was
    // bound.
    ASSERT_TRUE(server->Start(0));
    client = std::make_unique<httplib::Client>("127.0.0.1", server->Port());
  }
  void TearDown() override {
    // The server stops before root is deleted, so no request can touch files that are being
    // removed.
    server->Stop();
    std::error_code ec;
    fs::remove_all(root, ec);
  }

  httplib::Result Post(const std::string& method, const std::string& body) {
    // Bridge calls are POSTs to /__bridge/call/<method> that carry the server's token header.
    return client->Post("/__bridge/call/" + method, {{"X-Brisklet-Token", server->Token()}}, body, "application/json");
  }
  // The call's error text, or "<ok>".
  std::string CallError(const std::string& method, const json& args) {
    // Returns "<no answer>" when there is no response and "<status N>" when the status is not 200.
    // Otherwise it returns the body's "error" string, or "<ok>" when there is none.
    auto res = Post(method, args.dump());
    if (!res) return "<no answer>";
    if (res->status != 200) return "<status " + std::to_string(res->status) + ">";
    auto body = json::parse(res->body);
    return body.contains("error") ? body["error"].get<std::string>() : "<ok>";
  }
  fs::path HistoryDir() { return *ws->Subdir("history"); }

  fs::path root, outDir, cfgPath;
  std::shared_ptr<userdata::Workspace> ws;
  std::shared_ptr<bridge::MethodTable> methods = std::make_shared<bridge::MethodTable>();
  std::shared_ptr<bridge::EventHub> events = std::make_shared<bridge::EventHub>();
  std::unique_ptr<app::App> app;
  std::unique_ptr<WebServer> server;
  std::unique_ptr<httplib::Client> client;
};

TEST_F(ProbeTest, NulBytesNeverReachTheFileSystem) {
  const fs::path secret = root / "secret.txt";
  const fs::path target = root / "target.cfg";
  const fs::path record = root / "e.json";
  WriteText(secret, "secret");
  WriteText(target, "keep");
  WriteText(record, "{}");
  const std::string nul(1, '\0');

  // In the query string %00 decodes to a NUL, which would cut the path at secret.txt if it reached
  // a C call.
  auto preview = client->Get("/preview?path=" + secret.string() + "%00.mp4&token=" + server->Token());
  ASSERT_TRUE(preview);
  EXPECT_NE(preview->status, 200);
  EXPECT_NE(preview->body, "secret");

  struct Case {
    const char* name;
    std::string method;
    json args;
  };
  // Each call puts a NUL inside a path or an id. Every call must answer with an error that
  // mentions "NUL byte".
  const Case cases[] = {
      {"read a thumbnail", "GetThumbnailBase64", json::array({secret.string() + nul + ".mp4"})},
      {"regenerate a thumbnail", "GenerateThumbnailBase64", json::array({target.string() + nul + ".mp4"})},
      {"delete a history record", "DeleteTranscriptionHistory", json::array({record.string() + nul})},
      {"save a draft", "SaveCutDraft",
       json::array({json{{"historyRecordId", "x" + nul + "y"}, {"cutRows", json::array()}}})},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_NE(CallError(c.method, c.args).find("NUL byte"), std::string::npos);
  }
  EXPECT_TRUE(fs::exists(target));
  EXPECT_TRUE(fs::exists(record));
  EXPECT_FALSE(fs::exists(*ws->Subdir(cutdraft::kFolder) / "x"));
}

TEST_F(ProbeTest, HistoryIdsResolveInsideTheirFolder) {
  const fs::path outside = root / "v";
  WriteText(outside / "d.json", "{}");
  entity::TranscriptionHistoryRecord rec;
  rec.ID = "placeholder";
  rec.FullText = "hello";
  ASSERT_TRUE(app->services().history->Save(Context::Background(), &rec));
  const std::string good = (HistoryDir() / "placeholder.json").string();
  fs::copy_file(good, outside / "p.json");

  // An absolute path given as an id is refused, and the file outside the history folder stays.
  EXPECT_EQ(CallError("DeleteTranscriptionHistory", json::array({(outside / "d").string()})), "invalid id");
  EXPECT_TRUE(fs::exists(outside / "d.json"));
  EXPECT_EQ(CallError("GetTranscriptionHistory", json::array({(outside / "p").string()})), "invalid id");

  // A stored record whose own id is absolute must not make a save write outside the folder.
  std::ifstream in(good);
  json stored = json::parse(in);
  // The stored id is an absolute path outside the folder, while the file itself is evil.json
  // inside it.
  stored["id"] = (outside / "evil").string();
  WriteText(HistoryDir() / "evil.json", stored.dump());
  EXPECT_EQ(CallError("UpdateTranscriptionCutOptions", json::array({"evil", json::object()})), "invalid id");
  EXPECT_FALSE(fs::exists(outside / "evil.json"));

  // Ids keep "/" as the stored format allows, inside the folder.
  fs::create_directories(HistoryDir() / "sub");
  fs::copy_file(good, HistoryDir() / "sub" / "r1.json");
  // A relative id with "/" still resolves inside the history folder and loads.
  EXPECT_EQ(CallError("GetTranscriptionHistory", json::array({"sub/r1"})), "<ok>");
}

TEST_F(ProbeTest, DeleteCutFileRemovesOnlyRenderedClips) {
  const fs::path anyFile = root / "any.txt";
  const fs::path listed = outDir / "job" / "tiktok" / "tiktok_part_ab12cd.mp4";
  const fs::path listedThumb = outDir / "job" / "tiktok" / "tiktok_part_ab12cd_thumbnail.jpg";
  const fs::path unlisted = outDir / "job" / "tiktok" / "tiktok_part_ff00ee.mp4";
  const fs::path strayClip = root / "elsewhere" / "x_part_1.mp4";
  const fs::path notAClip = outDir / "notes.mp4";
  for (const auto& p : {anyFile, listed, listedThumb, unlisted, strayClip, notAClip}) WriteText(p, "x");
  cuthistory::Record r;
  r.ID = "job-tiktok";
  r.Platform = "tiktok";
  r.Success = true;
  r.Files = {listed.string()};
  // Records under history "h1" list only the ab12cd clip as a rendered file.
  ASSERT_TRUE(app->services().cutHistory->Append("h1", {r}));

  // With a history id, only files that history lists may go. With no id, a file must be clip-named
  // and lie inside the output folder. The stray clip is outside, and notes.mp4 has no clip name.
  EXPECT_NE(CallError("DeleteCutFile", json::array({"", anyFile.string()})), "<ok>");
  EXPECT_NE(CallError("DeleteCutFile", json::array({"h1", anyFile.string()})), "<ok>");
  EXPECT_NE(CallError("DeleteCutFile", json::array({"h1", unlisted.string()})), "<ok>");
  EXPECT_NE(CallError("DeleteCutFile", json::array({"", strayClip.string()})), "<ok>");
  EXPECT_NE(CallError("DeleteCutFile", json::array({"", notAClip.string()})), "<ok>");
  for (const auto& p : {anyFile, strayClip, notAClip}) EXPECT_TRUE(fs::exists(p)) << p;

  EXPECT_EQ(CallError("DeleteCutFile", json::array({"h1", listed.string()})), "<ok>");
  EXPECT_FALSE(fs::exists(listed));
  // Deleting a listed clip also removes its _thumbnail.jpg side-car.
  EXPECT_FALSE(fs::exists(listedThumb));
  // Without a transcription, a clip-named file in the output folder may go.
  EXPECT_EQ(CallError("DeleteCutFile", json::array({"", unlisted.string()})), "<ok>");
  EXPECT_FALSE(fs::exists(unlisted));
}

TEST_F(ProbeTest, DeeplyNestedDraftIsRefusedAndTheServerGoesOn) {
  for (const char* method : {"SaveCutDraft", "GetTranscriptionHistory"}) {
    // 100000 nested brackets each way. Both methods must answer 400, not fail on deep recursion.
    auto res = Post(method, std::string(100000, '[') + std::string(100000, ']'));
    ASSERT_TRUE(res) << method;
    EXPECT_EQ(res->status, 400) << method;
  }
  // The server still answers normal calls after the deep bodies.
  EXPECT_EQ(CallError("GetCutDraft", json::array({"h1"})), "<ok>");
}

}  // namespace
}  // namespace brisklet
