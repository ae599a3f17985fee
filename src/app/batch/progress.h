#pragma once
// What a batch run shows while it works. On a terminal: a bar for the current video and one for the
// whole run, redrawn in place, with each video's outcome and the summary above them. Where the
// error stream is a file or a pipe it gets plain lines (never terminal codes): starts, stages by
// quarter, outcomes, the summary and the program's log lines. Both at once when the error stream is
// sent to a file from a terminal. With --json one JSON event per line instead. Safe to call from
// the threads that report progress.
#include <cstdio>
#include <mutex>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "app/batch/report.h"
#include "base/mutex.h"

namespace brisklet::batch {

// Where progress goes; an absent stream is not written.
struct ProgressOutputs {
  std::FILE* json = nullptr;      // one JSON event per line; when set, nothing else is written
  std::FILE* terminal = nullptr;  // the bars, each video's outcome and the summary
  std::FILE* lines = nullptr;     // plain lines for a log
  bool verbose = false;           // the program's log lines on the terminal too
};

// JSON on out with --json; else the bars on the terminal, which is err when err is one, else tty
// (the controlling terminal, null when there is none), and plain lines on err when err is not
// the terminal.
ProgressOutputs OutputsFor(bool json, bool verbose, std::FILE* out, std::FILE* err, std::FILE* tty);

// Where a stage's progress falls within one video (transcription is most of the work).
int VideoPercent(const std::string& stage, int stagePercent);

class Progress {
 public:
  explicit Progress(ProgressOutputs to) : to_(to) {}

  void VideoStart(size_t index, size_t total, const std::string& source);
  // stage: "transcribe", "suggest", "render"; percent of that stage.
  void Stage(const std::string& stage, int percent);
  void VideoDone(const VideoReport& v);
  void Finished(const Report& r, const std::string& reportPath);
  // A program log line: to the plain lines as it is; on the terminal (with --verbose) above the
  // bars, which are cleared and drawn again so neither is cut.
  void LogLine(std::string_view line);

 private:
  void drawBarsLocked() REQUIRES(mu_);
  void emitLocked(const nlohmann::ordered_json& event) REQUIRES(mu_);
  // A finished line (outcome, summary) to the terminal above the bars and to the plain lines.
  void sayLocked(const std::string& line) REQUIRES(mu_);

  const ProgressOutputs to_;
  Mutex mu_;  // also keeps the output streams' lines whole
  size_t index_ GUARDED_BY(mu_) = 0;
  size_t total_ GUARDED_BY(mu_) = 0;
  std::string source_ GUARDED_BY(mu_);
  std::string stage_ GUARDED_BY(mu_);
  int percent_ GUARDED_BY(mu_) = -1;
};

}  // namespace brisklet::batch
