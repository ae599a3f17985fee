#include "base/process.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <set>
#include <thread>

#include "base/children.h"
#include "base/fs.h"
#include "base/path_text.h"
#include "text/line_splitter.h"

extern char** environ;

namespace brisklet {
namespace {

// Go's names for the Linux signals, which callers match on.
const char* SignalName(int sig) {
  switch (sig) {
    case SIGHUP:
      return "hangup";
    case SIGINT:
      return "interrupt";
    case SIGQUIT:
      return "quit";
    case SIGILL:
      return "illegal instruction";
    case SIGTRAP:
      return "trace/breakpoint trap";
    case SIGABRT:
      return "aborted";
    case SIGBUS:
      return "bus error";
    case SIGFPE:
      return "floating point exception";
    case SIGKILL:
      return "killed";
    case SIGUSR1:
      return "user defined signal 1";
    case SIGSEGV:
      return "segmentation fault";
    case SIGUSR2:
      return "user defined signal 2";
    case SIGPIPE:
      return "broken pipe";
    case SIGALRM:
      return "alarm clock";
    case SIGTERM:
      return "terminated";
    case SIGSTKFLT:
      return "stack fault";
    case SIGCHLD:
      return "child exited";
    case SIGCONT:
      return "continued";
    case SIGSTOP:
      return "stopped (signal)";
    case SIGTSTP:
      return "stopped";
    case SIGTTIN:
      return "stopped (tty input)";
    case SIGTTOU:
      return "stopped (tty output)";
    case SIGURG:
      return "urgent I/O condition";
    case SIGXCPU:
      return "CPU time limit exceeded";
    case SIGXFSZ:
      return "file size limit exceeded";
    case SIGVTALRM:
      return "virtual timer expired";
    case SIGPROF:
      return "profiling timer expired";
    case SIGWINCH:
      return "window changed";
    case SIGIO:
      return "I/O possible";
    case SIGPWR:
      return "power failure";
    case SIGSYS:
      return "bad system call";
    default:
      return nullptr;
  }
}

// Writing to a pipe whose reader has gone must give EPIPE, not end this process.
void IgnoreSigpipeOnce() {
  static std::once_flag once;
  std::call_once(once, [] { ::signal(SIGPIPE, SIG_IGN); });
}

bool IsExecutableFile(const std::filesystem::path& p) {
  struct stat st {};
  if (::stat(p.c_str(), &st) != 0) return false;
  return S_ISREG(st.st_mode) && (st.st_mode & 0111) != 0;
}

// The child's environment: ours, with extra entries replacing same-named ones.
std::vector<std::string> BuildEnv(const std::vector<std::pair<std::string, std::string>>& extra) {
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

std::vector<char*> CStrings(std::vector<std::string>& strs) {
  std::vector<char*> out;
  out.reserve(strs.size() + 1);
  for (auto& s : strs) out.push_back(s.data());
  out.push_back(nullptr);
  return out;
}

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
void ReadStream(int fd, size_t maxLine, const std::function<void(std::string_view)>& onChunk,
                const std::function<void(std::string_view)>& onLine, std::string* capture) {
  LineSplitter lines(maxLine, onLine);
  std::string buf(64 * 1024, '\0');
  for (;;) {
    ssize_t n = ::read(fd, buf.data(), buf.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    std::string_view chunk(buf.data(), static_cast<size_t>(n));
    if (onChunk) onChunk(chunk);
    if (capture) capture->append(chunk);
    if (onLine) lines.Feed(chunk);
  }
  if (onLine) lines.Finish();
}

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
  std::mutex mu;
  pid_t pgid = 0;
  bool reaped = false;
  bool killed = false;
};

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
  void DefaultSignals(short extraFlags) {
    sigset_t all, none;
    sigfillset(&all);
    sigemptyset(&none);
    posix_spawnattr_setsigdefault(&attr, &all);
    posix_spawnattr_setsigmask(&attr, &none);
    posix_spawnattr_setflags(&attr, static_cast<short>(POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK | extraFlags));
  }
};

// Process groups of the children running now, so a stopping program can end them all.
std::mutex gLiveMu;
std::set<pid_t> gLiveGroups;  // guarded by gLiveMu
bool gStopping = false;       // guarded by gLiveMu: no child starts once set

void ForgetGroup(pid_t pgid) {
  std::lock_guard lock(gLiveMu);
  gLiveGroups.erase(pgid);
}

// What the forked child does between fork and exec; only async-signal-safe calls.
struct ChildPlan {
  const char* program;
  char* const* argv;
  char* const* envp;
  int stdin_fd;  // -1: /dev/null
  int stdout_fd;
  int stderr_fd;
  const char* cwd;  // nullptr: inherit
  int report_fd;    // close-on-exec pipe: receives errno when the start fails
  pid_t parent;
};

[[noreturn]] void ChildFail(int reportFd, int err) {
  (void)!::write(reportFd, &err, sizeof err);
  ::_exit(127);
}

[[noreturn]] void RunChild(const ChildPlan& p) {
  ::setpgid(0, 0);
  // The child dies with this program even when it is killed outright.
  ::prctl(PR_SET_PDEATHSIG, SIGKILL);
  if (::getppid() != p.parent) ::_exit(127);
  struct sigaction dfl {};
  dfl.sa_handler = SIG_DFL;
  for (int sig = 1; sig < NSIG; ++sig) ::sigaction(sig, &dfl, nullptr);
  sigset_t none;
  sigemptyset(&none);
  ::sigprocmask(SIG_SETMASK, &none, nullptr);
  int in = p.stdin_fd >= 0 ? p.stdin_fd : ::open("/dev/null", O_RDONLY);
  if (in < 0) ChildFail(p.report_fd, errno);
  if (::dup2(in, 0) < 0 || ::dup2(p.stdout_fd, 1) < 0 || ::dup2(p.stderr_fd, 2) < 0) ChildFail(p.report_fd, errno);
  if (p.cwd && ::chdir(p.cwd) != 0) ChildFail(p.report_fd, errno);
  ::execve(p.program, p.argv, p.envp);
  ChildFail(p.report_fd, errno);
}

// Forks and execs; returns the child's id or the errno of a failed start.
std::expected<pid_t, int> SpawnChild(ChildPlan plan) {
  int report[2];
  if (::pipe2(report, O_CLOEXEC) != 0) return std::unexpected(errno);
  plan.report_fd = report[1];
  plan.parent = ::getpid();
  pid_t pid = ::fork();
  if (pid < 0) {
    int e = errno;
    ::close(report[0]);
    ::close(report[1]);
    return std::unexpected(e);
  }
  if (pid == 0) RunChild(plan);
  ::close(report[1]);
  int err = 0;
  ssize_t n;
  while ((n = ::read(report[0], &err, sizeof err)) < 0 && errno == EINTR) {
  }
  ::close(report[0]);
  if (n == static_cast<ssize_t>(sizeof err)) {
    int st = 0;
    while (::waitpid(pid, &st, 0) < 0 && errno == EINTR) {
    }
    return std::unexpected(err);
  }
  return pid;
}

// argv[0] as it will be executed, or the start error.
Result<std::string> ResolveProgram(const std::vector<std::string>& argv) {
  if (argv.empty() || argv[0].empty()) return Fail("exec: no command");
  const std::string& name = argv[0];
  if (name.find('/') != std::string::npos) return name;
  auto found = LookPath(name);
  if (!found) {
    return Fail(Error::Of(kExecNotFound, fmt::format("exec: \"{}\": executable file not found in $PATH", name)));
  }
  return found->string();
}

// The program's path as it will be executed, or why `opts` cannot run now.
Result<std::string> CheckRunnable(const ContextPtr& ctx, const ProcessOptions& opts) {
  auto program = ResolveProgram(opts.argv);
  if (!program) return program;
  if (ctx) {
    if (auto err = ctx->Err()) return std::unexpected(*err);
  }
  for (const std::string& arg : opts.argv) {
    // The child would see the argument cut at the NUL byte: a different file than asked for.
    if (auto st = CheckPathText(arg); !st) return std::unexpected(st.error());
  }
  if (opts.cwd) {
    if (auto st = CheckPathText(opts.cwd->native()); !st) return std::unexpected(st.error());
    struct stat st {};
    int e = ::stat(opts.cwd->c_str(), &st) != 0 ? errno : (S_ISDIR(st.st_mode) ? 0 : ENOTDIR);
    if (e != 0) return Fail(PathErrorText("chdir", *opts.cwd, e));
  }
  return program;
}

// The child's pipes: stdout always, stderr unless combined with it, stdin only with data to send.
struct ChildPipes {
  Pipe out, err, in;
  bool separateErr = true;

