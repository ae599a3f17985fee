// Cut-editor drafts and the rendered-cut index: SaveCutDraft, GetCutDraft, ClearCutDraft,
// ListCutsForHistory, DeleteAllCutsForHistory, DeleteCutFile.
#include <filesystem>
#include <string>
#include <vector>

#include "app/render/cut_inputs.h"
#include "app/render/methods.h"
#include "app/render/rendered_cuts.h"
#include "base/fs.h"
#include "base/log.h"
#include "base/path_text.h"
#include "domain/entity/output_format.h"
#include "infrastructure/cutdraft/store.h"
#include "infrastructure/cuthistory/store.h"
#include "infrastructure/ffmpeg/media/thumbnail.h"
#include "infrastructure/subtitlefiles/subtitle_files.h"
#include "net/bind.h"
#include "text/quote.h"
#include "text/text.h"

namespace brisklet::app {

namespace {

using bridge::json;
using bridge::ojson;

// Maps an index record to its interface JSON: an empty file list becomes null, optional fields are
// omitted when empty, and an empty format falls back to the default output format's name.
ojson historyCutView(const cuthistory::Record& r) {
  ojson j = ojson::object();
  j["id"] = r.ID;
  j["createdAt"] = r.CreatedAt;
  j["platform"] = r.Platform;
  j["outputDir"] = r.OutputDir;
  j["files"] = r.Files.empty() ? ojson(nullptr) : ojson(r.Files);
  j["error"] = r.Error;
  j["success"] = r.Success;
  if (!r.HistoryEntryID.empty()) j["historyEntryId"] = r.HistoryEntryID;
  if (!r.SubtitleFiles.empty()) j["subtitleFiles"] = r.SubtitleFiles;
  if (!r.Labels.empty()) j["labels"] = cuthistory::LabelsJSON(r.Labels);
  if (!r.Loudness.empty()) j["loudness"] = cuthistory::LoudnessJSON(r.Loudness);
  j["format"] = r.Format.empty() ? std::string(entity::kDefaultOutputFormat.Name) : r.Format;
  return j;
}

// The clip, its images and its subtitle files.
Status removeClipFiles(const std::string& clip) {
  // The clip and its previews go first; a failure there returns before the subtitle sidecars are
  // removed.
  if (auto st = ffmpeg::RemoveVideoAndAssociatedPreviews(clip); !st) return st;
  return subtitlefiles::RemoveSidecars(clip);
}

Status saveCutDraft(const Services& s, const json& draft) {
  if (!s.cutDrafts) return Fail("cut drafts not available");
  auto payload = ParseCutDraftPayload(draft);
  if (!payload) return FailWrap("save cut draft", payload.error());
  std::string id = text::Trimmed(payload->HistoryRecordID);
  // The history id keys the stored draft, so a blank one is refused before the payload is
  // serialised.
  if (id.empty()) return Fail("save cut draft: empty history id");
  // A non-positive schema version is raised to 1, so a stored draft never carries version 0 or
  // below.
  if (payload->SchemaVersion <= 0) payload->SchemaVersion = 1;
  std::string bytes;
  try {
    // Serialised with two-space indentation; a serialisation exception becomes an error instead of
    // escaping the handler.
    bytes = CutDraftPayloadJSON(*payload).dump(2);
  } catch (const ojson::exception& e) {
    return Failf("save cut draft: {}", e.what());
  }
  return s.cutDrafts->Save(id, bytes);
}

Result<ojson> getCutDraft(const Services& s, const std::string& historyID) {
  if (!s.cutDrafts) return Fail("cut drafts not available");
  std::string id = text::Trimmed(historyID);
  if (id.empty()) return Fail("get cut draft: empty history id");
  auto bytes = s.cutDrafts->Load(id);
  if (!bytes) {
    // A draft that does not exist yields JSON null rather than an error.
    if (Is(bytes.error(), kNotExist)) return nullptr;
    return std::unexpected(bytes.error());
  }
  json doc;
  try {
    doc = json::parse(*bytes);
  } catch (const json::exception& e) {
    return Failf("get cut draft: invalid json: {}", e.what());
  }
  // Stored bytes go back through the payload parser and CutDraftPayloadJSON, so the interface
  // receives the same shape that saveCutDraft writes.
  auto payload = ParseCutDraftPayload(doc);
  if (!payload) return FailWrap("get cut draft: invalid json", payload.error());
  return ojson(CutDraftPayloadJSON(*payload));
}

Status clearCutDraft(const Services& s, const std::string& historyID) {
  if (!s.cutDrafts) return Fail("cut drafts not available");
  std::string id = text::Trimmed(historyID);
  if (id.empty()) return Fail("clear cut draft: empty history id");
  return s.cutDrafts->Delete(id);
}

Result<ojson> listCutsForHistory(const Services& s, const std::string& historyID) {
  std::string id = text::Trimmed(historyID);
  // A blank id, a missing index store and an empty index all return null, not an empty array.
  if (id.empty() || !s.cutHistory) return nullptr;
  auto records = s.cutHistory->Load(id);
  if (!records) return FailWrap("list cuts for history", records.error());
  if (records->empty()) return nullptr;
  ojson out = ojson::array();
  for (const auto& r : *records) out.push_back(historyCutView(r));
  return out;
}

// True when the index of the transcription lists the clip.
Result<bool> indexListsClip(const Services& s, const std::string& historyID, const std::string& clip) {
  if (!s.cutHistory) return false;
  auto records = s.cutHistory->Load(historyID);
  if (!records) return std::unexpected(records.error());
  for (const auto& r : *records) {
    for (const auto& f : r.Files) {
      // Index entries are compared after trimming space, while the clip is compared as given,
      // already trimmed by deleteCutFile.
      if (text::TrimSpace(f) == clip) return true;
    }
  }
  return false;
}

// A clip as the renderer names it ("<platform>_part_<id><ext>" or the short "c_<id><ext>").
bool namedAsRenderedClip(const std::filesystem::path& p) {
  std::string name = p.filename().string();
  // For example vertical_part_3.mp4 or c_3.mp4 passes if IsVideoThumbnailPath accepts the name,
  // while clip.mp4 never does.
  if (!ffmpeg::IsVideoThumbnailPath(name)) return false;
  return name.starts_with("c_") || name.find("_part_") != std::string::npos;
}

// True when the clip lies inside the configured or the default output folder.
bool underOutputFolder(const Services& s, const std::string& clip) {
  namespace fs = std::filesystem;
  std::vector<std::string> roots;
  if (s.loadConfig) {
    // A config that fails to load adds no root; the default output path is always tried as well.
    if (auto cfg = s.loadConfig()) roots.push_back(text::Trimmed(cfg->OutputPath));
  }
  roots.push_back(config::DefaultCutsOutputPath().string());
  std::error_code ec;
  // Both paths are made absolute and weakly canonical before comparing, so dot segments and
  // existing symlinks are resolved on each side.
  fs::path file = fs::weakly_canonical(fs::absolute(clip, ec), ec);
  if (ec) return false;
  for (const std::string& root : roots) {
    if (root.empty()) continue;
    std::error_code rec;
    fs::path dir = fs::weakly_canonical(fs::absolute(root, rec), rec);
    if (rec) continue;
    fs::path rel = file.lexically_relative(dir);
    // The clip is inside a root only when the relative path is non-empty, does not start with ..
    // and is not the root itself. With root /out, /out/a/c_1.mp4 gives a/c_1.mp4 and passes, while
    // /other/c_1.mp4 gives ../other/c_1.mp4 and fails.
    if (!rel.empty() && *rel.begin() != ".." && rel != ".") return true;
  }
  return false;
}

// Only a clip this program rendered may be deleted: one the transcription's index lists, or,
// without a transcription, a clip-named file inside the output folder.
Status checkDeletableClip(const Services& s, const std::string& historyID, const std::string& clip) {
  if (auto st = CheckPathText(clip); !st) return st;
  // With a transcription id, only the index decides; the name and folder checks are skipped.
  if (!historyID.empty()) {
    auto listed = indexListsClip(s, historyID, clip);
    if (!listed) return std::unexpected(listed.error());
    if (!*listed) return Failf("{} is not a rendered clip of this transcription", GoQuote(clip));
    return Ok();
  }
  if (!namedAsRenderedClip(clip) || !underOutputFolder(s, clip)) {
    return Failf("{} is not a rendered clip in the output folder", GoQuote(clip));
  }
  return Ok();
}

Status deleteCutFile(const Services& s, const std::string& historyID, const std::string& file) {
  std::string clip = text::Trimmed(file);
  if (clip.empty()) return Fail("delete cut file: empty file path");
  std::string hid = text::Trimmed(historyID);
  if (auto st = checkDeletableClip(s, hid, clip); !st) return FailWrap("delete cut file", st.error());
  // The files are removed before the index entry, so a failed removal leaves the entry listed and
  // the delete can be tried again.
  if (auto st = removeClipFiles(clip); !st) return FailWrap("delete cut file", st.error());
  if (!hid.empty() && s.cutHistory) {
    // A failure to update the index is only logged, since the clip is already gone.
    if (auto st = s.cutHistory->RemoveFile(hid, clip); !st) {
      log::Printf("delete cut file: update cut index: {}", st.error().Text());
    }
  }
  return Ok();
}

}  // namespace

Status deleteAllCutsForHistory(const Services& s, const std::string& historyID) {
  std::string id = text::Trimmed(historyID);
  if (id.empty()) return Fail("delete all cuts: empty id");
  if (!s.cutHistory) return Ok();
  auto records = s.cutHistory->Load(id);
  if (!records) return FailWrap("delete all cuts", records.error());
  for (const auto& r : *records) {
    for (const auto& f : r.Files) {
      std::string path = text::Trimmed(f);
      // Blank entries are skipped and each removal failure is logged, so one missing file does not
      // stop the others.
      if (path.empty()) continue;
      if (auto st = removeClipFiles(path); !st) {
        log::Printf("delete all cuts: remove {}: {}", GoQuote(path), st.error().Text());
      }
    }
  }
  // The index is cleared only after every listed file was attempted, whatever each removal's
  // outcome.
  if (auto st = s.cutHistory->Clear(id); !st) return FailWrap("delete all cuts: clear index", st.error());
  return Ok();
}

void RegisterDraftMethods(App& app, bridge::MethodTable& table) {
  const Services& s = app.services();
  // Each handler captures the services by reference, so they must stay valid while the table can
  // call them.
  bridge::Bind(table, "SaveCutDraft", [&s](const json& draft) { return saveCutDraft(s, draft); });
  bridge::Bind(table, "GetCutDraft", [&s](const std::string& id) { return getCutDraft(s, id); });
  bridge::Bind(table, "ClearCutDraft", [&s](const std::string& id) { return clearCutDraft(s, id); });
  bridge::Bind(table, "ListCutsForHistory", [&s](const std::string& id) { return listCutsForHistory(s, id); });
  bridge::Bind(table, "DeleteAllCutsForHistory",
               [&s](const std::string& id) { return deleteAllCutsForHistory(s, id); });
  bridge::Bind(table, "DeleteCutFile",
               [&s](const std::string& id, const std::string& file) { return deleteCutFile(s, id, file); });
}

}  // namespace brisklet::app
