/*
 * Formats log lines and hands each one to Emit, which holds a global mutex and passes the line to
 * the installed sink or writes it with a newline to stderr. Line prefixes a plain local timestamp;
 * Structured writes time, level, msg and attribute pairs as key=value, quoting values where
 * needed.
 */
#include "base/log.h"

#include "base/log_sink.h"

#include <sys/time.h>

#include <atomic>
#include <cstdio>
#include <ctime>
#include <mutex>

#include "text/quote.h"

namespace brisklet::log {
namespace {

std::mutex g_mu;
Sink g_sink = nullptr;

void Emit(std::string_view line) {
  // The lock is held across the sink call, so lines never interleave and SetSink cannot swap the
  // sink mid-call; because the mutex is not recursive, a sink must not log.
  std::lock_guard lock(g_mu);
  if (g_sink) {
    g_sink(line);
    return;
  }
  std::string out(line);
  out.push_back('\n');
  std::fwrite(out.data(), 1, out.size(), stderr);
  std::fflush(stderr);
}

struct Now {
  std::tm tm{};
  long micros = 0;
};

Now LocalNow() {
  timeval tv{};
  ::gettimeofday(&tv, nullptr);
  Now n;
  time_t secs = tv.tv_sec;
  localtime_r(&secs, &n.tm);
  n.micros = tv.tv_usec;
  return n;
}

// Values go out bare unless they hold spaces, '=', quotes or control bytes (then Go-style quoted).
bool NeedsQuoting(std::string_view s) {
  // An empty value is quoted, so it reads k="" rather than a bare k=.
  if (s.empty()) return true;
  for (unsigned char c : s) {
    // c <= ' ' covers the space and every control byte below it; bytes from 0x80 up go out bare.
    if (c <= ' ' || c == '=' || c == '"' || c == 0x7f) return true;
  }
  return false;
}

void AppendValue(std::string& out, std::string_view v) {
  if (NeedsQuoting(v)) {
    out += GoQuote(v);
  } else {
    out += v;
  }
}

}  // namespace

void Line(std::string_view message) {
  Now n = LocalNow();
  char stamp[32];
  std::strftime(stamp, sizeof stamp, "%Y/%m/%d %H:%M:%S ", &n.tm);
  std::string line = stamp;
  line += message;
  while (!line.empty() && line.back() == '\n') line.pop_back();
  Emit(line);
}

void Structured(std::string_view level, std::string_view msg, const std::vector<Attr>& attrs) {
  Now n = LocalNow();
  char date[32], zone[8];
  std::strftime(date, sizeof date, "%Y-%m-%dT%H:%M:%S", &n.tm);
  std::strftime(zone, sizeof zone, "%z", &n.tm);  // +0100
  std::string z = zone;
  // "+0100" becomes "+01:00"; "+0000" and any text not five characters long become "Z".
  std::string offset = (z == "+0000" || z.size() != 5) ? "Z" : z.substr(0, 3) + ":" + z.substr(3);
  // Microseconds become three-digit milliseconds: 45123 gives ".045".
  std::string line = fmt::format("time={}.{:03d}{} level={} msg=", date, n.micros / 1000, offset, level);
  AppendValue(line, msg);
  for (const auto& [k, v] : attrs) {
    line.push_back(' ');
    line += k;
    line.push_back('=');
    AppendValue(line, v);
  }
  Emit(line);
}

Sink SetSink(Sink sink) {
  std::lock_guard lock(g_mu);
  // The old sink is returned so the caller can put it back.
  Sink prev = g_sink;
  g_sink = sink;
  return prev;
}

Sink SetSinkForTesting(Sink sink) { return SetSink(sink); }

}  // namespace brisklet::log
