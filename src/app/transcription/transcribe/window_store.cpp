/*
 * Keeps, per source file, a folder in the temp dir with a lock file, a manifest (source, key,
 * window plan, time of last write) and one JSON file for each finished window, so a later run can
 * reload finished windows instead of recognising them again. Open takes the lock, then either
 * adopts the manifest's plan when source and key match or empties the folder and writes a fresh
 * manifest; SavePlan and each Save rewrite that manifest. ListInterrupted, PruneUnstarted and
 * DiscardInterrupted inspect store folders from outside a run and leave alone any whose lock is
 * held. Every file is written through WriteFileAtomic with owner-only permissions.
 */
#include "app/transcription/transcribe/window_store.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <system_error>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "base/fs.h"

namespace brisklet::transcription {

namespace fs = std::filesystem;
using nlohmann::json;

namespace {

// The sweeps recognise store folders among other temp files by this prefix.
constexpr std::string_view kPrefix = "brisklet-resume-";
constexpr std::string_view kManifest = "job.json";
constexpr std::string_view kLock = "lock";

// Folder name of a source's store: a stable hash of its path (the manifest names the path itself,
// so a collision only empties the other source's store).
std::string folderName(const std::string& source) {
  // A 64-bit hash of the path string as given: each byte is xored in, then the value is
  // multiplied, and the result is printed as 16 hex digits.
  uint64_t h = 1469598103934665603ull;
  for (unsigned char c : source) h = (h ^ c) * 1099511628211ull;
  return fmt::format("{}{:016x}", kPrefix, h);
}

// Indexes count from 0 and are zero-padded: index 7 gives "window-0007.json".
std::string windowFile(size_t index) { return fmt::format("window-{:04}.json", index); }

// Wall-clock milliseconds since the Unix epoch, so times written by different processes compare.
int64_t nowMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch())
      .count();
}

// The store's lock when no other run holds it, else nothing.
Result<std::optional<FileLock>> lockStore(const fs::path& dir) { return FileLock::TryExclusive(dir / kLock); }

std::optional<json> readJSON(const fs::path& p) {
  auto data = ReadFile(p);
  if (!data) return std::nullopt;
  // Parsing with exceptions off turns a damaged file into a discarded value; a non-object is
  // rejected too, so later value() lookups cannot throw on a wrong type.
  json j = json::parse(*data, nullptr, false);
  if (j.is_discarded() || !j.is_object()) return std::nullopt;
  return j;
}

// A single malformed entry empties the whole plan, so a partly valid plan is never used; a missing
// "windows" gives an empty plan.
std::vector<AudioWindow> planOf(const json& manifest) {
  std::vector<AudioWindow> plan;
  if (!manifest.contains("windows") || !manifest["windows"].is_array()) return plan;
  for (const auto& w : manifest["windows"]) {
    if (!w.is_array() || w.size() != 2 || !w[0].is_number_integer() || !w[1].is_number_integer()) return {};
    plan.push_back({w[0].get<int64_t>(), w[1].get<int64_t>()});
  }
  return plan;
}

// Each timed item is stored as a compact triple of text, start and end.
json timedJSON(const std::string& text, int64_t start, int64_t end) { return json::array({text, start, end}); }

bool readTimed(const json& j, std::string& text, int64_t& start, int64_t& end) {
  if (!j.is_array() || j.size() != 3 || !j[0].is_string() || !j[1].is_number_integer() || !j[2].is_number_integer()) {
    return false;
  }
  text = j[0].get<std::string>();
  start = j[1].get<int64_t>();
  end = j[2].get<int64_t>();
  return true;
}

// Missing language, text or duration fall back to defaults, but a missing or malformed words,
// phrases or segments array makes the whole window file unusable.
std::optional<entity::Transcription> transcriptionOf(const json& j) {
  entity::Transcription tr;
  tr.Language = j.value("language", "");
  tr.FullText = j.value("fullText", "");
  tr.Duration = std::chrono::milliseconds(j.value("durationMs", int64_t{0}));
  for (const char* member : {"words", "phrases", "segments"}) {
    if (!j.contains(member) || !j[member].is_array()) return std::nullopt;
    for (const auto& item : j[member]) {
      std::string text;
      int64_t start = 0, end = 0;
      if (!readTimed(item, text, start, end)) return std::nullopt;
      if (std::string_view(member) == "words") tr.Words.push_back({text, start, end});
      if (std::string_view(member) == "phrases") tr.Phrases.push_back({text, start, end});
      if (std::string_view(member) == "segments") {
        tr.Segments.push_back({std::chrono::milliseconds(start), std::chrono::milliseconds(end), text});
      }
    }
  }
  return tr;
}

