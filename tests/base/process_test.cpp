/*
 * Tests RunProcess and its helpers with real shell commands. It checks the exit, signal and
 * start-failure texts, and that ending a context, KillAllChildren or StopAllChildren kills a run's
 * whole process group. It also covers how output is split into lines by LineSplitter and
 * collected, and LookPath, SignalText and StartDetached. LongRunner's stderr callback tells a test
 * that its child is running, so kills are sent only after that. One test kills a forked program
 * outright, and StopAllChildren runs in a death-test child because its switch lasts for the rest
 * of the process's life.
 */
#include "base/process.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <future>
#include <string>
#include <vector>

#include "base/children.h"
#include "base/path_text.h"
#include "support/wait_until.h"
#include "text/line_splitter.h"

namespace brisklet {
namespace {

using namespace std::chrono_literals;
using tests::WaitUntil;

// A shell whose own child keeps the output pipe open for 30 s; `up` counts it once it runs (by
// then RunProcess has registered it for every kind of kill).
ProcessOptions LongRunner(std::atomic<int>& up) {
  ProcessOptions o;
  // "up" on stderr marks the shell as running, and sleep 30 keeps the pipes open; "late" is
  // printed only if nothing kills the group.
  o.argv = {"sh", "-c", "echo up >&2; sleep 30; echo late"};
  // The callback keeps a reference to the caller's counter, so that atomic must outlive the run.
  o.on_stderr_line = [&up](std::string_view) { ++up; };
  return o;
}

// A background context is never cancelled, so only the command's own outcome decides the result.
ProcessResult RunArgv(std::vector<std::string> argv) {
  ProcessOptions o;
  o.argv = std::move(argv);
  return RunProcess(Context::Background(), o);
}

std::string StatusText(const ProcessResult& r) { return r.status ? "ok" : r.status.error().Text(); }

TEST(RunProcess, OutcomeTexts) {
  struct Case {
    std::vector<std::string> argv;
    std::string want;
    int exit_code;
    int signal;
  };
  // exit_code is -1 whenever the program was signalled or never started, and signal stays 0 unless
  // a signal ended it. A bare name fails at the PATH lookup, while a missing path fails at
  // fork/exec.
  const Case cases[] = {
      {{"true"}, "ok", 0, 0},
      {{"sh", "-c", "exit 3"}, "exit status 3", 3, 0},
      {{"sh", "-c", "kill -SEGV $$"}, "signal: segmentation fault", -1, SIGSEGV},
      {{"sh", "-c", "kill -KILL $$"}, "signal: killed", -1, SIGKILL},
      {{"sh", "-c", "kill -BUS $$"}, "signal: bus error", -1, SIGBUS},
      {{"sh", "-c", "kill -ILL $$"}, "signal: illegal instruction", -1, SIGILL},
      {{"sh", "-c", "kill -ABRT $$"}, "signal: aborted", -1, SIGABRT},
      {{"sh", "-c", "kill -TERM $$"}, "signal: terminated", -1, SIGTERM},
      {{"brisklet-no-such-program"}, "exec: \"brisklet-no-such-program\": executable file not found in $PATH", -1, 0},
      {{"/nonexistent/brisklet-prog"}, "fork/exec /nonexistent/brisklet-prog: no such file or directory", -1, 0},
  };
  for (const auto& c : cases) {
    // The shell cases differ only in their last argument, so it serves as the trace label.
    SCOPED_TRACE(c.argv.back());
    ProcessResult r = RunArgv(c.argv);
    EXPECT_EQ(StatusText(r), c.want);
    EXPECT_EQ(r.exit_code, c.exit_code);
    EXPECT_EQ(r.signal, c.signal);
  }
  // Error kinds let callers tell the outcomes apart without parsing the texts.
  EXPECT_TRUE(Is(RunArgv({"brisklet-no-such-program"}).status.error(), kExecNotFound));
  EXPECT_TRUE(Is(RunArgv({"sh", "-c", "exit 1"}).status.error(), kExitStatus));
  EXPECT_TRUE(Is(RunArgv({"sh", "-c", "kill -SEGV $$"}).status.error(), kSignaled));
}

TEST(RunProcess, EndingContextKillsTheWholeProcessGroup) {
  struct Case {
    const char* name;
    std::function<std::pair<ContextPtr, CancelFunc>()> make;
    const ErrorKind* kind;
    std::string text;
  };
  // The cancel case cancels once the child is up, while the deadline case lets the 300 ms timeout
  // expire on its own.
  const Case cases[] = {
      {"cancel", [] { return Context::WithCancel(Context::Background()); }, &kCancelled, "context canceled"},
      {"deadline", [] { return Context::WithTimeout(Context::Background(), 300ms); }, &kDeadlineExceeded,
       "context deadline exceeded"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto [ctx, cancel] = c.make();
    // The shell's own child keeps the output pipe open: only a group kill lets the call return.
    std::atomic<int> up{0};
    ProcessOptions o = LongRunner(up);
    auto start = std::chrono::steady_clock::now();
    // Runs on another thread so this one can cancel while RunProcess blocks; ctx and o are
    // captured by reference and live until fut.get.
    auto fut = std::async(std::launch::async, [&] { return RunProcess(ctx, o); });
    // Cancelling before the child is up would test the already-ended path of the next test instead
    // of a kill.
    if (c.kind == &kCancelled) {
      EXPECT_TRUE(WaitUntil([&] { return up == 1; }));
      cancel();
    }
    // A bound well under the 30 s sleep shows the sleeping grandchild was killed too, not waited
    // out.
    ASSERT_EQ(fut.wait_for(20s), std::future_status::ready);
    ProcessResult r = fut.get();
    EXPECT_LT(std::chrono::steady_clock::now() - start, 20s);
    ASSERT_FALSE(r.status);
    EXPECT_TRUE(Is(r.status.error(), *c.kind));
    EXPECT_EQ(r.status.error().Text(), c.text);
    // Nothing reached stdout because the kill came before "late" could be printed.
    EXPECT_EQ(r.stdout_text, "");
  }
}

TEST(RunProcess, AlreadyEndedContextStartsNothing) {
  auto [ctx, cancel] = Context::WithCancel(Context::Background());
  cancel();
  // The pid in the name keeps concurrent test runs from sharing a marker.
  auto marker = std::filesystem::temp_directory_path() / ("brisklet-never-" + std::to_string(::getpid()));
  ProcessOptions o;
  o.argv = {"touch", marker.string()};
  ProcessResult r = RunProcess(ctx, o);
  ASSERT_FALSE(r.status);
  EXPECT_TRUE(Is(r.status.error(), kCancelled));
  EXPECT_FALSE(std::filesystem::exists(marker));
}

TEST(RunProcess, LinesAreSplitOnNewline) {
  struct Case {
    const char* name;
    std::string script;
    std::vector<std::string> want;
  };
  // 64 KiB is the line limit these cases assume: 65537 x's and a newline split into a
  // 65536-character line and "x".
  const std::string big(64 * 1024, 'x');
  const Case cases[] = {
      {"plain", "printf 'a\\nb\\n'", {"a", "b"}},
      {"carriage return kept, last line unterminated", "printf 'a\\r\\nb'", {"a\r", "b"}},
      {"empty lines", "printf '\\n\\nc\\n'", {"", "", "c"}},
      {"over the limit", "head -c 65537 /dev/zero | tr '\\0' x; echo", {big, "x"}},
      {"no output", "true", {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> lines;
    ProcessOptions o;
    o.argv = {"sh", "-c", c.script};
    o.on_stdout_line = [&](std::string_view l) { lines.emplace_back(l); };
    ProcessResult r = RunProcess(Context::Background(), o);
    ASSERT_TRUE(r.status) << r.status.error().Text();
    EXPECT_EQ(lines, c.want);
  }
}

// The same stream cut into chunks at every place around the limit and the newline gives the same
// lines: a line over the limit is split there even when its newline comes in the same chunk.
TEST(LineSplitter, LinesAtTheLimitArriveTheSameWhateverTheChunks) {
  // A small limit keeps the double loop over every pair of cut points quick.
  constexpr size_t kLimit = 8;
  struct Case {
    const char* name;
    std::string stream;
    std::vector<std::string> want;
  };
  // Sixteen x's and a newline give exactly two lines, so a newline right after a split adds no
  // empty line. Twenty x's without a newline give 8, 8 and 4, the last flushed by Finish.
  const Case cases[] = {
      {"exactly the limit", "xxxxxxxx\nend\n", {"xxxxxxxx", "end"}},
      {"one over", "xxxxxxxxy\nend\n", {"xxxxxxxx", "y", "end"}},
      {"twice the limit", std::string(16, 'x') + "\n", {"xxxxxxxx", "xxxxxxxx"}},
      {"long, unterminated", std::string(20, 'x'), {"xxxxxxxx", "xxxxxxxx", "xxxx"}},
      {"empty lines", "\n\na\r\n", {"", "", "a\r"}},
  };
  for (const auto& c : cases) {
    // cut1 <= cut2 covers every pair of split points, including empty feeds at either end.
    for (size_t cut1 = 0; cut1 <= c.stream.size(); ++cut1) {
      for (size_t cut2 = cut1; cut2 <= c.stream.size(); ++cut2) {
        SCOPED_TRACE(std::string(c.name) + " cut at " + std::to_string(cut1) + "," + std::to_string(cut2));
        std::vector<std::string> lines;
        LineSplitter split(kLimit, [&](std::string_view l) { lines.emplace_back(l); });
        split.Feed(std::string_view(c.stream).substr(0, cut1));
        split.Feed(std::string_view(c.stream).substr(cut1, cut2 - cut1));
        split.Feed(std::string_view(c.stream).substr(cut2));
        split.Finish();
        ASSERT_EQ(lines, c.want);
      }
    }
  }
}

// A pid is gone once it no longer exists or is a zombie nobody reaped yet.
bool ProcessGone(pid_t pid) {
  // /proc/<pid>/stat reads "pid (name) state ..."; the name may itself contain ')', so the state
  // letter is taken two characters after the last ')'.
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string text;
  // A stat file that cannot be read means the pid no longer exists.
  if (!std::getline(stat, text)) return true;
  auto close = text.rfind(')');
  return close != std::string::npos && close + 2 < text.size() && text[close + 2] == 'Z';
}

pid_t ReadPid(const std::filesystem::path& file) {
  pid_t pid = 0;
  const bool read = WaitUntil([&] {
    std::ifstream in(file);
    // An empty or half-written pid file fails the read, and WaitUntil tries again; ReadPid returns
    // 0 if it gives up.
    return in >> pid && pid > 0;
  });
  return read ? pid : 0;
}

TEST(RunProcess, ChildrenDieWithTheProgramEvenWhenItIsKilled) {
  const auto pidFile = std::filesystem::temp_directory_path() / ("brisklet-child-" + std::to_string(::getpid()));
  std::filesystem::remove(pidFile);
  // A program that runs a child and is then killed outright, with no chance to clean up.
  pid_t program = ::fork();
  ASSERT_GE(program, 0);
  // In the forked program, _exit leaves without running atexit handlers or the test framework's
  // shutdown.
  if (program == 0) {
    ProcessOptions o;
    // exec replaces the shell with sleep, so the pid written is the sleeping child's pid.
    o.argv = {"sh", "-c", "echo $$ > " + pidFile.string() + "; exec sleep 30"};
    RunProcess(Context::Background(), o);
    ::_exit(0);
  }
  pid_t child = ReadPid(pidFile);
  ASSERT_GT(child, 0);
  ::kill(program, SIGKILL);
  ::waitpid(program, nullptr, 0);
  // The program got no chance to clean up, yet its child must still end.
  EXPECT_TRUE(WaitUntil([&] { return ProcessGone(child); })) << "the child outlived its program";
  // Cleanup, so that a failing run leaves no 30-second sleeper behind.
  if (!ProcessGone(child)) ::kill(child, SIGKILL);
  std::filesystem::remove(pidFile);
}

TEST(RunProcess, KillAllChildrenEndsEveryRunningChild) {
  std::atomic<int> up{0};
  const ProcessOptions o = LongRunner(up);
  auto a = std::async(std::launch::async, [&] { return RunProcess(Context::Background(), o); });
  auto b = std::async(std::launch::async, [&] { return RunProcess(Context::Background(), o); });
  // Waits until both shells have started, so the kill hits two running children.
  EXPECT_TRUE(WaitUntil([&] { return up == 2; }));
  KillAllChildren();
  ASSERT_EQ(a.wait_for(5s), std::future_status::ready);
  ASSERT_EQ(b.wait_for(5s), std::future_status::ready);
  EXPECT_EQ(StatusText(a.get()), "signal: killed");
  EXPECT_EQ(StatusText(b.get()), "signal: killed");
}

// Once the program stops, a retry or fallback after a killed run starts nothing (in a child
// process of the test: the switch is for the rest of the process's life).
TEST(RunProcess, StopAllChildrenKillsAndRefusesNewStarts) {
  // The threadsafe style runs the death test in a fresh run of the test binary instead of forking
  // this threaded process.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // The child exits with 0 only if the running command was killed and the later start was refused
  // with kCancelled and "program is stopping"; it exits with 2 if the command never came up.
  EXPECT_EXIT(
      {
        std::atomic<int> up{0};
        auto running = std::async(std::launch::async, [&up] { return RunProcess(nullptr, LongRunner(up)); });
        if (!WaitUntil([&] { return up == 1; })) std::_Exit(2);
        StopAllChildren();
        ProcessResult killed = running.get();
        ProcessOptions again;
        again.argv = {"true"};
        ProcessResult refused = RunProcess(nullptr, again);
        const bool ok = !killed.status && killed.status.error().Text() == "signal: killed" && !refused.status &&
                        Is(refused.status.error(), kCancelled) &&
                        refused.status.error().Text() == "program is stopping";
        std::_Exit(ok ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
}

TEST(RunProcess, ArgumentsWithNulAreRefused) {
  // The explicit length of 18 keeps the embedded NUL; an argument list ends at a NUL, which would
  // leave "/etc/hostname". The call fails with kNulInPath instead.
  ProcessResult r = RunArgv({"cat", std::string("/etc/hostname\0.mp4", 18)});
  ASSERT_FALSE(r.status);
  EXPECT_TRUE(Is(r.status.error(), kNulInPath));
}

TEST(RunProcess, SeparateAndCombinedOutput) {
  const std::string script = "echo out1; echo err1 >&2; echo out2; echo err2 >&2";
  {
    std::vector<std::string> out_lines, err_lines;
    ProcessOptions o;
    o.argv = {"sh", "-c", script};
    o.on_stdout_line = [&](std::string_view l) { out_lines.emplace_back(l); };
    o.on_stderr_line = [&](std::string_view l) { err_lines.emplace_back(l); };
    ProcessResult r = RunProcess(Context::Background(), o);
    ASSERT_TRUE(r.status);
    EXPECT_EQ(r.stdout_text, "out1\nout2\n");
    EXPECT_EQ(r.stderr_text, "err1\nerr2\n");
    EXPECT_EQ(out_lines, (std::vector<std::string>{"out1", "out2"}));
    EXPECT_EQ(err_lines, (std::vector<std::string>{"err1", "err2"}));
  }
  {
    ProcessOptions o;
    o.argv = {"sh", "-c", script};
    // stderr is merged into stdout in the order it was written, and stderr_text stays empty.
    o.combine_output = true;
    ProcessResult r = RunProcess(Context::Background(), o);
    ASSERT_TRUE(r.status);
    EXPECT_EQ(r.stdout_text, "out1\nerr1\nout2\nerr2\n");
    EXPECT_EQ(r.stderr_text, "");
  }
  {
    ProcessOptions o;
    o.argv = {"sh", "-c", script};
    // stdout is not kept, but stderr still is.
    o.capture_stdout = false;
    ProcessResult r = RunProcess(Context::Background(), o);
    EXPECT_EQ(r.stdout_text, "");
    EXPECT_EQ(r.stderr_text, "err1\nerr2\n");
  }
}

TEST(RunProcess, ChunksSeeProgressWithoutNewlines) {
  std::string chunks;
  ProcessOptions o;
  // The output has carriage returns and no newline, and the chunk callback receives the raw bytes
  // as they arrive.
  o.argv = {"sh", "-c", "printf 'frame=1\\rframe=2\\r'"};
  o.on_stdout_chunk = [&](std::string_view c) { chunks.append(c); };
  ProcessResult r = RunProcess(Context::Background(), o);
  ASSERT_TRUE(r.status);
  EXPECT_EQ(chunks, "frame=1\rframe=2\r");
}

TEST(RunProcess, InputDirectoryAndEnvironment) {
  // Large input exercises writing while the child is already producing output.
  std::string input(1 << 20, 'a');
  input += "\nlast";
  ProcessOptions o;
  o.argv = {"cat"};
  o.stdin_data = input;
  ProcessResult r = RunProcess(Context::Background(), o);
  ASSERT_TRUE(r.status);
  EXPECT_EQ(r.stdout_text, input);

  ProcessOptions e;
  e.argv = {"sh", "-c", "pwd; echo \"$BRISKLET_X\"; cat"};
  e.cwd = "/tmp";
  // A value containing a space reaches the child as one variable.
  e.extra_env = {{"BRISKLET_X", "one two"}};
  r = RunProcess(Context::Background(), e);
  ASSERT_TRUE(r.status);
  EXPECT_EQ(r.stdout_text, "/tmp\none two\n");  // cat sees an empty, closed input

  // e keeps its argv and environment; only the working folder changes, to one that does not exist.
  e.cwd = "/nonexistent-brisklet-dir";
  r = RunProcess(Context::Background(), e);
  ASSERT_FALSE(r.status);
  EXPECT_EQ(r.status.error().Text(), "chdir /nonexistent-brisklet-dir: no such file or directory");
}

TEST(LookPath, FindsExecutablesOnPathOnly) {
  auto sh = LookPath("sh");
  ASSERT_TRUE(sh.has_value());
  EXPECT_TRUE(std::filesystem::exists(*sh));
  EXPECT_FALSE(LookPath("brisklet-no-such-program").has_value());
  // A file that exists but is not executable is no program.
  auto plain = std::filesystem::temp_directory_path() / ("brisklet-plain-" + std::to_string(::getpid()));
  { std::ofstream(plain) << "#!/bin/sh\n"; }
  // A path that exists but lacks exec permission is not found; after chmod 0755 the same path is
  // accepted.
  std::filesystem::permissions(plain, std::filesystem::perms(0644));
  EXPECT_FALSE(LookPath(plain.string()).has_value());
  std::filesystem::permissions(plain, std::filesystem::perms(0755));
  EXPECT_TRUE(LookPath(plain.string()).has_value());
  std::filesystem::remove(plain);
}

TEST(SignalText, NamesAndUnknown) {
  EXPECT_EQ(SignalText(SIGSEGV), "signal: segmentation fault");
  EXPECT_EQ(SignalText(SIGKILL), "signal: killed");
  // A number with no known name falls back to "signal <n>".
  EXPECT_EQ(SignalText(99), "signal: signal 99");
}

TEST(StartDetached, RunsAndReportsMissingProgram) {
  auto marker = std::filesystem::temp_directory_path() / ("brisklet-detached-" + std::to_string(::getpid()));
  std::filesystem::remove(marker);
  // StartDetached returns without waiting for the program, so the test polls for the marker file.
  ASSERT_TRUE(StartDetached({"touch", marker.string()}));
  EXPECT_TRUE(WaitUntil([&] { return std::filesystem::exists(marker); }));
  std::filesystem::remove(marker);

  // A missing program is reported at once, with kExecNotFound.
  auto st = StartDetached({"brisklet-no-such-program"});
  ASSERT_FALSE(st);
  EXPECT_TRUE(Is(st.error(), kExecNotFound));
}

}  // namespace
}  // namespace brisklet
