/*
 * Starts desktop programs from argument lists, never through a shell: xdg-open to open a target
 * and gdbus for the file manager's ShowItems call. RevealInFileManager turns the path into a file
 * URI with FileURI and runs gdbus synchronously under a five-second deadline. Only when that call
 * fails does it open the parent folder with xdg-open instead. IsWebAddress is a separate check on
 * the scheme, the start of the host and the bytes of an address.
 */
#include "app/system/desktop_open.h"

#include <cctype>
#include <chrono>
#include <filesystem>

#include <fmt/format.h>

#include "base/context.h"
#include "base/log.h"
#include "base/process.h"
#include "text/text.h"

namespace brisklet::app {

namespace fs = std::filesystem;

namespace {

constexpr auto kDbusTimeout = std::chrono::seconds(5);

// A file name starting with '-' would be read as an option by the opener.
std::string asArgument(const std::string& path) {
  // Prefixing "./" keeps a relative name pointing at the same file, e.g. "-x.mp4" becomes
  // "./-x.mp4"; an absolute path never starts with '-'.
  if (!path.empty() && path[0] == '-') return "./" + path;
  return path;
}

}  // namespace

Status OpenWithDefaultApp(const std::string& target) { return StartDetached({"xdg-open", asArgument(target)}); }

std::string FileURI(const std::string& absolutePath) {
  std::string out = "file://";
  for (unsigned char c : absolutePath) {
    if (std::isalnum(c) || c == '-' || c == '_' || c == '.' || c == '~' || c == '/') {
      out += static_cast<char>(c);
    } else {
      out += fmt::format("%{:02X}", c);
    }
  }
  return out;
}

bool IsWebAddress(const std::string& address) {
  const std::string lower = text::ToLowerAscii(address.substr(0, 8));
  size_t hostStart = 0;
  if (lower.starts_with("http://")) {
    hostStart = 7;
  } else if (lower.starts_with("https://")) {
    hostStart = 8;
  } else {
    return false;
  }
  if (hostStart >= address.size()) return false;
  const char first = address[hostStart];
  // A path, query or fragment right after the scheme means the host is empty.
  if (first == '/' || first == '?' || first == '#') return false;
  for (unsigned char c : address) {
    if (c <= 0x20 || c == 0x7f) return false;  // no spaces or control bytes in an address
  }
  return true;
}

Status RevealInFileManager(const std::string& path) {
  std::error_code ec;
  fs::path abs = fs::absolute(path, ec);
  // When the absolute path cannot be computed, the path is used as given.
  if (ec) abs = path;
  // The URI escapes every quote and bracket, so it is a plain string inside the GVariant literal.
  const std::string items = "['" + FileURI(abs.string()) + "']";
  // The deadline bounds how long a file manager that never answers can block this call.
  auto [ctx, cancel] = Context::WithTimeout(Context::Background(), kDbusTimeout);
  ProcessOptions opts;
  // ShowItems takes the list of URIs and a startup-notification id, passed here as an empty
  // string.
  opts.argv = {"gdbus",
               "call",
               "--session",
               "--dest",
               "org.freedesktop.FileManager1",
               "--object-path",
               "/org/freedesktop/FileManager1",
               "--method",
               "org.freedesktop.FileManager1.ShowItems",
               items,
               ""};
  opts.combine_output = true;
  ProcessResult res = RunProcess(ctx, opts);
  cancel();
  if (res.status) return Ok();
  log::Printf("reveal file: file manager call failed, opening the folder: {}", res.status.error().Text());
  // The fallback opens the folder that holds the file, without selecting the file.
  return StartDetached({"xdg-open", asArgument(abs.parent_path().string())});
}

}  // namespace brisklet::app
