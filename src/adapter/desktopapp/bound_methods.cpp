/*
 * Fills the bridge method table for the desktop app in two passes. First each catalogue name gets
 * a handler that ignores its arguments and fails with a not-available error naming that method.
 * Then each group's registration function is called with the same App and table, lifecycle first
 * and startup last.
 */
#include <string>
#include <vector>

#include "adapter/desktopapp/methods.h"

namespace brisklet::desktopapp {

namespace {
// Every method of the catalogue; those whose module has not landed answer "not available yet".
const std::vector<std::string> kCatalogue = {
    "TranscribeFile", "CancelTranscription", "ListTranscriptionHistory", "ListRecentTranscriptions",
    "GetTranscriptionHistory", "UpdateTranscriptionCutOptions", "DeleteTranscriptionHistory",
    "DeleteAllTranscriptionHistory", "GetDashboardStats", "SuggestCutsFromHistory", "SuggestCutsOffline",
    "GetSubtitleCues", "GetAvailableFonts", "GetFontsDirStatus", "StartCutJob", "CancelCutJob",
    "SaveCutDraft", "GetCutDraft", "ClearCutDraft", "ListCutsForHistory", "DeleteAllCutsForHistory",
    "DeleteCutFile", "GetPreviewBaseURL", "OpenPreviewSession", "ClosePreviewSession",
    "GetThumbnailBase64", "GenerateThumbnailBase64", "GetSettings", "SaveSettings", "SaveSubtitleStyle",
    "GetHardwareAccelStatus", "SetHardwareAcceleration", "CheckSystemDependencies", "ProbeAudioDuration",
    "SelectFile", "SelectClipFile", "SelectImageFile", "SelectWatermarkImage", "SelectBackgroundAudio",
    "SelectBinaryFile", "SelectOutputDir", "OpenCutInDefaultApp", "RevealFileInFinder", "GetAppVersion",
    "CheckForUpdate", "OpenUpdateDownload", "Startup", "Shutdown", "PreviewAssetMiddleware",
};
}  // namespace

void RegisterBoundMethods(App& app, bridge::MethodTable& table) {
  for (const auto& name : kCatalogue) {
    // The stubs are all registered before any group function runs, so a group that registers the
    // same name does so after its stub is already in place.
    table.Register(name, [name](const bridge::json&) -> Result<bridge::ojson> { return Fail(bridge::NotAvailable(name)); });
  }
  // The order of the group calls is fixed here; if two groups registered one name, the later
  // group's call would come last.
  RegisterLifecycleMethods(app, table);
  RegisterTranscriptionMethods(app, table);
  RegisterHistoryMethods(app, table);
  RegisterDashboardMethods(app, table);
  RegisterSuggestionMethods(app, table);
  RegisterSubtitleMethods(app, table);
  RegisterFontMethods(app, table);
  RegisterCutJobMethods(app, table);
  RegisterDraftMethods(app, table);
  RegisterPreviewMethods(app, table);
  RegisterSettingsMethods(app, table);
  RegisterSystemMethods(app, table);
  RegisterSpeechModelMethods(app, table);
  RegisterDesktopMethods(app, table);
  RegisterStartupMethods(app, table);
}

}  // namespace brisklet::desktopapp
