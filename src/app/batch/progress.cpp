/*
 * Turns batch events (a video starting, stage progress, a video's outcome, the run's summary, log
 * lines) into output on the streams that OutputsFor chose. Each public method takes mu_ and then
 * calls the Locked helpers, which expect the lock to be held. This keeps every written line whole
 * and keeps the shared index, total, source, stage and percent consistent. When a JSON stream is
 * set, VideoStart, Stage, VideoDone and Finished write one dumped object per line to it and
 * nothing else. On a terminal, a finished line first clears the current row, and the two bars are
 * then drawn again below it while a stage is active.
 */
#include "app/batch/progress.h"

#include <unistd.h>

#include <algorithm>
#include <filesystem>

#include <fmt/format.h>

namespace brisklet::batch {

using ojson = nlohmann::ordered_json;

namespace {

// Carriage return followed by the ANSI erase-to-end-of-line sequence: the cursor goes back to
// column 0 and the bars drawn there are wiped, so the next text overwrites them.
constexpr const char* kClearLine = "\r\033[K";

std::string bar(int percent, int width) {
  // The percent is clamped before scaling, so filled stays within 0..width; for example 37% at
  // width 20 gives 740/100 = 7 '#' and 13 '-'.
  const int filled = std::clamp(percent, 0, 100) * width / 100;
  return "[" + std::string(static_cast<size_t>(filled), '#') + std::string(static_cast<size_t>(width - filled), '-') +
         "]";
}

std::string fileName(const std::string& path) { return std::filesystem::path(path).filename().string(); }

void put(std::FILE* f, std::string_view text) {
  // Each write is flushed at once, so a partly drawn bar or a finished line reaches the stream
  // right away.
  std::fwrite(text.data(), 1, text.size(), f);
  std::fflush(f);
}

}  // namespace

ProgressOutputs OutputsFor(bool json, bool verbose, std::FILE* out, std::FILE* err, std::FILE* tty) {
  // In JSON mode only the json stream is set, so bars and plain lines never mix into the events.
  if (json) return {.json = out};
  // When err is a terminal, the bars go there and no plain lines are written, because the same
  // screen would show both.
  if (::isatty(::fileno(err))) return {.terminal = err, .verbose = verbose};
  // When err is a file or a pipe, it gets plain lines, and tty gets the bars if it is non-null, so
  // both can be active at once.
  return {.terminal = tty, .lines = err, .verbose = verbose};
}

int VideoPercent(const std::string& stage, int stagePercent) {
  const int p = std::clamp(stagePercent, 0, 100);
  // Weights within one video: transcribe covers 0–60, suggest 60–65 and render 65–100; render at
  // 50% gives 65 + 17 = 82. An unknown stage returns its own percent unchanged.
  if (stage == "transcribe") return p * 60 / 100;
  if (stage == "suggest") return 60 + p * 5 / 100;
  if (stage == "render") return 65 + p * 35 / 100;
  return p;
}

void Progress::emitLocked(const ojson& event) { put(to_.json, event.dump() + "\n"); }

void Progress::drawBarsLocked() {
  const int video = VideoPercent(stage_, percent_);
  // Finished videos count 100 each, plus the current video's percent, divided by total; video 82
  // at index 2 of 4 gives (200 + 82) / 4 = 70. A total of 0 gives 0 instead of dividing by zero.
  const int overall = total_ == 0 ? 0 : static_cast<int>((index_ * 100 + static_cast<size_t>(video)) / total_);
  // The index is shown one-based. The stage is padded to 10 columns so the bars line up. There is
  // no newline, so the next draw overwrites this row.
  put(to_.terminal, fmt::format("{}[{}/{}] {} {:<10} {} {:3}%  all {} {:3}%", kClearLine, index_ + 1, total_,
                                fileName(source_), stage_, bar(video, 20), video, bar(overall, 20), overall));
}

void Progress::sayLocked(const std::string& line) {
  if (to_.terminal) {
    put(to_.terminal, kClearLine + line + "\n");
    // The bars are drawn again only while a stage is active; VideoStart and VideoDone clear
    // stage_.
    if (!stage_.empty()) drawBarsLocked();
  }
  if (to_.lines) put(to_.lines, line + "\n");
}

void Progress::VideoStart(size_t index, size_t total, const std::string& source) {
  MutexLock lock(mu_);
  index_ = index;
  total_ = total;
  source_ = source;
  stage_.clear();
  // -1 lies below any reported percent, so the first report passes the rising check.
  percent_ = -1;
  if (to_.json) {
    emitLocked({{"event", "video"}, {"index", index}, {"total", total}, {"source", source}});
  } else if (to_.lines) {
    put(to_.lines, fmt::format("[{}/{}] {}\n", index + 1, total, source));
  }
}

void Progress::Stage(const std::string& stage, int percent) {
  MutexLock lock(mu_);
  const bool newStage = stage != stage_;
  // A repeated or lower percent for the same stage is dropped. A different stage name always goes
  // through, even with a lower percent.
  if (!newStage && percent <= percent_) return;  // a stage's progress only rises
  stage_ = stage;
  percent_ = percent;
  if (to_.json) {
    emitLocked({{"event", "progress"},
                {"index", index_},
                {"source", source_},
                {"stage", stage},
                {"percent", percent},
                {"videoPercent", VideoPercent(stage, percent)}});
    return;
  }
  if (to_.terminal) drawBarsLocked();
  // One plain line when a stage starts and one per quarter, so a log stays short.
  if (to_.lines && (newStage || percent / 25 != (percent - 1) / 25 || percent == 100)) {
    // For example, 24 then 25 gives 24/25 = 0 against 25/25 = 1, so 25 prints and 26 does not.
    // Because -1/25 truncates to 0, a 0 prints only when a stage starts.
    put(to_.lines, fmt::format("[{}/{}] {} {}%\n", index_ + 1, total_, stage, percent));
  }
}

void Progress::LogLine(std::string_view line) {
  MutexLock lock(mu_);
  // Plain lines get every log line; the terminal gets them only with verbose.
  if (to_.lines) put(to_.lines, std::string(line) + "\n");
  if (to_.terminal && to_.verbose) {
    put(to_.terminal, kClearLine + std::string(line) + "\n");
    if (!stage_.empty()) drawBarsLocked();
  }
}

void Progress::VideoDone(const VideoReport& v) {
  MutexLock lock(mu_);
  if (to_.json) {
    ojson e = {{"event", "videoDone"}};
    // update merges the report's keys after "event", so "event" stays the first key of the ordered
    // object.
    e.update(VideoReportJSON(v));
    emitLocked(e);
    return;
  }
  stage_.clear();  // the video is over: no bar until the next one reports
  const std::string head = fmt::format("[{}/{}] {}: ", index_ + 1, total_, fileName(v.source));
  if (v.interrupted) {
    sayLocked(head + "interrupted");
  } else if (v.skipped) {
    // The cause shown is that of the first failure, or empty when there is none.
    sayLocked(head + "skipped, unreadable and unchanged since an earlier run: " +
              (v.failures.empty() ? "" : v.failures.front().cause));
  } else if (v.ok()) {
    sayLocked(head + std::to_string(v.clips.size()) + (v.clips.size() == 1 ? " clip" : " clips"));
  } else {
    // Each failure gets its own line, naming its stage.
    for (const Failure& f : v.failures) sayLocked(head + "failed (" + f.stage + "): " + f.cause);
  }
}

void Progress::Finished(const Report& r, const std::string& reportPath) {
  MutexLock lock(mu_);
  const Tally t = Count(r);
  if (to_.json) {
    emitLocked({{"event", "done"},
                {"succeeded", t.succeeded},
                {"failed", t.failed},
                {"skipped", t.skipped},
                {"interruptedVideos", t.interrupted},
                {"interrupted", r.interrupted},
                {"report", reportPath}});
    return;
  }
  // r.interrupted marks the whole run; t.interrupted counts videos and is appended only when
  // non-zero.
  std::string line = fmt::format("{}{} succeeded, {} failed, {} skipped", r.interrupted ? "interrupted: " : "",
                                 t.succeeded, t.failed, t.skipped);
  if (t.interrupted > 0) line += fmt::format(", {} interrupted", t.interrupted);
  sayLocked(line + "; report: " + reportPath);
}

}  // namespace brisklet::batch