  Status Open(const ProcessOptions& opts) {
    separateErr = !opts.combine_output;
    if (out.Open() && (!separateErr || err.Open()) && (opts.stdin_data.empty() || in.Open())) return Ok();
    int e = errno;
    Close();
    return Fail(fmt::format("pipe: {}", OsErrorText(e)));
  }
  // Once the child has its copies, this side keeps only its own ends.
  void CloseChildEnds() {
    out.CloseW();
    err.CloseW();
    in.CloseR();
  }
  void Close() {
    out.Close();
    err.Close();
    in.Close();
  }
};

// Starts the child in its own process group and registers the group as live, unless the program
// is stopping; registration happens under the lock a stopping program takes, so no child slips past.
Result<pid_t> StartRegistered(const std::string& program, const ProcessOptions& opts, ChildPipes& pipes) {
  std::vector<std::string> args = opts.argv;
  std::vector<std::string> env = BuildEnv(opts.extra_env);
  auto cArgs = CStrings(args);
  auto cEnv = CStrings(env);
  std::string cwd = opts.cwd ? opts.cwd->string() : std::string();
  ChildPlan plan{program.c_str(),
                 cArgs.data(),
                 cEnv.data(),
                 pipes.in.r,
                 pipes.out.w,
                 pipes.separateErr ? pipes.err.w : pipes.out.w,
                 opts.cwd ? cwd.c_str() : nullptr,
                 -1,
                 0};
  std::expected<pid_t, int> spawned;
  {
    std::lock_guard lock(gLiveMu);
    if (gStopping) return std::unexpected(Error::Of(kCancelled, "program is stopping"));
    spawned = SpawnChild(plan);
    if (spawned) gLiveGroups.insert(*spawned);
  }
  if (!spawned) return Fail(fmt::format("fork/exec {}: {}", program, OsErrorText(spawned.error())));
  return *spawned;
}

// Kills the child's group when `ctx` ends before the child is reaped; the id of the callback
// to remove afterwards (0 without a context).
uint64_t KillOnCancel(const ContextPtr& ctx, const std::shared_ptr<KillState>& state) {
  if (!ctx) return 0;
  return ctx->OnDone([state] {
    std::lock_guard lock(state->mu);
    if (state->reaped) return;
    state->killed = true;
    ::kill(-state->pgid, SIGKILL);
  });
}

// Feeds stdin and drains stdout and stderr on threads of their own while the child runs.
struct StreamThreads {
  std::thread writer, outReader, errReader;

