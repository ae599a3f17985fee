/*
 * Binds TranscribeFile and CancelTranscription to the App. The first starts a job from a path and
 * an optional audio folder and returns what StartTranscriptionJob gives. The second cancels by id
 * and returns null on success. Argument errors from ArgString are passed back unchanged.
 */
#include "adapter/desktopapp/methods.h"
#include "adapter/desktopapp/transcription_jobs.h"

namespace brisklet::desktopapp {

void RegisterTranscriptionMethods(App& app, bridge::MethodTable& table) {
  table.Register("TranscribeFile", [&app](const bridge::json& args) -> Result<bridge::ojson> {
    auto path = bridge::ArgString(args, 0);
    if (!path) return std::unexpected(path.error());
    std::string audioDir;
    // The folder is optional: if args is not an array or has one element, audioDir stays empty.
    if (args.is_array() && args.size() > 1) {
      auto dir = bridge::ArgString(args, 1);
      if (!dir) return std::unexpected(dir.error());
      audioDir = *dir;
    }
    return bridge::ojson(StartTranscriptionJob(app, *path, audioDir));
  });
  table.Register("CancelTranscription", [&app](const bridge::json& args) -> Result<bridge::ojson> {
    auto id = bridge::ArgString(args, 0);
    if (!id) return std::unexpected(id.error());
    if (auto st = CancelTranscriptionJob(app, *id); !st) return std::unexpected(st.error());
    // Success carries no data, so the caller receives JSON null.
    return nullptr;
  });
}

}  // namespace brisklet::desktopapp
