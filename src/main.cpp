// Start-up and wiring: choose the machine configuration, build the services once, hand the App to
// the desktop window (or to serve mode for a browser).
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <future>
#include <iostream>
#include <string>
#include <thread>
#include <vector>

#include <unistd.h>

#include <httplib.h>

#include "app/batch/batch_run.h"
#include "app/core/app.h"
#include "app/transcription/transcribe/window_store.h"
#include "app/wiring/bound_methods.h"
#include "base/children.h"
#include "base/log.h"
#include "base/log_sink.h"
#include "base/process.h"
#include "config/config.h"
#include "config/config_lock.h"
#include "infrastructure/userdata/leftovers.h"
#include "infrastructure/userdata/workspace.h"
#include "net/bridge.h"
#include "net/pprof_server.h"
#include "net/web_server.h"
#include "shell/desktop_window.h"
#include "shell/dialogs_gtk.h"

namespace fs = std::filesystem;
using namespace brisklet;

namespace {

struct Args {
  bool serve = false;
  int port = 0;
  bool open = true;
};

bool ParseArgs(int argc, char** argv, Args& out) {
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    if (a == "serve") {
      out.serve = true;
    } else if (a == "--no-open") {
      out.open = false;
    } else if (a == "--port" && i + 1 < argc) {
      try {
        out.port = std::stoi(argv[++i]);
      } catch (...) {
        return false;
      }
      if (out.port < 0 || out.port > 65535) return false;
    } else {
      return false;
    }
  }
  return true;
}

// Fills in tool paths found beside the executable; writes the file back only when that changed
// something. Works on the file's own content so environment values never reach the file.
void DetectBundledTools(const fs::path& machinePath) {
  auto lock = config::LockConfigFiles(machinePath);  // a batch run may be starting beside us
  if (!lock) return;                                 // detection simply runs again next start
  auto fromFile = config::LoadFileContent(machinePath);
  if (!fromFile) return;
  config::Config detected = config::AutodetectBundledPaths(*fromFile);
  if (detected == *fromFile) return;
  (void)config::SaveToFile(machinePath, detected);  // failure: detection simply runs again next start
}

std::sig_atomic_t volatile gStop = 0;
void OnSignal(int) { gStop = 1; }

// How long a stop waits for the services and the server to wind down. Whatever still runs then
// (a call stuck in a file system, a connection a browser keeps open) ends with the process.
constexpr auto kStopGrace = std::chrono::milliseconds(2000);

// Ends the program's work at once: children first (their output is no longer wanted, and no
// retry or fallback may start another), then the services and the server, whose event streams
// end without waiting for their next ping.
// Runs windDown for at most kStopGrace.
void WindDownWithin(std::function<void()> windDown) {
  auto wound = std::make_shared<std::promise<void>>();
  std::future<void> down = wound->get_future();
  // Not joined: when the grace runs out the process ends with it still running.
  std::thread([windDown = std::move(windDown), wound] {
    windDown();
    wound->set_value();
  }).detach();
  if (down.wait_for(kStopGrace) != std::future_status::ready) log::Printf("stop: ending with calls still running");
}

void StopEverything(app::App& app, WebServer& server) {
  StopAllChildren();
  WindDownWithin([&app, &server] {
    app.Shutdown();
    server.Stop();
  });
  StopAllChildren();
}

// Every file others read is written atomically and the children are gone, so nothing is lost by
// ending here; waiting for destructors could mean waiting on a media player that paused mid-file.
[[noreturn]] void ExitNow(int code) {
  std::fflush(nullptr);
  std::_Exit(code);
}

