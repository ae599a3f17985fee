#pragma once
// What a batch run shows while it works: on a terminal a bar for the current video and one for the
// whole run, redrawn in place; otherwise plain lines; with --json one JSON event per line on
// stdout. Safe to call from the threads that report progress.
#include <cstdio>
#include <mutex>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "app/batch/report.h"

namespace brisklet::batch {

enum class Look { kBars, kLines, kJSON };

// Where a stage's progress falls within one video (transcription is most of the work).
int VideoPercent(const std::string& stage, int stagePercent);

class Progress {
 public:
  // Bars and lines go to err, JSON events to out.
  Progress(Look look, std::FILE* out, std::FILE* err) : look_(look), out_(out), err_(err) {}

  void VideoStart(size_t index, size_t total, const std::string& source);
  // stage: "transcribe", "suggest", "render"; percent of that stage.
  void Stage(const std::string& stage, int percent);
  void VideoDone(const VideoReport& v);
  void Finished(const Report& r, const std::string& reportPath);
  // A log line: above the bars (cleared, printed, drawn again) so neither is cut; as it is otherwise.
  void LogLine(std::string_view line);

 private:
  void drawBarsLocked();
  void emitLocked(const nlohmann::ordered_json& event);

  const Look look_;
  std::FILE* out_;
  std::FILE* err_;
  std::mutex mu_;  // guards the members below and the output streams' lines
  size_t index_ = 0, total_ = 0;
  std::string source_, stage_;
  int percent_ = -1;
};

}  // namespace brisklet::batch
