/*
 * Serves a few diagnostic pages about this process on the loopback interface, built from /proc at
 * the moment of each request. StartPprofServer starts a detached thread that owns an httplib
 * server, where an index page links to the thread, memory and open-file pages. The helpers return
 * file contents and directory listings as plain text, so nothing is parsed or kept between
 * requests.
 */
#include "net/pprof_server.h"

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include <httplib.h>

#include "base/log.h"

namespace brisklet {

namespace {

namespace fs = std::filesystem;

// A file that cannot be opened reads as empty text.
std::string ReadText(const fs::path& p) {
  std::ifstream in(p);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// One line per thread, with its id, its name without the newline, and the first 120 characters of
// its stat line. An unreadable task directory gives an empty page.
std::string Threads() {
  std::ostringstream out;
  std::error_code ec;
  for (const auto& e : fs::directory_iterator("/proc/self/task", ec)) {
    std::string comm = ReadText(e.path() / "comm");
    std::string stat = ReadText(e.path() / "stat");
    out << e.path().filename().string() << "\t" << comm.substr(0, comm.find('\n')) << "\t" << stat.substr(0, 120)
        << "\n";
  }
  return out.str();
}

std::string OpenFiles() {
  std::ostringstream out;
  std::error_code ec;
  for (const auto& e : fs::directory_iterator("/proc/self/fd", ec)) {
    std::error_code ec2;
    // A link that cannot be read prints an empty target, and ec2 keeps that one failure from
    // ending the listing.
    out << e.path().filename().string() << " -> " << fs::read_symlink(e.path(), ec2).string() << "\n";
  }
  return out.str();
}

}  // namespace

void StartPprofServer() {
  const char* addr = "127.0.0.1:6060";
  log::Printf("pprof listening on http://{}/debug/pprof/", addr);
  // Nothing calls stop on this server, so listen returns only when it fails.
  std::thread([] {
    httplib::Server srv;
    srv.Get("/debug/pprof/", [](const httplib::Request&, httplib::Response& res) {
      res.set_content(
          "<html><body><h1>/debug/pprof/</h1><ul>"
          "<li><a href=\"threads\">threads</a></li><li><a href=\"heap\">memory</a></li>"
          "<li><a href=\"fd\">open files</a></li></ul></body></html>",
          "text/html");
    });
    srv.Get("/debug/pprof/threads",
            [](const httplib::Request&, httplib::Response& res) { res.set_content(Threads(), "text/plain"); });
    srv.Get("/debug/pprof/heap", [](const httplib::Request&, httplib::Response& res) {
      res.set_content(ReadText("/proc/self/status") + "\n" + ReadText("/proc/self/smaps_rollup"), "text/plain");
    });
    srv.Get("/debug/pprof/fd",
            [](const httplib::Request&, httplib::Response& res) { res.set_content(OpenFiles(), "text/plain"); });
    if (!srv.listen("127.0.0.1", 6060)) {
      log::Printf("pprof server stopped: {}", "listen tcp 127.0.0.1:6060: bind: address already in use");
    }
  }).detach();
}

}  // namespace brisklet