  void Join() {
    for (std::thread* t : {&writer, &outReader, &errReader}) {
      if (t->joinable()) t->join();
    }
  }
};

StreamThreads StartStreams(ChildPipes& pipes, const ProcessOptions& opts, ProcessResult& res) {
  StreamThreads t;
  if (pipes.in.w >= 0) {
    t.writer = std::thread([fd = pipes.in.w, &data = opts.stdin_data] {
      WriteAll(fd, data);
      ::close(fd);
    });
    pipes.in.w = -1;
  }
  t.outReader = std::thread([&pipes, &opts, &res] {
    ReadStream(pipes.out.r, opts.max_line_bytes, opts.on_stdout_chunk, opts.on_stdout_line,
               opts.capture_stdout ? &res.stdout_text : nullptr);
  });
  if (pipes.separateErr) {
    t.errReader = std::thread([&pipes, &opts, &res] {
      ReadStream(pipes.err.r, opts.max_line_bytes, opts.on_stderr_chunk, opts.on_stderr_line,
                 opts.capture_stderr ? &res.stderr_text : nullptr);
    });
  }
  return t;
}

// Waits for the child's end and reaps it; it is marked reaped (so a late cancel kills nothing)
// before its id is released, so the id cannot be reused while a kill may still target it.
int WaitChild(pid_t pid, KillState& state) {
  siginfo_t info{};
  while (::waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOWAIT) != 0 && errno == EINTR) {
  }
  {
    std::lock_guard lock(state.mu);
    state.reaped = true;
  }
  ForgetGroup(pid);
  int wstatus = 0;
  while (::waitpid(pid, &wstatus, 0) < 0 && errno == EINTR) {
  }
  return wstatus;
}

// Exit code or signal, and the run's status: the context's error when it ended the child.
void SetOutcome(ProcessResult& res, int wstatus, bool killedByCtx, const ContextPtr& ctx) {
  if (WIFEXITED(wstatus)) {
    res.exit_code = WEXITSTATUS(wstatus);
  } else if (WIFSIGNALED(wstatus)) {
    res.signal = WTERMSIG(wstatus);
  }
  if (killedByCtx && ctx) {
    res.status = std::unexpected(ctx->Err().value_or(Error::Of(kCancelled)));
  } else if (res.signal != 0) {
    res.status = Fail(Error::Of(kSignaled, SignalText(res.signal)));
  } else if (res.exit_code != 0) {
    res.status = Fail(Error::Of(kExitStatus, fmt::format("exit status {}", res.exit_code)));
  }
}

}  // namespace

