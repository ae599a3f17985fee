#pragma once
// Finished windows of a long transcription, kept in the scratch folder of their source so that an
// interrupted run (crash, kill, cancel) resumes from the first unfinished window. A store belongs to
// one source file and is valid for one key (the file's size and modification time and the
// recognition options); a different key empties it. One run at a time holds a store (a lock on a
// file inside it, released by the system when the process dies).
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "app/transcription/transcribe/wav_windows.h"
#include "base/error.h"
#include "base/file_lock.h"
#include "domain/entity/transcription.h"

namespace brisklet::transcription {

class WindowStore {
 public:
  // Opens (creating it when needed) the store of source in tempDir. Nothing when another run holds it.
  static Result<std::optional<WindowStore>> Open(const std::filesystem::path& tempDir, const std::string& source,
                                                 const std::string& key);
  WindowStore(WindowStore&& o) noexcept = default;
  WindowStore& operator=(WindowStore&&) = delete;
  WindowStore(const WindowStore&) = delete;
  ~WindowStore() = default;

  const std::filesystem::path& Dir() const { return dir_; }
  // The windows planned by an earlier run; empty when none was saved.
  const std::vector<AudioWindow>& Plan() const { return plan_; }
  Status SavePlan(const std::vector<AudioWindow>& plan);
  // The transcript of a finished window (timings on the recording's timeline); nothing when the
  // window is not finished or its file does not belong to this window.
  std::optional<entity::Transcription> Load(size_t index, const AudioWindow& window) const;
  // Stored atomically: a window file is either whole or absent.
  Status Save(size_t index, const AudioWindow& window, const entity::Transcription& tr);
  // True when at least one window of the plan is finished.
  bool HasFinishedWindow() const;
  // Deletes the store with everything in it (the lock goes with it).
  void Remove();

 private:
  WindowStore(std::filesystem::path dir, FileLock lock, std::string source, std::string key)
      : dir_(std::move(dir)), lock_(std::move(lock)), source_(std::move(source)), key_(std::move(key)) {}
  Status writeManifest() const;

  std::filesystem::path dir_;
  std::optional<FileLock> lock_;  // empty once removed
  std::string source_, key_;
  std::vector<AudioWindow> plan_;
};

// An interrupted transcription that can be resumed.
struct InterruptedTranscription {
  std::string SourceFilePath;
  int WindowsDone = 0;
  int WindowCount = 0;
  int64_t UpdatedAtMs = 0;  // Unix milliseconds of the last finished window
};

// Stores in tempDir with at least one finished window and no run holding them, newest first.
std::vector<InterruptedTranscription> ListInterrupted(const std::filesystem::path& tempDir);
// Deletes the store of source unless a run holds it.
Status DiscardInterrupted(const std::filesystem::path& tempDir, const std::string& source);
// Removes the stores of runs that ended before finishing any window (nothing to resume) and that
// no run holds; returns how many went. For the start-up sweep of an earlier run's leftovers.
int PruneUnstarted(const std::filesystem::path& tempDir);

// The key of a source: its size and modification time and the options; an error when it cannot be read.
Result<std::string> SourceKey(const std::string& source, const std::string& options);

}  // namespace brisklet::transcription
