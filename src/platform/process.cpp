/*
 * Runs external programs for the rest of the program through posix_spawn. RunProcess resolves
 * argv[0], checks the context and the working folder, opens pipes, and spawns the child as leader
 * of a new process group with default signal handling. It then feeds stdin on a writer thread and
 * drains stdout and stderr on reader threads while the calling thread waits. A context callback
 * may kill the whole group; a shared KillState and a wait that does not reap keep that kill from
 * reaching a reused process id. StartDetached starts a program in its own session with /dev/null
 * streams and reaps it on a detached thread.
 */
#include "platform/process.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <thread>

#include "platform/fs.h"

// The process's own environment; BuildEnv copies it and StartDetached hands it to the child
// unchanged.
extern char** environ;

namespace brisklet {
namespace {

// Go's names for the Linux signals, which callers match on.
const char* SignalName(int sig) {
  // Unlisted signals give nullptr, and SignalText then falls back to the number.
  switch (sig) {
    case SIGHUP: return "hangup";
    case SIGINT: return "interrupt";
    case SIGQUIT: return "quit";
    case SIGILL: return "illegal instruction";
    case SIGTRAP: return "trace/breakpoint trap";
    case SIGABRT: return "aborted";
    case SIGBUS: return "bus error";
    case SIGFPE: return "floating point exception";
    case SIGKILL: return "killed";
    case SIGUSR1: return "user defined signal 1";
    case SIGSEGV: return "segmentation fault";
    case SIGUSR2: return "user defined signal 2";
    case SIGPIPE: return "broken pipe";
    case SIGALRM: return "alarm clock";
    case SIGTERM: return "terminated";
    case SIGSTKFLT: return "stack fault";
    case SIGCHLD: return "child exited";
    case SIGCONT: return "continued";
    case SIGSTOP: return "stopped (signal)";
    case SIGTSTP: return "stopped";
    case SIGTTIN: return "stopped (tty input)";
    case SIGTTOU: return "stopped (tty output)";
    case SIGURG: return "urgent I/O condition";
    case SIGXCPU: return "CPU time limit exceeded";
    case SIGXFSZ: return "file size limit exceeded";
    case SIGVTALRM: return "virtual timer expired";
    case SIGPROF: return "profiling timer expired";
    case SIGWINCH: return "window changed";
    case SIGIO: return "I/O possible";
    case SIGPWR: return "power failure";
    case SIGSYS: return "bad system call";
    default: return nullptr;
  }
}

// Writing to a pipe whose reader has gone must give EPIPE, not end this process.
void IgnoreSigpipeOnce() {
  // The disposition is process-wide, so after the first RunProcess a broken pipe anywhere in this
  // program gives EPIPE.
  static std::once_flag once;
  std::call_once(once, [] { ::signal(SIGPIPE, SIG_IGN); });
}

// Any execute bit counts, whether or not it applies to this user; stat follows symlinks, so a link
// to an executable passes.
bool IsExecutableFile(const std::filesystem::path& p) {
  struct stat st {};
  if (::stat(p.c_str(), &st) != 0) return false;
  return S_ISREG(st.st_mode) && (st.st_mode & 0111) != 0;
}

// The child's environment: ours, with extra entries replacing same-named ones.
std::vector<std::string> BuildEnv(const std::vector<std::pair<std::string, std::string>>& extra) {
  // Example: with HOME=/h and PATH=/a in our environment and extra {PATH=/b}, the result is
  // HOME=/h then PATH=/b. Kept entries come first in their order, then every extra entry in its
  // order. An entry with no '=' uses the whole text as its key.
  std::vector<std::string> env;
  for (char** e = environ; e && *e; ++e) {
    std::string_view entry(*e);
    auto eq = entry.find('=');
    std::string_view key = entry.substr(0, eq);
    bool replaced = false;
    for (const auto& [k, v] : extra) {
      if (k == key) {
        replaced = true;
        break;
      }
    }
    if (!replaced) env.emplace_back(entry);
  }
  for (const auto& [k, v] : extra) env.push_back(k + "=" + v);
  return env;
}

// The pointers point into strs, so strs must stay alive and unchanged while they are used; the
// trailing nullptr ends the argv or envp array.
std::vector<char*> CStrings(std::vector<std::string>& strs) {
  std::vector<char*> out;
  out.reserve(strs.size() + 1);
  for (auto& s : strs) out.push_back(s.data());
  out.push_back(nullptr);
  return out;
}

// Both ends are close-on-exec, so the child receives only the copies that dup2 puts on 0, 1 and 2.
// The Close helpers set -1, so calling them twice is harmless.
struct Pipe {
  int r = -1, w = -1;
  bool Open() {
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) return false;
    r = fds[0];
    w = fds[1];
    return true;
  }
  void CloseR() {
    if (r >= 0) ::close(r);
    r = -1;
  }
  void CloseW() {
    if (w >= 0) ::close(w);
    w = -1;
  }
  void Close() {
    CloseR();
    CloseW();
  }
};

// Reads one stream to its end: raw chunks first, then whole lines, then the captured copy.
void ReadStream(int fd, size_t max_line, const std::function<void(std::string_view)>& on_chunk,
                const std::function<void(std::string_view)>& on_line, std::string* capture) {
  // pending keeps the bytes after the last newline from one read to the next.
  std::string pending;
  std::string buf(64 * 1024, '\0');
  if (max_line == 0) max_line = 64 * 1024;
  for (;;) {
    ssize_t n = ::read(fd, buf.data(), buf.size());
    // A read interrupted by a signal is retried; end of file (every writer has closed) and any
    // other error both end the loop.
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    std::string_view chunk(buf.data(), static_cast<size_t>(n));
    // Each chunk reaches the chunk callback and the capture before it is split into lines.
    if (on_chunk) on_chunk(chunk);
    if (capture) capture->append(chunk);
    // Without a line callback nothing is buffered, so pending stays empty.
    if (!on_line) continue;
    pending.append(chunk);
    size_t start = 0;
    for (;;) {
      size_t nl = pending.find('\n', start);
      if (nl == std::string::npos) break;
      // The line is passed without its '\n' (a '\r' stays), and the view is valid only during the
      // call.
      on_line(std::string_view(pending).substr(start, nl - start));
      start = nl + 1;
    }
    // Example: pending "ab\ncd" gives on_line("ab") and leaves "cd".
    pending.erase(0, start);
    // A line longer than the limit is handed over in pieces of the limit's size.
    while (pending.size() > max_line) {
      // Example: with max_line 4 and "abcdefghij" pending, "abcd" and "efgh" are passed and "ij"
      // waits for more input or the end.
      on_line(std::string_view(pending).substr(0, max_line));
      pending.erase(0, max_line);
    }
  }
  // A last line without a trailing newline is passed at end of file.
  if (on_line && !pending.empty()) on_line(pending);
}

// Loops because write may take only part of the data; since SIGPIPE is ignored, a closed reader
// makes write fail instead of ending the process.
void WriteAll(int fd, std::string_view data) {
  while (!data.empty()) {
    ssize_t n = ::write(fd, data.data(), data.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;  // the child closed its input; the rest is dropped like Go does
    data.remove_prefix(static_cast<size_t>(n));
  }
}

// Kill state shared with the context callback, which may outlive a single run's stack frame.
struct KillState {
  // pgid equals the child's pid because the child leads its own group; reaped is set once the
  // child has exited but before it is reaped, and killed records that the callback sent SIGKILL.
  std::mutex mu;
  pid_t pgid = 0;
  bool reaped = false;
  bool killed = false;
};

// Holds the spawn attribute and file-action objects and destroys them on every return path.
struct SpawnSetup {
  posix_spawn_file_actions_t fa;
  posix_spawnattr_t attr;
  SpawnSetup() {
    posix_spawn_file_actions_init(&fa);
    posix_spawnattr_init(&attr);
  }
  ~SpawnSetup() {
    posix_spawn_file_actions_destroy(&fa);
    posix_spawnattr_destroy(&attr);
  }
  // Children start with default signal dispositions and an empty mask.
  void DefaultSignals(short extra_flags) {
    // Without resetting every signal, the child would inherit the ignored SIGPIPE across exec.
    // extra_flags is ORed in because setflags replaces all flags.
    sigset_t all, none;
    sigfillset(&all);
    sigemptyset(&none);
    posix_spawnattr_setsigdefault(&attr, &all);
    posix_spawnattr_setsigmask(&attr, &none);
    posix_spawnattr_setflags(&attr, static_cast<short>(POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK | extra_flags));
  }
};

// argv[0] as it will be executed, or the start error.
Result<std::string> ResolveProgram(const std::vector<std::string>& argv) {
  // A name with a '/' is used as given without a check, so exec reports a problem with it; other
  // names are searched in PATH and give kExecNotFound when absent.
  if (argv.empty() || argv[0].empty()) return Fail("exec: no command");
  const std::string& name = argv[0];
  if (name.find('/') != std::string::npos) return name;
  auto found = LookPath(name);
  if (!found) {
    return Fail(Error::Of(kExecNotFound, fmt::format("exec: \"{}\": executable file not found in $PATH", name)));
  }
  return found->string();
}

}  // namespace

// Example: SIGTERM gives "signal: terminated", and 64 gives "signal: signal 64".
std::string SignalText(int sig) {
  const char* name = SignalName(sig);
  if (name) return fmt::format("signal: {}", name);
  return fmt::format("signal: signal {}", sig);
}

// An empty PATH element means the current folder, so an unset PATH searches only "." and
// "/usr/bin::/bin" tries /usr/bin/name, ./name, then /bin/name.
std::optional<std::filesystem::path> LookPath(const std::string& name) {
  if (name.empty()) return std::nullopt;
  if (name.find('/') != std::string::npos) {
    if (IsExecutableFile(name)) return std::filesystem::path(name);
    return std::nullopt;
  }
  const char* path_env = std::getenv("PATH");
  std::string_view path = path_env ? path_env : "";
  size_t pos = 0;
  for (;;) {
    size_t colon = path.find(':', pos);
    std::string_view dir = path.substr(pos, colon == std::string_view::npos ? std::string_view::npos : colon - pos);
    std::filesystem::path candidate = std::filesystem::path(dir.empty() ? "." : std::string(dir)) / name;
    if (IsExecutableFile(candidate)) return candidate;
    if (colon == std::string_view::npos) break;
    pos = colon + 1;
  }
  return std::nullopt;
}

ProcessResult RunProcess(const ContextPtr& ctx, const ProcessOptions& opts) {
  ProcessResult res;
  IgnoreSigpipeOnce();
  auto program = ResolveProgram(opts.argv);
  if (!program) {
    res.status = std::unexpected(program.error());
    return res;
  }
  // An already finished context starts no process, and the result carries only its error.
  if (ctx) {
    if (auto err = ctx->Err()) {
      res.status = std::unexpected(*err);
      return res;
    }
  }
  if (opts.cwd) {
    struct stat st {};
    // The folder is checked here so a missing or non-directory path is reported as "chdir <path>:
    // ..." before any pipe is opened.
    int e = ::stat(opts.cwd->c_str(), &st) != 0 ? errno : (S_ISDIR(st.st_mode) ? 0 : ENOTDIR);
    if (e != 0) {
      res.status = Fail(PathErrorText("chdir", *opts.cwd, e));
      return res;
    }
  }

  Pipe out, err, in;
  // With combine_output, stderr goes into the stdout pipe, so a single reader sees the interleaved
  // output and the stderr callbacks are never called.
  bool separate_err = !opts.combine_output;
  // A stdin pipe is opened only when there is data; otherwise the child reads /dev/null and sees
  // end of file at once.
  if (!out.Open() || (separate_err && !err.Open()) || (!opts.stdin_data.empty() && !in.Open())) {
    int e = errno;
    out.Close();
    err.Close();
    in.Close();
    res.status = Fail(fmt::format("pipe: {}", OsErrorText(e)));
    return res;
  }

  SpawnSetup sp;
  // Process group 0 makes the child lead a new group, so kill(-pgid) also reaches the processes it
  // starts.
  sp.DefaultSignals(POSIX_SPAWN_SETPGROUP);
  posix_spawnattr_setpgroup(&sp.attr, 0);
  if (in.r >= 0) {
    posix_spawn_file_actions_adddup2(&sp.fa, in.r, 0);
  } else {
    posix_spawn_file_actions_addopen(&sp.fa, 0, "/dev/null", O_RDONLY, 0);
  }
  posix_spawn_file_actions_adddup2(&sp.fa, out.w, 1);
  posix_spawn_file_actions_adddup2(&sp.fa, separate_err ? err.w : out.w, 2);
  if (opts.cwd) posix_spawn_file_actions_addchdir_np(&sp.fa, opts.cwd->c_str());

  // These copies are mutable, as CStrings requires, and they live until posix_spawn returns.
  std::vector<std::string> args = opts.argv;
  std::vector<std::string> env = BuildEnv(opts.extra_env);
  auto c_args = CStrings(args);
  auto c_env = CStrings(env);

  pid_t pid = 0;
  int rc = ::posix_spawn(&pid, program->c_str(), &sp.fa, &sp.attr, c_args.data(), c_env.data());
  // The parent drops its copies of the child's ends at once, because a reader sees end of file
  // only after every write end is closed.
  out.CloseW();
  err.CloseW();
  in.CloseR();
  if (rc != 0) {
    out.Close();
    err.Close();
    in.Close();
    res.status = Fail(fmt::format("fork/exec {}: {}", *program, OsErrorText(rc)));
    return res;
  }

  // A shared_ptr, because the callback may run after this stack frame is gone.
  auto kill_state = std::make_shared<KillState>();
  kill_state->pgid = pid;
  uint64_t cb_id = 0;
  if (ctx) {
    cb_id = ctx->OnDone([kill_state] {
      std::lock_guard lock(kill_state->mu);
      // After reaping, the pid may belong to another process, so no signal is sent.
      if (kill_state->reaped) return;
      kill_state->killed = true;
      ::kill(-kill_state->pgid, SIGKILL);
    });
  }

  std::thread writer;
  if (in.w >= 0) {
    // The writer owns the fd and closes it so the child sees end of file; in.w is set to -1 so
    // Pipe never closes it a second time. The reference to stdin_data is safe because the thread
    // is joined before returning.
    writer = std::thread([fd = in.w, &data = opts.stdin_data] {
      WriteAll(fd, data);
      ::close(fd);
    });
    in.w = -1;
  }
  // Captures res, opts and out by reference; it is joined before they go out of scope.
  std::thread out_reader([&] {
    ReadStream(out.r, opts.max_line_bytes, opts.on_stdout_chunk, opts.on_stdout_line,
               opts.capture_stdout ? &res.stdout_text : nullptr);
  });
  std::thread err_reader;
  if (separate_err) {
    err_reader = std::thread([&] {
      ReadStream(err.r, opts.max_line_bytes, opts.on_stderr_chunk, opts.on_stderr_line,
                 opts.capture_stderr ? &res.stderr_text : nullptr);
    });
  }

  // Wait without reaping first, so the process id cannot be reused while a kill may still target it.
  siginfo_t info{};
  // WNOWAIT leaves the exited child as a zombie, so its pid and group id stay reserved while the
  // callback may still kill it.
  while (::waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOWAIT) != 0 && errno == EINTR) {
  }
  {
    std::lock_guard lock(kill_state->mu);
    // Set under the lock, so any callback that runs later skips the kill and the real reap below
    // is safe.
    kill_state->reaped = true;
  }
  int wstatus = 0;
  while (::waitpid(pid, &wstatus, 0) < 0 && errno == EINTR) {
  }

