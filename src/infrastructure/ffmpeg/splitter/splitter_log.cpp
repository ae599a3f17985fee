/*
 * Writes render telemetry to the structured logger and formats tool command lines for the plain
 * log. LogJobEvent and RenderTimer::Stage both do nothing when switched off. Stage reads the clock
 * when it is called, and its returned action logs the elapsed time each time it runs.
 */
#include "infrastructure/ffmpeg/splitter/splitter_log.h"

#include <fmt/format.h>

namespace brisklet::ffmpeg {

std::string attrValue(bool v) { return v ? "true" : "false"; }

std::string attrValue(double v) { return fmt::format("{}", v); }

void LogJobEvent(bool on, std::string_view event, const LogAttrs& attrs) {
  if (!on) return;
  LogAttrs all;
  all.reserve(attrs.size() + 1);
  // "event" goes first so that it precedes the caller's attributes in the record.
  all.emplace_back("event", std::string(event));
  all.insert(all.end(), attrs.begin(), attrs.end());
  log::Structured("INFO", "render.job", all);
}

std::function<void()> RenderTimer::Stage(std::string name, LogAttrs attrs) const {
  // The no-op lets callers run the returned action without checking the switch.
  if (!enabled) return [] {};
  auto start = std::chrono::steady_clock::now();
  // name, attrs and base are captured by value, so the action stays usable after the timer is
  // gone. Calling it twice writes two records with growing elapsed times.
  return [name = std::move(name), attrs = std::move(attrs), base = base, start] {
    LogAttrs all;
    all.emplace_back("stage", name);
    all.emplace_back("elapsed_ms", std::to_string(elapsedMs(start)));
    all.insert(all.end(), base.begin(), base.end());
    all.insert(all.end(), attrs.begin(), attrs.end());
    log::Structured("INFO", "render.stage", all);
  };
}

std::string formatFFmpegCmd(std::string_view program, const std::vector<std::string>& args) {
  std::string out(program);
  for (const std::string& a : args) {
    out += ' ';
    // Only space, tab, quotes and backslash force quoting. "-i" stays bare, "my file.mp4" becomes
    // 'my file.mp4', and "it's" becomes 'it'\''s'.
    if (a.find_first_of(" \t'\"\\") == std::string::npos) {
      out += a;
      continue;
    }
    out += '\'';
    for (char c : a) {
      if (c == '\'') {
        out += "'\\''";
      } else {
        out += c;
      }
    }
    out += '\'';
  }
  return out;
}

void logFFmpegCmd(std::string_view program, const std::vector<std::string>& args) {
  log::Printf("[ffmpeg burn] cmd: {}", formatFFmpegCmd(program, args));
}

int64_t elapsedMs(std::chrono::steady_clock::time_point since) {
  // duration_cast truncates toward zero, so 1.9 ms reads 1.
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - since).count();
}

}  // namespace brisklet::ffmpeg
