/*
 * Binds the desktop methods: native file and folder pickers, opening or revealing a file, and the
 * version check. Each row of the picker table becomes one method that calls the dialog service
 * with that row's title and filters. Without a dialog service every picker fails with an error
 * that begins with kDialogUnavailable. Open and reveal trim their path and do nothing for an empty
 * one. The update checker is the injected one or a shared default, and a download address reaches
 * the browser only when IsWebAddress accepts it.
 */
#include <string_view>
#include <vector>

#include "app/system/desktop_open.h"
#include "app/system/methods.h"
#include "app/system/update/update.h"
#include "base/log.h"
#include "net/bind.h"
#include "text/text.h"

namespace brisklet::app {

namespace {

using bridge::json;
using bridge::ojson;

// Semicolon-separated glob patterns, shared by the two video pickers.
const char* const kVideoPatterns = "*.mp4;*.mov;*.m4v;*.webm;*.avi;*.mkv;*.ogv";

Error dialogUnavailable() {
  // The text begins with kDialogUnavailable so callers can tell a missing dialog from one that
  // failed.
  return Error(std::string(kDialogUnavailable) + ": no native dialog in this window; type the path instead");
}

// One row per picker method: the bound name, the dialog title, the file filters and the context
// that wraps its errors.
struct Picker {
  const char* method;
  const char* title;
  std::vector<FileFilter> filters;
  const char* errorContext;
};

const std::vector<Picker>& filePickers() {
  // A function-local static, built once on first call and alive until the program ends.
  static const std::vector<Picker> kPickers = {
      {"SelectFile", "Select a video file", {{"Video Files", kVideoPatterns}}, "file dialog"},
      {"SelectClipFile", "Select Clip", {{"Video Files", kVideoPatterns}}, "clip file dialog"},
      {"SelectImageFile",
       "Select Image",
       {{"Images (*.png;*.jpg;*.jpeg;*.webp)", "*.png;*.jpg;*.jpeg;*.webp"}},
       "image file dialog"},
      {"SelectWatermarkImage",
       "Select watermark image",
       {{"Images", "*.png;*.jpg;*.jpeg;*.webp;*.gif"}},
       "file dialog"},
      {"SelectBackgroundAudio",
       "Select background audio",
       {{"Audio Files", "*.mp3;*.wav;*.aac;*.ogg;*.flac;*.m4a"}},
       "file dialog"},
      {"SelectBinaryFile", "Select binary", {}, "file dialog"},
  };
  return kPickers;
}

Result<ojson> pickFile(const Services& s, const Picker& p) {
  if (!s.dialogs) return FailWrap(p.errorContext, dialogUnavailable());
  // Any error from the dialog is wrapped with the picker's own context, so messages say which
  // dialog failed.
  auto path = s.dialogs->OpenFile(p.title, p.filters);
  if (!path) return FailWrap(p.errorContext, path.error());
  return ojson(*path);
}

Result<ojson> pickOutputDir(const Services& s) {
  if (!s.dialogs) return FailWrap("directory dialog", dialogUnavailable());
  auto path = s.dialogs->OpenDirectory("Selecionar pasta para cortes renderizados");
  if (!path) return FailWrap("directory dialog", path.error());
  return ojson(*path);
}

Status openCut(const std::string& path) {
  const std::string p = text::Trimmed(path);
  // An empty or all-space path counts as nothing to open and succeeds.
  if (p.empty()) return Ok();
  return OpenWithDefaultApp(p);
}

Status revealFile(const std::string& path) {
  const std::string p = text::Trimmed(path);
  if (p.empty()) return Ok();
  return RevealInFileManager(p);
}

std::shared_ptr<update::UpdateChecker> updateChecker(const Services& s) {
  if (s.updates) return s.updates;
  // Created on first use and shared by every call made without an injected checker.
  static const auto kDefault = std::make_shared<update::UpdateChecker>();
  return kDefault;
}

Result<ojson> checkForUpdate(const Services& s) {
  // The check runs on a background context with no deadline set here, so the call waits as long as
  // the checker does.
  const update::UpdateInfo info = updateChecker(s)->CheckForUpdate(Context::Background());
  ojson v = ojson::object();
  v["hasUpdate"] = info.hasUpdate;
  v["latestVersion"] = info.latestVersion;
  v["mandatory"] = info.mandatory;
  v["downloadUrl"] = info.downloadUrl;
  v["releaseNotes"] = info.releaseNotes;
  return v;
}

// The address comes from the update service; only web addresses go to the browser, so a
// "file:" or other scheme in the answer cannot make the desktop open a local program.
void openUpdateDownload(const std::string& address) {
  // Trimming first keeps surrounding spaces from failing the check, since IsWebAddress refuses any
  // space byte.
  const std::string url = text::Trimmed(address);
  if (!IsWebAddress(url)) {
    log::Printf("version: refusing to open non-web download address {}", url);
    return;
  }
  // Failures are only logged; the bound method returns nothing to the caller.
  if (auto st = OpenWithDefaultApp(url); !st) log::Printf("version: open download page: {}", st.error().Text());
}

}  // namespace

void RegisterDesktopMethods(App& app, bridge::MethodTable& table) {
  const Services& s = app.services();
  for (const Picker& p : filePickers()) {
    // The lambda keeps a reference to p, which points into the static table and so outlives the
    // binding.
    bridge::Bind(table, p.method, [&s, &p] { return pickFile(s, p); });
  }
  bridge::Bind(table, "SelectOutputDir", [&s] { return pickOutputDir(s); });
  // Bound directly, so an empty path yields success without any program starting.
  bridge::Bind(table, "OpenCutInDefaultApp", openCut);
  bridge::Bind(table, "RevealFileInFinder", revealFile);
  bridge::Bind(table, "GetAppVersion", [] { return update::AppVersion(); });
  bridge::Bind(table, "CheckForUpdate", [&s] { return checkForUpdate(s); });
  bridge::Bind(table, "OpenUpdateDownload", openUpdateDownload);
}

}  // namespace brisklet::app