// Claims the user folder for this process and, when no other process works there, removes the
// scratch files and half-written temporaries a crashed or killed run left behind.
std::optional<userdata::FolderClaim> ClaimAndSweep(const userdata::Workspace& ws, const fs::path& configDir) {
  auto root = ws.UserRoot();
  if (!root) return std::nullopt;
  auto claim = userdata::ClaimUserFolder(*root);
  if (!claim) {
    log::Printf("start-up: claim user folder: {}", claim.error().Text());
    return std::nullopt;
  }
  if (!claim->sole) {
    log::Printf("start-up: another Brisklet process works in {}; leftovers are kept", root->string());
    return std::move(*claim);
  }
  int removed = userdata::RemoveLeftovers(userdata::LeftoverFoldersOf(*root, configDir));
  // Stores of transcriptions killed before their first window have nothing to resume.
  removed += transcription::PruneUnstarted(*root / "temp");
  if (removed > 0) log::Printf("start-up: removed {} leftover files of an earlier run", removed);
  return std::move(*claim);
}

// The start-up sweeps are done: other processes may now share the user folder.
void ShareUserFolder(std::optional<userdata::FolderClaim>& claim) {
  if (claim && claim->sole) (void)claim->lock.Downgrade();  // failure: others wait until we end
}

int RunServe(app::App& app, WebServer& server, const Args& args, std::optional<userdata::FolderClaim>& claim) {
  // A stop request ends the program in order (children killed, streams ended) rather than outright.
  std::signal(SIGINT, OnSignal);
  std::signal(SIGTERM, OnSignal);
  auto port = server.Start(args.port);
  if (!port) {
    std::fprintf(stderr, "Error: %s\n", port.error().what());
    return 1;
  }
  app.Startup();
  ShareUserFolder(claim);
  std::printf("Brisklet listening on %s\n", server.Url().c_str());
  std::fflush(stdout);
  if (args.open) (void)StartDetached({"xdg-open", server.Url()});
  while (!gStop) std::this_thread::sleep_for(std::chrono::milliseconds(50));
  StopEverything(app, server);
  ExitNow(0);
}

int RunWindow(app::App& app, WebServer& server, std::optional<userdata::FolderClaim>& claim) {
  auto port = server.Start(0);
  if (!port) {
    std::fprintf(stderr, "Error: %s\n", port.error().what());
    return 1;
  }
  WindowOptions opts;
  opts.url = server.Url();
  // Beside the per-user settings: the window's size is this user's, like the theme.
  if (const auto& ws = app.services().ws) opts.sizeFile = ws->ConfigPath().parent_path() / "window.json";
  opts.onStartup = [&app, &claim] {
    app.Startup();
    ShareUserFolder(claim);
  };
  opts.beforeClose = [&app] { app.Emit("app:save-before-close"); };
  opts.afterGrace = [&app] { app.Shutdown(); };
  Status st = RunDesktopWindow(opts);  // the app was shut down after the close grace
  StopAllChildren();
  WindDownWithin([&server] { server.Stop(); });
  if (!st) {
    std::fprintf(stderr, "Error: %s\n", st.error().what());
    ExitNow(1);  // the server may still be winding down on its own thread
  }
  ExitNow(0);
}

// Ctrl-C (or SIGTERM) during a batch run: the handler only writes to a pipe; a watcher thread
// reads it and cancels the run, whose steps stop their children.
int gSignalPipe[2] = {-1, -1};
void OnBatchSignal(int) {
  const char c = 1;
  (void)!::write(gSignalPipe[1], &c, 1);
}

// The progress display of a batch run, which puts log lines where they belong while set.
batch::Progress* gProgressForLog = nullptr;

void LogThroughProgress(std::string_view line) { gProgressForLog->LogLine(line); }

