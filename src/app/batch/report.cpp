/*
 * Builds the JSON form of a batch report, writes it, and reads earlier reports back to learn which
 * work is already done. StatusText and Count sort each video by the same precedence: interrupted
 * first, then skipped, then whether it has failures. This makes the summary counts agree with each
 * video's status. ReadEarlierReports reads back the keys that VideoReportJSON writes ("historyId",
 * "clips", "source", "failures" and the fields inside them), so the two sides must keep those
 * names in step. Reading tolerates bad input: an entry with a missing or wrongly typed field is
 * passed over rather than failing.
 */
#include "app/batch/report.h"

#include "base/fs.h"

namespace brisklet::batch {

namespace fs = std::filesystem;
using ojson = nlohmann::ordered_json;
using json = nlohmann::json;

namespace {

const char* StatusText(const VideoReport& v) {
  if (v.interrupted) return "interrupted";
  if (v.skipped) return "skipped";
  // Interrupted and skipped videos have already returned, so ok() comes down to having no
  // failures.
  return v.ok() ? "ok" : "failed";
}

}  // namespace

Tally Count(const Report& r) {
  Tally t;
  for (const VideoReport& v : r.videos) {
    // The order matters. A skipped video still carries its earlier failure but counts as skipped,
    // and interrupted wins over both.
    if (v.interrupted) {
      ++t.interrupted;
    } else if (v.skipped) {
      ++t.skipped;
    } else if (v.failed()) {
      ++t.failed;
    } else {
      ++t.succeeded;
    }
  }
  return t;
}

ojson VideoReportJSON(const VideoReport& v) {
  ojson clips = ojson::array();
  for (const ClipReport& c : v.clips) {
    // durationMs is derived from the range; 12000–45500 gives 33500.
    ojson j = {
        {"title", c.title},       {"startMs", c.startMs}, {"endMs", c.endMs},  {"durationMs", c.endMs - c.startMs},
        {"platform", c.platform}, {"file", c.file},       {"reused", c.reused}};
    // The score is written only when present, so an unscored clip has no "score" key at all.
    if (c.score) j["score"] = *c.score;
    clips.push_back(std::move(j));
  }
  // Failures and warnings share the Failure shape, so one lambda lists both.
  auto list = [](const std::vector<Failure>& in) {
    ojson out = ojson::array();
    for (const Failure& f : in) out.push_back({{"stage", f.stage}, {"cause", f.cause}});
    return out;
  };
  return ojson{{"source", v.source},           {"status", StatusText(v)},
               {"sourceBytes", v.sourceBytes}, {"sourceModified", v.sourceModified},
               {"historyId", v.historyId},     {"transcribed", v.transcribed},
               {"durationMs", v.durationMs},   {"suggestions", v.suggestions},
               {"clips", std::move(clips)},    {"failures", list(v.failures)},
               {"warnings", list(v.warnings)}};
}

ojson ReportJSON(const Report& r) {
  const Tally t = Count(r);
  ojson videos = ojson::array();
  for (const VideoReport& v : r.videos) videos.push_back(VideoReportJSON(v));
  return ojson{{"startedAt", r.startedAt},
               {"finishedAt", r.finishedAt},
               {"shard", std::to_string(r.shardIndex) + "/" + std::to_string(r.shardCount)},
               {"dryRun", r.dryRun},
               {"interrupted", r.interrupted},
               {"succeeded", t.succeeded},
               {"failed", t.failed},
               {"skipped", t.skipped},
               {"interruptedVideos", t.interrupted},
               {"videos", std::move(videos)}};
}

Status WriteReport(const fs::path& path, const Report& r) {
  std::error_code ec;
  // An error from creating the folder stays in ec and is not checked; only the write's Status is
  // returned.
  fs::create_directories(path.parent_path(), ec);
  return WriteFileAtomic(path, ReportJSON(r).dump(2) + "\n");
}

namespace {

void readClips(const json& v, std::map<ClipKey, std::string>& out) {
  // A missing key yields a null default, which fails these type checks, so the video gives no
  // clips.
  if (!v.value("historyId", json()).is_string() || !v.value("clips", json()).is_array()) return;
  const std::string history = v["historyId"];
  for (const json& c : v["clips"]) {
    if (!c.is_object()) continue;
    const json file = c.value("file", json()), platform = c.value("platform", json());
    const json start = c.value("startMs", json()), end = c.value("endMs", json());
    if (!file.is_string() || !platform.is_string() || !start.is_number_integer() || !end.is_number_integer()) continue;
    std::error_code ec;
    // Only clips whose file still exists as a regular file are offered for reuse. The error_code
    // overload makes a failed check count as missing instead of throwing.
    if (!fs::is_regular_file(file.get<std::string>(), ec)) continue;
    // A later entry with the same transcription, range and platform replaces the path recorded by
    // an earlier one.
    out[{history, start.get<int64_t>(), end.get<int64_t>(), platform.get<std::string>()}] = file.get<std::string>();
  }
}

void readUnreadable(const json& v, std::map<std::string, EarlierFailure>& out) {
  const json failures = v.value("failures", json());
  if (!v.value("source", json()).is_string() || !failures.is_array()) return;
  for (const json& f : failures) {
    // Only failures of the "input" stage are recorded, meaning the source itself could not be
    // read.
    if (!f.is_object() || f.value("stage", "") != "input") continue;
    EarlierFailure e;
    // These defaults match those of VideoReport, for reports that lack the fields.
    e.sourceBytes = v.value("sourceBytes", int64_t{-1});
    e.sourceModified = v.value("sourceModified", int64_t{0});
    e.cause = f.value("cause", "");
    // When one source has several input failures, across videos or across reports, the last one
    // read wins.
    out[v["source"].get<std::string>()] = e;
  }
}

}  // namespace

EarlierWork ReadEarlierReports(const fs::path& dir) {
  EarlierWork out;
  std::error_code ec;
  // Iterating with an error code means a missing folder yields empty results, and an error
  // part-way stops the loop with what was read so far.
  for (fs::directory_iterator it(dir, ec); !ec && it != fs::directory_iterator(); it.increment(ec)) {
    const std::string name = it->path().filename().string();
    // For example, "batch-report.json" and "batch-report-2.json" match; any other file in the
    // folder is ignored.
    if (!name.starts_with("batch-report") || it->path().extension() != ".json") continue;
    auto text = ReadFile(it->path());
    if (!text) continue;
    // Parsing without a callback and with exceptions off gives a discarded value for invalid text;
    // that value is not an object, so the file is passed over.
    json doc = json::parse(*text, nullptr, false);
    // operator[] on a missing key adds a null, which fails the array check.
    if (!doc.is_object() || !doc["videos"].is_array()) continue;
    for (const json& v : doc["videos"]) {
      if (!v.is_object()) continue;
      readClips(v, out.clips);
      readUnreadable(v, out.unreadable);
    }
  }
  return out;
}

}  // namespace brisklet::batch
