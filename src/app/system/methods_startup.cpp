// What a page needs when it opens: the jobs already running (so a reload or a second window shows
// and can cancel them) and how this launch runs (window or browser, system language, stored locale).
#include <cstdlib>

#include "app/settings/settings.h"
#include "app/system/methods.h"
#include "base/log.h"
#include "net/bind.h"

namespace brisklet::app {

namespace {

using bridge::json;
using bridge::ojson;

ojson runningJobsView(const RunningJobs& board) {
  ojson transcriptions = ojson::array();
  for (const auto& t : board.Transcriptions()) {
    ojson segments = ojson::array();
    for (const auto& s : t.liveSegments) segments.push_back(s);
    transcriptions.push_back(ojson{{"id", t.id},
                                   {"filePath", t.filePath},
                                   {"progress", t.progress},
                                   {"liveSegments", std::move(segments)},
                                   {"frameBase64", t.frameBase64}});
  }
  ojson cutJobs = ojson::array();
  for (const auto& j : board.CutJobs()) {
    ojson ranges = ojson::array();
    for (const auto& [start, end] : j.ranges) ranges.push_back(ojson{{"startMs", start}, {"endMs", end}});
    ojson view{{"jobId", j.jobId},
               {"historyRecordId", j.historyRecordId},
               {"sourceFileName", j.sourceFileName},
               {"sourceFilePath", j.sourceFilePath},
               {"platform", j.platform},
               {"current", j.current},
               {"total", j.total},
               {"stage", j.stage},
               {"percent", j.percent},
               {"ranges", std::move(ranges)}};
    if (j.timeLeftMs >= 0) view["timeLeftMs"] = j.timeLeftMs;
    cutJobs.push_back(std::move(view));
  }
  return ojson{{"transcriptions", std::move(transcriptions)}, {"cutJobs", std::move(cutJobs)}};
}

// The locale the user stored, "" when none was ever chosen (the effective configuration would
// report its default instead).
std::string storedLocale(const App& app) {
  if (app.services().appConfigPath.empty()) return "";
  auto stored = LoadStoredConfig(app.services().appConfigPath,
                                 app.services().ws ? app.services().ws->ConfigPath() : std::filesystem::path());
  if (!stored) {
    log::Printf("startup info: load stored config: {}", stored.error().Text());
    return "";
  }
  return stored->Locale;
}

}  // namespace

std::string SystemLanguageTag() {
  for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
    const char* v = std::getenv(name);
    if (!v || !*v) continue;
    std::string s(v);
    s = s.substr(0, s.find_first_of(".@"));  // drop the encoding and modifier
    if (s == "C" || s == "POSIX") return "";
    for (char& c : s) {
      if (c == '_') c = '-';
    }
    return s;
  }
  return "";
}

void RegisterStartupMethods(App& app, bridge::MethodTable& table) {
  bridge::Bind(table, "ListRunningJobs", [&app] { return runningJobsView(*app.runningJobs); });
  bridge::Bind(table, "GetStartupInfo", [&app] {
    return ojson{{"mode", app.services().serveMode ? "serve" : "window"},
                 {"systemLanguage", SystemLanguageTag()},
                 {"storedLocale", storedLocale(app)}};
  });
}

}  // namespace brisklet::app
