// UpdateTranscriptWords: corrections of a stored transcript, made against the revision the
// interface loaded and saved as one change. GetTranscriptGlossary / SaveTranscriptGlossary: the
// user's preferred spellings, applied to every new transcript.
#include <filesystem>
#include <mutex>

#include "app/settings/settings.h"
#include "app/transcription/history_write_lock.h"
#include "app/transcription/methods.h"
#include "app/transcription/transcriptedit/glossary.h"
#include "app/transcription/transcriptedit/transcript_edit.h"
#include "app/transcription/views/history_view.h"
#include "base/json_fields.h"
#include "config/config.h"
#include "config/config_lock.h"
#include "infrastructure/userdata/workspace.h"
#include "net/bind.h"
#include "text/quote.h"
#include "text/text.h"

namespace brisklet::app {

namespace {

using bridge::json;
using bridge::ojson;
using transcriptedit::WordEdit;

// Filled by jsonfield::TypeErrorText with the offending key and the type that was wanted.
constexpr std::string_view kEditErrorFormat = "edits: {key} must be {want}";

// Keys other than fromIndex, toIndex and text are ignored. Both indices are required, but text may
// be absent and then keeps WordEdit's default. For example, {"fromIndex":2,"toIndex":3} passes
// with that default text, while {"fromIndex":2,"text":"x"} fails.
Result<WordEdit> parseEdit(const json& v) {
  if (!v.is_object()) return Fail("edits: each edit must be an object with fromIndex, toIndex and text");
  WordEdit e;
  bool hasFrom = false, hasTo = false;
  for (auto it = v.begin(); it != v.end(); ++it) {
    const std::string& k = it.key();
    if (k == "fromIndex" || k == "toIndex") {
      auto n = jsonfield::AsInteger(*it);
      if (!n) return Fail(jsonfield::TypeErrorText(kEditErrorFormat, k, "an integer"));
      (k == "fromIndex" ? e.FromIndex : e.ToIndex) = *n;
      (k == "fromIndex" ? hasFrom : hasTo) = true;
    } else if (k == "text") {
      auto s = jsonfield::AsString(*it);
      if (!s) return Fail(jsonfield::TypeErrorText(kEditErrorFormat, k, "a string"));
      e.Text = std::move(*s);
    }
  }
  if (!hasFrom || !hasTo) return Fail("edits: each edit needs fromIndex and toIndex");
  return e;
}

// Stops at the first bad edit and returns its error. An empty list gives an empty vector, which is
// then handed to ApplyWordEdits.
Result<std::vector<WordEdit>> parseEdits(const json& v) {
  if (!v.is_array()) return Fail("edits: expected a list");
  std::vector<WordEdit> out;
  for (const json& item : v) {
    auto e = parseEdit(item);
    if (!e) return std::unexpected(e.error());
    out.push_back(std::move(*e));
  }
  return out;
}

// Every error from the run, whether from parsing, the revision check, applying or saving, is
// wrapped once with "update transcript".
Result<ojson> updateTranscriptWords(const Services& s, const std::string& rawID, const std::string& revision,
                                    const json& rawEdits) {
  auto run = [&]() -> Result<ojson> {
    std::string id = text::Trimmed(rawID);
    if (id.empty()) return Fail("empty id");
    if (!s.history) return Fail("history not available");
    auto edits = parseEdits(rawEdits);
    if (!edits) return std::unexpected(edits.error());
    auto ctx = Context::Background();
    // The lock covers the read, the revision check, the edit and the save. Without it, two updates
    // could both pass the check against the same revision, and the later one would overwrite the
    // earlier.
    std::lock_guard lock(HistoryRecordWriteMutex());
    auto rec = s.history->Get(ctx, id);
    if (!rec) return std::unexpected(rec.error());
    // Suppose the interface loaded revision "a" and another save has since made it "b". The
    // request carrying "a" then fails here, and nothing is written.
    if (revision != rec->Revision) {
      return Failf("the transcript changed since it was opened (revision {}, now {}); reload it and edit again",
                   GoQuote(revision), GoQuote(rec->Revision));
    }
    // A failure here returns before Save, so the stored record is not written.
    auto edited = transcriptedit::ApplyWordEdits(*rec, *edits);
    if (!edited) return std::unexpected(edited.error());
    // Save gives the record its new revision; on failure the stored file stays as it was.
    if (auto st = s.history->Save(ctx, &*edited); !st) return FailWrap("save", st.error());
    // The answer is built from the saved record, so it carries the revision Save gave it.
    return views::HistoryDetailView(*edited);
  };
  auto out = run();
  if (!out) return FailWrap("update transcript", out.error());
  return out;
}

// Gives an empty path when there is no workspace; saveGlossary refuses to save then, while
// getGlossary passes the empty path on to LoadEffective.
std::filesystem::path userConfigPath(const App& app) {
  return app.services().ws ? app.services().ws->ConfigPath() : std::filesystem::path();
}

Result<ojson> getGlossary(const App& app) {
  const Services& s = app.services();
  // When set, the loadConfig hook replaces loading from the application and user files.
  auto cfg = s.loadConfig ? s.loadConfig() : config::LoadEffective(s.appConfigPath, userConfigPath(app));
  if (!cfg) return FailWrap("glossary", cfg.error());
  return ojson(cfg->TranscriptGlossary);
}

// Every entry is checked to be a string before any lock is taken. The list is then cleaned by
// NormaliseGlossary, and the cleaned list is both stored and returned.
Result<ojson> saveGlossary(App& app, const json& entries) {
  if (!entries.is_array()) return Fail("glossary: expected a list of texts");
  std::vector<std::string> raw;
  for (const json& e : entries) {
    auto text = jsonfield::AsString(e);
    if (!text) return Fail("glossary: every entry must be a text");
    raw.push_back(std::move(*text));
  }
  auto glossary = transcriptedit::NormaliseGlossary(raw);
  if (!glossary) return std::unexpected(glossary.error());
  const std::filesystem::path userPath = userConfigPath(app);
  if (userPath.empty()) return Fail("glossary: no user configuration file");
  // The in-process mutex is taken first, then the lock on the configuration files.
  std::lock_guard lock(app.configWriteMu);
  auto fileLock = config::LockConfigFiles(app.services().appConfigPath);
  if (!fileLock) return Fail(fileLock.error());
  // Reloaded inside both locks, so settings written since by another writer are kept. Only
  // TranscriptGlossary is replaced before the user file is written.
  auto cfg = LoadStoredConfig(app.services().appConfigPath, userPath);
  if (!cfg) return FailWrap("glossary", cfg.error());
  cfg->TranscriptGlossary = *glossary;
  if (auto st = config::SaveUserConfig(userPath, *cfg); !st) return FailWrap("glossary: save", st.error());
  return ojson(*glossary);
}

}  // namespace

// The handlers hold references to app and to its services, so both must outlive the method table.
void RegisterTranscriptEditMethods(App& app, bridge::MethodTable& table) {
  const Services& s = app.services();
  // The list as stored; saving answers with the cleaned list that was stored.
  bridge::Bind(table, "GetTranscriptGlossary", [&app] { return getGlossary(app); });
  bridge::Bind(table, "SaveTranscriptGlossary", [&app](const json& entries) { return saveGlossary(app, entries); });
  bridge::Bind(table, "UpdateTranscriptWords",
               [&s](const std::string& id, const std::string& revision, const json& edits) {
                 return updateTranscriptWords(s, id, revision, edits);
               });
}

}  // namespace brisklet::app
