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

#include <httplib.h>

#include "app/core/app.h"
#include "app/wiring/bound_methods.h"
#include "base/children.h"
#include "base/log.h"
#include "base/process.h"
#include "config/config.h"
#include "net/bridge.h"
#include "net/pprof_server.h"
#include "net/web_server.h"
#include "shell/desktop_window.h"
#include "shell/dialogs_gtk.h"
#include "workspace/leftovers.h"
#include "workspace/workspace.h"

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
void DetectBundledTools(const fs::path& machinePath, const config::Config& fromFile) {
  config::Config detected = config::AutodetectBundledPaths(fromFile);
  if (detected == fromFile) return;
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

void StopEverything(desktopapp::App& app, WebServer& server) {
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

// Removes scratch files and half-written temporaries a crashed or killed run left behind.
void RemoveLeftovers(const workspace::Workspace& ws, const fs::path& configDir) {
  auto root = ws.UserRoot();
  if (!root) return;
  int removed = workspace::RemoveLeftovers(workspace::LeftoverFoldersOf(*root, configDir));
  if (removed > 0) log::Printf("start-up: removed {} leftover files of an earlier run", removed);
}

int RunServe(desktopapp::App& app, WebServer& server, const Args& args) {
  // A stop request ends the program in order (children killed, streams ended) rather than outright.
  std::signal(SIGINT, OnSignal);
  std::signal(SIGTERM, OnSignal);
  auto port = server.Start(args.port);
  if (!port) {
    std::fprintf(stderr, "Error: %s\n", port.error().what());
    return 1;
  }
  app.Startup();
  std::printf("Brisklet listening on %s\n", server.Url().c_str());
  std::fflush(stdout);
  if (args.open) (void)StartDetached({"xdg-open", server.Url()});
  while (!gStop) std::this_thread::sleep_for(std::chrono::milliseconds(50));
  StopEverything(app, server);
  ExitNow(0);
}

int RunWindow(desktopapp::App& app, WebServer& server) {
  auto port = server.Start(0);
  if (!port) {
    std::fprintf(stderr, "Error: %s\n", port.error().what());
    return 1;
  }
  WindowOptions opts;
  opts.url = server.Url();
  opts.onStartup = [&app] { app.Startup(); };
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

}  // namespace

int main(int argc, char** argv) {
  std::signal(SIGPIPE, SIG_IGN);
  Args args;
  if (!ParseArgs(argc, argv, args)) {
    std::fprintf(stderr, "usage: brisklet [serve [--port N] [--no-open]]\n");
    return 2;
  }

  const fs::path machinePath = config::ChooseMachineConfigPath();
  if (auto st = config::EnsureAppConfig(machinePath); !st) {
    std::fprintf(stderr, "Error: %s\n", st.error().what());
    return 1;
  }
  if (auto raw = config::LoadFileContent(machinePath)) {
    DetectBundledTools(machinePath, *raw);
    if (raw->EnablePprof) StartPprofServer();
  }

  fs::path baseRoot = machinePath.parent_path();
  if (baseRoot.empty()) baseRoot = ".";
  desktopapp::Services given;
  given.appConfigPath = machinePath;
  given.ws = std::make_shared<workspace::Workspace>(baseRoot, "local");
  given.loadConfig = [machinePath, ws = given.ws] { return config::LoadEffective(machinePath, ws->ConfigPath()); };
  given.events = std::make_shared<bridge::EventHub>();
  given.serveMode = args.serve;
  if (!args.serve) given.dialogs = std::make_shared<GtkDialogs>();  // native pickers on the window
  RemoveLeftovers(*given.ws, baseRoot);

  auto methods = std::make_shared<bridge::MethodTable>();
  WebServer server(methods, given.events, NewLaunchToken());
  given.bridgeToken = server.Token();
  auto app = std::make_shared<desktopapp::App>(desktopapp::BuildServices(std::move(given)));
  desktopapp::RegisterBoundMethods(*app, *methods);
  server.SetMiddleware([app](const httplib::Request& req, httplib::Response& res) {
    const auto& middleware = app->services().assetMiddleware;
    return middleware && middleware(req, res);
  });

  if (args.serve) return RunServe(*app, server, args);
  return RunWindow(*app, server);
}