  // Readers finish only when every holder of a write end, the child or anything it started, has
  // closed it.
  if (writer.joinable()) writer.join();
  out_reader.join();
  if (err_reader.joinable()) err_reader.join();
  out.Close();
  err.Close();
  // The callback is removed only after the threads end, so a late cancel still reaches the group
  // until then.
  if (ctx && cb_id != 0) ctx->RemoveCallback(cb_id);

  bool killed_by_ctx;
  {
    std::lock_guard lock(kill_state->mu);
    killed_by_ctx = kill_state->killed;
  }
  // Example: a group killed through the context leaves signal 9 in res.signal, but the status
  // below reports the context error rather than the signal.
  if (WIFEXITED(wstatus)) {
    res.exit_code = WEXITSTATUS(wstatus);
  } else if (WIFSIGNALED(wstatus)) {
    res.signal = WTERMSIG(wstatus);
  }
  // Order of status: context kill, then signal, then non-zero exit; exit code 0 leaves the status
  // at its default.
  if (killed_by_ctx && ctx) {
    res.status = std::unexpected(ctx->Err().value_or(Error::Of(kCancelled)));
  } else if (res.signal != 0) {
    res.status = Fail(Error::Of(kSignaled, SignalText(res.signal)));
  } else if (res.exit_code != 0) {
    res.status = Fail(Error::Of(kExitStatus, fmt::format("exit status {}", res.exit_code)));
  }
  return res;
}

Status StartDetached(const std::vector<std::string>& argv) {
  auto program = ResolveProgram(argv);
  if (!program) return std::unexpected(program.error());
  SpawnSetup sp;
  // SETSID gives the child a new session with no controlling terminal, and nothing here waits for
  // it.
  sp.DefaultSignals(POSIX_SPAWN_SETSID);
  posix_spawn_file_actions_addopen(&sp.fa, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&sp.fa, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&sp.fa, 2, "/dev/null", O_WRONLY, 0);
  std::vector<std::string> args = argv;
  auto c_args = CStrings(args);
  pid_t pid = 0;
  int rc = ::posix_spawn(&pid, program->c_str(), &sp.fa, &sp.attr, c_args.data(), environ);
  if (rc != 0) return Fail(fmt::format("fork/exec {}: {}", *program, OsErrorText(rc)));
  // Reap it whenever it ends so no zombie stays behind.
  std::thread([pid] {
    int st = 0;
    while (::waitpid(pid, &st, 0) < 0 && errno == EINTR) {
    }
  }).detach();
  return Ok();
}

}  // namespace brisklet