// True when a run holds the store in dir (its lock cannot be taken).
bool held(const fs::path& dir) {
  auto lock = lockStore(dir);
  // A failure to even try the lock counts as held too, so a store in doubt is left alone.
  return !lock || !lock->has_value();
}

}  // namespace

// Any change of size, modification time or options gives another key: size 2048 with mtime 5 s and
// 7 ns and options "o" gives "2048:5000000007:o".
Result<std::string> SourceKey(const std::string& source, const std::string& options) {
  struct stat st {};
  if (::stat(source.c_str(), &st) != 0) return Fail(PathErrorText("stat", source, errno));
  // Nanosecond modification time, from the POSIX st_mtim field.
  const int64_t mtimeNs = static_cast<int64_t>(st.st_mtim.tv_sec) * 1'000'000'000 + st.st_mtim.tv_nsec;
  return fmt::format("{}:{}:{}", static_cast<int64_t>(st.st_size), mtimeNs, options);
}

Result<std::optional<WindowStore>> WindowStore::Open(const fs::path& tempDir, const std::string& source,
                                                     const std::string& key) {
  // The path string is hashed as given, so two spellings of one file get separate folders.
  const fs::path dir = tempDir / folderName(source);
  if (auto st = MkdirAll(dir, fs::perms(0700)); !st) return std::unexpected(st.error());
  auto lock = lockStore(dir);
  if (!lock) return std::unexpected(lock.error());
  // Held by another run: an empty optional, not an error.
  if (!lock->has_value()) return std::optional<WindowStore>();
  WindowStore store(dir, std::move(**lock), source, key);
  auto manifest = readJSON(dir / kManifest);
  // Comparing the source as well as the key keeps a hash collision from adopting another file's
  // windows.
  if (manifest && manifest->value("source", "") == source && manifest->value("key", "") == key) {
    store.plan_ = planOf(*manifest);
    return std::optional<WindowStore>(std::move(store));
  }
  // Another file, another version of the file or other options: nothing here can be reused.
  std::error_code ec;
  // Everything but the lock file goes, since the lock this run holds lives on it; removal errors
  // are ignored and iteration stops at the first one.
  for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
    if (it->path().filename() != kLock) fs::remove_all(it->path(), ec);
  }
  // A manifest is written at once, with an empty plan, so the sweeps can read the folder even
  // before any window is planned.
  if (auto st = store.writeManifest(); !st) return std::unexpected(st.error());
  return std::optional<WindowStore>(std::move(store));
}

Status WindowStore::writeManifest() const {
  json windows = json::array();
  for (const auto& w : plan_) windows.push_back(json::array({w.StartMs, w.EndMs}));
  json j = {{"source", source_}, {"key", key_}, {"windows", windows}, {"updatedAtMs", nowMs()}};
  return WriteFileAtomic(dir_ / kManifest, j.dump(), {.perms = fs::perms(0600)});
}

Status WindowStore::SavePlan(const std::vector<AudioWindow>& plan) {
  plan_ = plan;
  return writeManifest();
}

// Missing boundaries read as -1, which matches no window; a file from a different plan fails the
// boundary check and is recognised again.
std::optional<entity::Transcription> WindowStore::Load(size_t index, const AudioWindow& window) const {
  auto j = readJSON(dir_ / windowFile(index));
  if (!j || j->value("startMs", int64_t{-1}) != window.StartMs || j->value("endMs", int64_t{-1}) != window.EndMs) {
    return std::nullopt;
  }
  return transcriptionOf(*j);
}

