#pragma once
// The process-wide plain logger (error stream, each line prefixed with local date and time,
// e.g. "2026/12/16 08:40:01 whisper: started") and the structured key=value logger used for
// render telemetry.
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <fmt/format.h>

namespace brisklet::log {

void Line(std::string_view message);
template <typename... Args>
void Printf(fmt::format_string<Args...> f, Args&&... args) {
  Line(fmt::format(f, std::forward<Args>(args)...));
}

using Attr = std::pair<std::string, std::string>;
// One record: time=... level=INFO msg=<msg> k=v ... ; values with spaces are quoted.
void Structured(std::string_view level, std::string_view msg, const std::vector<Attr>& attrs);

// Tests capture log output through this hook; returns the previous sink.
using Sink = void (*)(std::string_view line);
Sink SetSinkForTesting(Sink sink);

}  // namespace brisklet::log
