#pragma once
// A note per running render job, so that the next start can clean up after a job the process
// did not live to finish: "<workspace>/rendering/<job id>.json" holds the job's folder and its
// transcription. The note is written before the first clip and removed once the job's outcome
// is recorded (or its folder cleaned after a cancel or failure).
#include <filesystem>
#include <functional>
#include <string>

#include "base/error.h"

namespace brisklet::app {

inline constexpr const char* kRenderJournalFolder = "rendering";

// Writes the note of a job that starts (atomically) and holds a lock on it until NoteRenderEnded,
// so a process starting meanwhile (the app beside a batch run) knows the job is alive.
Status NoteRenderStarted(const std::filesystem::path& journalDir, const std::string& jobID,
                         const std::string& historyID, const std::string& jobDir);
// Removes the note of a job whose outcome is settled.
void NoteRenderEnded(const std::filesystem::path& journalDir, const std::string& jobID);

// For every note left by a run that ended (no process holds its lock any more): unless indexed(historyID, jobID) says
// the job's outcome was recorded, removes what the job left in its folder (every clip, thumbnail and temporary it
// named, then its folders when empty); then the note. Returns how many notes were settled.
int RecoverUnfinishedRenders(
    const std::filesystem::path& journalDir,
    const std::function<bool(const std::string& historyID, const std::string& jobID)>& indexed);

}  // namespace brisklet::app
