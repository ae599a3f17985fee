#include "app/batch/progress.h"

#include <algorithm>
#include <filesystem>

namespace brisklet::batch {

using ojson = nlohmann::ordered_json;

namespace {

std::string bar(int percent, int width) {
  const int filled = std::clamp(percent, 0, 100) * width / 100;
  return "[" + std::string(static_cast<size_t>(filled), '#') + std::string(static_cast<size_t>(width - filled), '-') +
         "]";
}

std::string fileName(const std::string& path) { return std::filesystem::path(path).filename().string(); }

}  // namespace

int VideoPercent(const std::string& stage, int stagePercent) {
  const int p = std::clamp(stagePercent, 0, 100);
  if (stage == "transcribe") return p * 60 / 100;
  if (stage == "suggest") return 60 + p * 5 / 100;
  if (stage == "render") return 65 + p * 35 / 100;
  return p;
}

void Progress::emitLocked(const ojson& event) {
  std::fputs((event.dump() + "\n").c_str(), out_);
  std::fflush(out_);
}

void Progress::drawBarsLocked() {
  const int video = VideoPercent(stage_, percent_);
  const int overall = total_ == 0 ? 0 : static_cast<int>((index_ * 100 + static_cast<size_t>(video)) / total_);
  std::fprintf(err_, "\r\033[K[%zu/%zu] %s %-10s %s %3d%%  all %s %3d%%", index_ + 1, total_, fileName(source_).c_str(),
               stage_.c_str(), bar(video, 20).c_str(), video, bar(overall, 20).c_str(), overall);
  std::fflush(err_);
}

void Progress::VideoStart(size_t index, size_t total, const std::string& source) {
  std::lock_guard lock(mu_);
  index_ = index;
  total_ = total;
  source_ = source;
  stage_.clear();
  percent_ = -1;
  if (look_ == Look::kJSON) {
    emitLocked({{"event", "video"}, {"index", index}, {"total", total}, {"source", source}});
  } else if (look_ == Look::kLines) {
    std::fprintf(err_, "[%zu/%zu] %s\n", index + 1, total, source.c_str());
    std::fflush(err_);
  }
}

void Progress::Stage(const std::string& stage, int percent) {
  std::lock_guard lock(mu_);
  const bool newStage = stage != stage_;
  if (!newStage && percent <= percent_) return;  // a stage's progress only rises
  stage_ = stage;
  percent_ = percent;
  switch (look_) {
    case Look::kBars:
      drawBarsLocked();
      break;
    case Look::kLines:
      // One line when a stage starts and one per quarter, so a log stays short.
      if (newStage || percent / 25 != (percent - 1) / 25 || percent == 100) {
        std::fprintf(err_, "[%zu/%zu] %s %d%%\n", index_ + 1, total_, stage.c_str(), percent);
        std::fflush(err_);
      }
      break;
    case Look::kJSON:
      emitLocked({{"event", "progress"},
                  {"index", index_},
                  {"source", source_},
                  {"stage", stage},
                  {"percent", percent},
                  {"videoPercent", VideoPercent(stage, percent)}});
      break;
  }
}

void Progress::LogLine(std::string_view line) {
  std::lock_guard lock(mu_);
  const bool barShown = look_ == Look::kBars && !stage_.empty();
  if (barShown) std::fputs("\r\033[K", err_);
  std::fwrite(line.data(), 1, line.size(), err_);
  std::fputc('\n', err_);
  if (barShown) drawBarsLocked();
  std::fflush(err_);
}

void Progress::VideoDone(const VideoReport& v) {
  std::lock_guard lock(mu_);
  if (look_ == Look::kJSON) {
    ojson e = {{"event", "videoDone"}};
    e.update(VideoReportJSON(v));
    emitLocked(e);
    return;
  }
  if (look_ == Look::kBars) std::fputs("\r\033[K", err_);
  if (v.skipped) {
    std::fprintf(err_, "[%zu/%zu] %s: skipped, unreadable and unchanged since an earlier run: %s\n", index_ + 1, total_,
                 fileName(v.source).c_str(), v.failures.empty() ? "" : v.failures.front().cause.c_str());
  } else if (v.ok()) {
    std::fprintf(err_, "[%zu/%zu] %s: %zu %s\n", index_ + 1, total_, fileName(v.source).c_str(), v.clips.size(),
                 v.clips.size() == 1 ? "clip" : "clips");
  } else {
    for (const Failure& f : v.failures)
      std::fprintf(err_, "[%zu/%zu] %s: failed (%s): %s\n", index_ + 1, total_, fileName(v.source).c_str(),
                   f.stage.c_str(), f.cause.c_str());
  }
  std::fflush(err_);
}

void Progress::Finished(const Report& r, const std::string& reportPath) {
  std::lock_guard lock(mu_);
  int failed = 0, skipped = 0;
  for (const VideoReport& v : r.videos) {
    failed += v.failed() ? 1 : 0;
    skipped += v.skipped ? 1 : 0;
  }
  const int succeeded = static_cast<int>(r.videos.size()) - failed - skipped;
  if (look_ == Look::kJSON) {
    emitLocked({{"event", "done"},
                {"succeeded", succeeded},
                {"failed", failed},
                {"skipped", skipped},
                {"interrupted", r.interrupted},
                {"report", reportPath}});
    return;
  }
  std::fprintf(err_, "%s%d succeeded, %d failed, %d skipped; report: %s\n", r.interrupted ? "interrupted: " : "",
               succeeded, failed, skipped, reportPath.c_str());
  std::fflush(err_);
}

}  // namespace brisklet::batch
