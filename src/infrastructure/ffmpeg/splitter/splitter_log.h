#pragma once
// Render telemetry ("render.job" events and "render.stage" timings on the structured logger,
// both behind the render_telemetry switch) and the logged form of a tool command line.
#include <chrono>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "base/log.h"

namespace brisklet::ffmpeg {

using LogAttrs = std::vector<log::Attr>;

// Attribute values as the records print them.
std::string attrValue(bool v);
std::string attrValue(double v);
inline std::string attrValue(int64_t v) { return std::to_string(v); }
inline std::string attrValue(int v) { return std::to_string(v); }
inline std::string attrValue(size_t v) { return std::to_string(v); }
inline std::string attrValue(std::string v) { return v; }
inline std::string attrValue(const char* v) { return v; }

// "render.job" with event=<name> and attrs, when on.
void LogJobEvent(bool on, std::string_view event, const LogAttrs& attrs);

struct RenderTimer {
  bool enabled = false;
  LogAttrs base;
  // Starts a stage; calling the returned action writes "render.stage" with the stage name, the
  // whole milliseconds since the start, the base attributes and attrs (nothing when off).
  std::function<void()> Stage(std::string name, LogAttrs attrs = {}) const;
};

// Program and arguments joined by spaces; arguments with blanks, quotes or backslashes in
// single quotes (an inner single quote written '\'').
std::string formatFFmpegCmd(std::string_view program, const std::vector<std::string>& args);
// Logs "[ffmpeg burn] cmd: <command line>".
void logFFmpegCmd(std::string_view program, const std::vector<std::string>& args);

// Milliseconds since a steady-clock instant.
int64_t elapsedMs(std::chrono::steady_clock::time_point since);

}  // namespace brisklet::ffmpeg