std::string SignalText(int sig) {
  const char* name = SignalName(sig);
  if (name) return fmt::format("signal: {}", name);
  return fmt::format("signal: signal {}", sig);
}

std::optional<std::filesystem::path> LookPath(const std::string& name) {
  if (name.empty()) return std::nullopt;
  if (name.find('/') != std::string::npos) {
    if (IsExecutableFile(name)) return std::filesystem::path(name);
    return std::nullopt;
  }
  const char* pathEnv = std::getenv("PATH");
  std::string_view path = pathEnv ? pathEnv : "";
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
  auto program = CheckRunnable(ctx, opts);
  if (!program) {
    res.status = std::unexpected(program.error());
    return res;
  }
  ChildPipes pipes;
  if (auto st = pipes.Open(opts); !st) {
    res.status = std::unexpected(st.error());
    return res;
  }
  auto pid = StartRegistered(*program, opts, pipes);
  pipes.CloseChildEnds();
  if (!pid) {
    pipes.Close();
    res.status = std::unexpected(pid.error());
    return res;
  }

  auto killState = std::make_shared<KillState>();
  killState->pgid = *pid;
  const uint64_t callbackId = KillOnCancel(ctx, killState);
  StreamThreads streams = StartStreams(pipes, opts, res);
  const int wstatus = WaitChild(*pid, *killState);
  streams.Join();
  pipes.Close();
  if (callbackId != 0) ctx->RemoveCallback(callbackId);

  bool killedByCtx = false;
  {
    std::lock_guard lock(killState->mu);
    killedByCtx = killState->killed;
  }
  SetOutcome(res, wstatus, killedByCtx, ctx);
  return res;
}

void KillAllChildren() {
  std::lock_guard lock(gLiveMu);
  for (pid_t pgid : gLiveGroups) ::kill(-pgid, SIGKILL);
}

void StopAllChildren() {
  std::lock_guard lock(gLiveMu);
  gStopping = true;
  for (pid_t pgid : gLiveGroups) ::kill(-pgid, SIGKILL);
}

Status StartDetached(const std::vector<std::string>& argv) {
  auto program = ResolveProgram(argv);
  if (!program) return std::unexpected(program.error());
  SpawnSetup sp;
  sp.DefaultSignals(POSIX_SPAWN_SETSID);
  posix_spawn_file_actions_addopen(&sp.fa, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&sp.fa, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&sp.fa, 2, "/dev/null", O_WRONLY, 0);
  std::vector<std::string> args = argv;
  auto cArgs = CStrings(args);
  pid_t pid = 0;
  int rc = ::posix_spawn(&pid, program->c_str(), &sp.fa, &sp.attr, cArgs.data(), environ);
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
