#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <optional>
#include <string>

#include "app/transcription/methods.h"
#include "app/transcription/transcribe/transcribe_usecase.h"
#include "app/transcription/transcribe/window_store.h"
#include "app/transcription/transcription_jobs.h"
#include "base/fs.h"
#include "net/bind.h"

namespace brisklet::app {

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

// Transcriptions that stopped (crash, kill, cancel) after finishing part of the recording; a new
// TranscribeFile of the same file resumes them.
bridge::ojson interruptedView(const std::vector<transcription::InterruptedTranscription>& list) {
  bridge::ojson out = bridge::ojson::array();
  for (const auto& t : list) {
    out.push_back({{"sourceFilePath", t.SourceFilePath},
                   {"windowsDone", t.WindowsDone},
                   {"windowCount", t.WindowCount},
                   {"updatedAtMs", t.UpdatedAtMs}});
  }
  return out;
}

}  // namespace

void RegisterTranscriptionMethods(App& app, bridge::MethodTable& table) {
  bridge::Bind(table, "TranscribeFile",
               [&app](const std::string& path, const std::optional<std::string>& audioDir) -> Result<std::string> {
                 if (auto st = checkReadableFile(path); !st) return std::unexpected(st.error());
                 return StartTranscriptionJob(app, path, audioDir.value_or(""));
               });
  bridge::Bind(table, "CancelTranscription", [&app](const std::string& id) { return CancelTranscriptionJob(app, id); });
  bridge::Bind(table, "ListInterruptedTranscriptions", [&app]() -> Result<bridge::ojson> {
    const auto& uc = app.services().transcribe;
    if (!uc) return interruptedView({});
    return interruptedView(transcription::ListInterrupted(uc->ScratchDir()));
  });
  bridge::Bind(table, "DiscardInterruptedTranscription", [&app](const std::string& path) -> Status {
    if (path.find('\0') != std::string::npos) return Fail("discard transcription: invalid file path");
    const auto& uc = app.services().transcribe;
    if (!uc) return Fail("transcription is not available");
    return transcription::DiscardInterrupted(uc->ScratchDir(), path);
  });
}

}  // namespace brisklet::app
