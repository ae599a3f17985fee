// The in-page file browser of serve mode, where no native dialog can open: one folder's listing
// for a kind of field, and the folder to open next time for that kind.
#include <optional>
#include <string>

#include "app/system/methods.h"
#include "domain/entity/timestamp.h"
#include "infrastructure/filebrowser/folder_listing.h"
#include "infrastructure/filebrowser/start_folders.h"
#include "net/bind.h"
#include "text/quote.h"

namespace brisklet::app {

namespace {

using bridge::ojson;

ojson entryView(const filebrowser::FolderEntry& e) {
  return ojson{{"name", e.Name}, {"kind", e.Folder ? "folder" : "file"},
               {"size", e.Size}, {"modified", entity::Timestamp::FromUnix(e.ModifiedUnix).RFC3339UTC()},
               {"link", e.Link}, {"readable", e.Readable}};
}

ojson listingView(const filebrowser::FolderListing& l, const std::string& home) {
  ojson entries = ojson::array();
  for (const auto& e : l.Entries) entries.push_back(entryView(e));
  return ojson{{"path", l.Path}, {"parent", l.Parent},       {"file", l.File},
               {"home", home},   {"truncated", l.Truncated}, {"entries", std::move(entries)}};
}

// An empty path opens the kind's start folder.
Result<ojson> listFolder(const Services& s, const std::string& path, const std::string& kindText,
                         std::optional<bool> showHidden) {
  auto kind = filebrowser::ParseBrowseKind(kindText);
  if (!kind) return FailWrap("list folder", kind.error());
  const std::filesystem::path home = s.startFolders ? s.startFolders->Home() : filebrowser::UserHome();
  std::string where = path;
  if (where.empty()) where = s.startFolders ? s.startFolders->StartFor(*kind).string() : home.string();
  // A string, not a literal: GCC 12 warns falsely (-Wrestrict) on assigning a literal here.
  if (where.empty()) where = std::string("/");
  auto listing = filebrowser::ListFolder(where, {*kind, showHidden.value_or(false), 5000, home});
  if (!listing) return std::unexpected(listing.error());
  return listingView(*listing, home.string());
}

// The folder of the chosen path (the path itself when it is a folder) must exist: a folder that
// does not would only send the next browser to a listing error.
Status rememberFolder(const Services& s, const std::string& kindText, const std::string& path) {
  auto kind = filebrowser::ParseBrowseKind(kindText);
  if (!kind) return FailWrap("remember folder", kind.error());
  if (!s.startFolders) return Ok();
  auto resolved = filebrowser::ResolveBrowsePath(path, s.startFolders->Home());
  if (!resolved) return FailWrap("remember folder", resolved.error());
  std::error_code ec;
  const std::filesystem::path folder =
      std::filesystem::is_directory(*resolved, ec) ? *resolved : resolved->parent_path();
  if (!std::filesystem::is_directory(folder, ec)) {
    return Failf("remember folder: {}: no such folder", GoQuote(folder.string()));
  }
  return s.startFolders->Remember(*kind, path);
}

}  // namespace

void RegisterBrowseMethods(App& app, bridge::MethodTable& table) {
  const Services& s = app.services();
  bridge::Bind(table, "ListFolder",
               [&s](const std::string& path, const std::string& kind, std::optional<bool> showHidden) {
                 return listFolder(s, path, kind, showHidden);
               });
  bridge::Bind(table, "RememberFolder",
               [&s](const std::string& kind, const std::string& path) { return rememberFolder(s, kind, path); });
}

}  // namespace brisklet::app