int RunBatch(app::App& app, bridge::MethodTable& methods, const batch::Options& opts,
             std::optional<userdata::FolderClaim>& claim) {
  app.Startup();  // job events flow from here on
  ShareUserFolder(claim);
  auto [ctx, cancel] = Context::WithCancel(Context::Background());
  if (::pipe(gSignalPipe) != 0) return 1;
  std::signal(SIGINT, OnBatchSignal);
  std::signal(SIGTERM, OnBatchSignal);
  std::thread watcher([cancel = cancel] {
    char c = 0;
    if (::read(gSignalPipe[0], &c, 1) == 1 && c == 1) cancel();  // 0 means the run is over
  });
  // The bars go to the terminal even when the error stream is sent to a file.
  std::FILE* tty = !opts.json && !::isatty(STDERR_FILENO) ? std::fopen("/dev/tty", "w") : nullptr;
  batch::Progress progress(batch::OutputsFor(opts.json, opts.verbose, stdout, stderr, tty));
  if (!opts.json) {
    gProgressForLog = &progress;
    log::SetSink(LogThroughProgress);
  }
  const int code = batch::Run(app, methods, opts, ctx, progress);
  log::SetSink(nullptr);
  if (tty) std::fclose(tty);
  const char end = 0;
  (void)!::write(gSignalPipe[1], &end, 1);
  watcher.join();
  cancel();
  StopAllChildren();
  WindDownWithin([&app] { app.Shutdown(); });
  ExitNow(code);
}

}  // namespace

int main(int argc, char** argv) {
  std::signal(SIGPIPE, SIG_IGN);
  Args args;
  std::optional<batch::Options> batchOpts;
  if (argc > 1 && std::strcmp(argv[1], "batch") == 0) {
    auto parsed = batch::ParseOptions(std::vector<std::string>(argv + 2, argv + argc));
    if (!parsed) {
      std::fprintf(stderr, "brisklet batch: %s\n%s", parsed.error().what(), batch::kUsage);
      return batch::kExitUsage;
    }
    if (parsed->help) {
      std::fputs(batch::kUsage, stdout);
      return 0;
    }
    batchOpts = std::move(*parsed);
  } else if (!ParseArgs(argc, argv, args)) {
    std::fprintf(stderr, "usage: brisklet [serve [--port N] [--no-open]] | brisklet batch --help\n");
    return 2;
  }

  const fs::path machinePath = config::ChooseMachineConfigPath();
  if (auto st = config::EnsureAppConfig(machinePath); !st) {
    std::fprintf(stderr, "Error: %s\n", st.error().what());
    return 1;
  }
  DetectBundledTools(machinePath);
  if (auto raw = config::LoadFileContent(machinePath); raw && raw->EnablePprof && !batchOpts) StartPprofServer();

  fs::path baseRoot = machinePath.parent_path();
  if (baseRoot.empty()) baseRoot = ".";
  app::Services given;
  given.appConfigPath = machinePath;
  given.ws = std::make_shared<userdata::Workspace>(baseRoot, "local");
  given.loadConfig = [machinePath, ws = given.ws] { return config::LoadEffective(machinePath, ws->ConfigPath()); };
  if (batchOpts) given.loadConfig = batch::WithOutputFolder(given.loadConfig, batchOpts->outputDir);
  given.events = std::make_shared<bridge::EventHub>();
  given.serveMode = args.serve;
  if (!args.serve && !batchOpts) given.dialogs = std::make_shared<GtkDialogs>();  // native pickers on the window
  std::optional<userdata::FolderClaim> claim = ClaimAndSweep(*given.ws, baseRoot);

  auto methods = std::make_shared<bridge::MethodTable>();
  WebServer server(methods, given.events, NewLaunchToken());
  given.bridgeToken = server.Token();
  auto app = std::make_shared<app::App>(app::BuildServices(std::move(given)));
  app::RegisterBoundMethods(*app, *methods);
  server.SetMiddleware([app](const httplib::Request& req, httplib::Response& res) {
    const auto& middleware = app->services().assetMiddleware;
    return middleware && middleware(req, res);
  });

  if (batchOpts) return RunBatch(*app, *methods, *batchOpts, claim);
  if (args.serve) return RunServe(*app, server, args, claim);
  return RunWindow(*app, server, claim);
}
