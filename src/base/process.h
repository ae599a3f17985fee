#pragma once
// Child processes from an argument list (never a shell), tied to a context: when the context ends
// the whole process group is killed with SIGKILL and the call reports the context's error.
//
// Outcome texts (the renderer and the interface read them):
//   start failure:  exec: "ffmpeg": executable file not found in $PATH   (or the OS error text)
//   non-zero exit:  exit status N
//   death by signal: signal: segmentation fault | signal: killed | signal: bus error | ...
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/context.h"
#include "base/error.h"

namespace brisklet {

inline constexpr ErrorKind kExecNotFound{"executable file not found in $PATH"};
inline constexpr ErrorKind kExitStatus{"exit status"};
inline constexpr ErrorKind kSignaled{"signal"};

struct ProcessOptions {
  std::vector<std::string> argv;  // argv[0] is looked up on PATH when it has no slash
  std::optional<std::filesystem::path> cwd;
  std::vector<std::pair<std::string, std::string>> extra_env;  // added to the inherited environment
  std::string stdin_data;                                      // written then closed; empty closes at once
  bool combine_output = false;                                 // stderr goes to the stdout pipe (one stream, in order)
  // Line callbacks run on reader threads; lines are split on '\n' (a trailing '\r' is kept),
  // read whole up to max_line_bytes. When a callback is set the stream is still captured below
  // unless capture_* is false.
  std::function<void(std::string_view)> on_stdout_line;
  std::function<void(std::string_view)> on_stderr_line;
  // Raw chunk callbacks (for '\r'-separated progress); run before line splitting.
  std::function<void(std::string_view)> on_stdout_chunk;
  std::function<void(std::string_view)> on_stderr_chunk;
  bool capture_stdout = true;
  bool capture_stderr = true;
  size_t max_line_bytes = 64 * 1024;
};

struct ProcessResult {
  Status status;            // ok, or the outcome text above, or the context's error
  int exit_code = -1;       // -1 when killed by a signal or never started
  int signal = 0;           // the terminating signal, 0 if none
  std::string stdout_text;  // combined output when combine_output
  std::string stderr_text;
};

// Runs to completion (or until ctx ends).
ProcessResult RunProcess(const ContextPtr& ctx, const ProcessOptions& opts);

// Starts a program detached from this process (own session, output discarded) and returns at once.
Status StartDetached(const std::vector<std::string>& argv);

// Resolves a program name against PATH the way RunProcess does; empty when not found.
std::optional<std::filesystem::path> LookPath(const std::string& name);

// "signal: segmentation fault" style name of a signal number.
std::string SignalText(int sig);

}  // namespace brisklet