Status WindowStore::Save(size_t index, const AudioWindow& window, const entity::Transcription& tr) {
  json words = json::array(), phrases = json::array(), segments = json::array();
  for (const auto& w : tr.Words) words.push_back(timedJSON(w.Text, w.StartMs, w.EndMs));
  for (const auto& p : tr.Phrases) phrases.push_back(timedJSON(p.Text, p.StartMs, p.EndMs));
  for (const auto& s : tr.Segments) {
    using std::chrono::duration_cast, std::chrono::milliseconds;
    // Segment times are truncated to whole milliseconds, the unit Load reads back.
    segments.push_back(
        timedJSON(s.Text, duration_cast<milliseconds>(s.Start).count(), duration_cast<milliseconds>(s.End).count()));
  }
  json j = {{"startMs", window.StartMs},
            {"endMs", window.EndMs},
            {"language", tr.Language},
            {"fullText", tr.FullText},
            {"durationMs", std::chrono::duration_cast<std::chrono::milliseconds>(tr.Duration).count()},
            {"words", words},
            {"phrases", phrases},
            {"segments", segments}};
  // The window file is written before the manifest, so a failure between them leaves a finished
  // window with the previous update time.
  if (auto st = WriteFileAtomic(dir_ / windowFile(index), j.dump(), {.perms = fs::perms(0600)}); !st) return st;
  return writeManifest();  // its time tells the list when the run last made progress
}

bool WindowStore::HasFinishedWindow() const {
  std::error_code ec;
  for (size_t i = 0; i < plan_.size(); ++i) {
    // Only existence is checked, not whether the file loads; with an empty plan this is false.
    if (fs::exists(dir_ / windowFile(i), ec)) return true;
  }
  return false;
}

void WindowStore::Remove() {
  std::error_code ec;
  // Removal errors are ignored; the lock is reset only after the folder is gone.
  fs::remove_all(dir_, ec);
  lock_.reset();
}

std::vector<InterruptedTranscription> ListInterrupted(const fs::path& tempDir) {
  std::vector<InterruptedTranscription> out;
  std::error_code ec;
  for (fs::directory_iterator it(tempDir, ec), end; !ec && it != end; it.increment(ec)) {
    // Links are skipped, so only real folders in tempDir are read.
    if (!it->path().filename().string().starts_with(kPrefix) || it->is_symlink()) continue;
    auto manifest = readJSON(it->path() / kManifest);
    if (!manifest) continue;
    const auto plan = planOf(*manifest);
    int done = 0;
    // Counts window files present for the plan's indexes, without checking that they load.
    for (size_t i = 0; i < plan.size(); ++i) done += fs::exists(it->path() / windowFile(i)) ? 1 : 0;
    if (done == 0 || held(it->path())) continue;
    out.push_back({manifest->value("source", ""), done, static_cast<int>(plan.size()),
                   manifest->value("updatedAtMs", int64_t{0})});
  }
  // Newest first; entries with equal times end in no fixed order, as std::sort is not stable.
  std::sort(out.begin(), out.end(), [](const auto& a, const auto& b) { return a.UpdatedAtMs > b.UpdatedAtMs; });
  return out;
}

int PruneUnstarted(const fs::path& tempDir) {
  int removed = 0;
  std::error_code ec;
  std::vector<fs::path> empty;
  for (fs::directory_iterator it(tempDir, ec), end; !ec && it != end; it.increment(ec)) {
    if (!it->path().filename().string().starts_with(kPrefix) || it->is_symlink()) continue;
    // A missing or unreadable manifest counts as no finished window, so such a folder is pruned
    // too when unheld.
    auto manifest = readJSON(it->path() / kManifest);
    int done = 0;
    if (manifest) {
      const auto plan = planOf(*manifest);
      for (size_t i = 0; i < plan.size(); ++i) done += fs::exists(it->path() / windowFile(i)) ? 1 : 0;
    }
    if (done == 0 && !held(it->path())) empty.push_back(it->path());
  }
  // Folders are removed after the scan, so the directory is not changed while it is being
  // iterated.
  for (const fs::path& dir : empty) {
    std::error_code rm;
    // Counted only when something was removed without error.
    if (fs::remove_all(dir, rm) > 0 && !rm) ++removed;
  }
  return removed;
}

Status DiscardInterrupted(const fs::path& tempDir, const std::string& source) {
  const fs::path dir = tempDir / folderName(source);
  auto manifest = readJSON(dir / kManifest);
  // The manifest must name this very source, so a hash collision cannot delete another file's
  // store.
  if (!manifest || manifest->value("source", "") != source) {
    return Failf("no interrupted transcription of {}", source);
  }
  if (held(dir)) return Failf("the transcription of {} is running", source);
  std::error_code ec;
  fs::remove_all(dir, ec);
  if (ec) return Fail(PathErrorText("remove", dir, ec.value()));
  return Ok();
}

}  // namespace brisklet::transcription
