#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "app/transcription/methods.h"
#include "app/transcription/transcription_jobs.h"
#include "base/fs.h"

namespace brisklet::desktopapp {

namespace {

// A path that cannot be read as a file is refused before a job starts, so the user hears about
// it at once instead of through a failed job.
Status checkReadableFile(const std::string& path) {
  if (path.empty()) return Fail("transcribe file: empty file path");
  if (path.find('\0') != std::string::npos) return Fail("transcribe file: invalid file path");
  // Non-blocking so that a named pipe cannot hold the call.
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return Failf("transcribe file: {}", PathErrorText("open", path, errno));
  struct stat st {};
  int statErr = ::fstat(fd, &st) == 0 ? 0 : errno;
  ::close(fd);
  if (statErr != 0) return Failf("transcribe file: {}", PathErrorText("stat", path, statErr));
  if (S_ISDIR(st.st_mode)) return Failf("transcribe file: {} is a folder, not a file", path);
  if (!S_ISREG(st.st_mode)) return Failf("transcribe file: {} is not a regular file", path);
  return Ok();
}

}  // namespace

void RegisterTranscriptionMethods(App& app, bridge::MethodTable& table) {
  table.Register("TranscribeFile", [&app](const bridge::json& args) -> Result<bridge::ojson> {
    auto path = bridge::ArgString(args, 0);
    if (!path) return std::unexpected(path.error());
    std::string audioDir;
    if (args.is_array() && args.size() > 1) {
      auto dir = bridge::ArgString(args, 1);
      if (!dir) return std::unexpected(dir.error());
      audioDir = *dir;
    }
    if (auto st = checkReadableFile(*path); !st) return std::unexpected(st.error());
    return bridge::ojson(StartTranscriptionJob(app, *path, audioDir));
  });
  table.Register("CancelTranscription", [&app](const bridge::json& args) -> Result<bridge::ojson> {
    auto id = bridge::ArgString(args, 0);
    if (!id) return std::unexpected(id.error());
    if (auto st = CancelTranscriptionJob(app, *id); !st) return std::unexpected(st.error());
    return nullptr;
  });
}

}  // namespace brisklet::desktopapp
