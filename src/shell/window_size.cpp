/*
 * Reads, writes and bounds the remembered window size. LoadWindowSize falls back to
 * kDefaultWindowSize when the file is missing or fails ParseWindowSize, and always passes the
 * result through ClampToWorkArea. SaveWindowSize writes the WindowSizeJson form atomically after
 * creating the folder.
 */
#include "shell/window_size.h"

#include <algorithm>

#include <nlohmann/json.hpp>

#include "base/fs.h"

namespace brisklet {

WindowSize ClampToWorkArea(WindowSize size, WorkArea area) {
  const auto clamp = [](int v, int lo, int hi) {
    // A zero work area applies only the minimum: 500 becomes 800 wide.
    if (hi <= 0) return std::max(v, lo);
    // min(lo, hi) keeps the range valid on small screens: a 1280 width on a 700-wide area gets
    // range 700..700, so 700; on 1920 it stays 1280.
    return std::clamp(v, std::min(lo, hi), hi);
  };
  size.width = clamp(size.width, kMinWindowWidth, area.width);
  size.height = clamp(size.height, kMinWindowHeight, area.height);
  return size;
}

Result<WindowSize> ParseWindowSize(std::string_view text) {
  // Non-throwing parse; bad JSON yields a discarded value instead of an exception.
  const auto doc = nlohmann::json::parse(text, nullptr, false);
  if (doc.is_discarded() || !doc.is_object()) return Fail("window size: not a JSON object");
  const auto width = doc.find("width"), height = doc.find("height");
  if (width == doc.end() || height == doc.end() || !width->is_number_integer() || !height->is_number_integer()) {
    return Fail("window size: width and height must be whole numbers");
  }
  WindowSize size{width->get<int>(), height->get<int>(), false};
  if (size.width <= 0 || size.height <= 0) return Fail("window size: width and height must be above 0");
  // A missing key leaves maximised false.
  if (const auto max = doc.find("maximised"); max != doc.end()) {
    if (!max->is_boolean()) return Fail("window size: maximised must be true or false");
    size.maximised = max->get<bool>();
  }
  return size;
}

std::string WindowSizeJson(const WindowSize& size) {
  nlohmann::ordered_json doc;
  doc["width"] = size.width;
  doc["height"] = size.height;
  doc["maximised"] = size.maximised;
  // Keys stay in insertion order with two-space indent and a final newline.
  return doc.dump(2) + "\n";
}

WindowSize LoadWindowSize(const std::filesystem::path& file, WorkArea area) {
  WindowSize size = kDefaultWindowSize;
  if (auto text = ReadFile(file)) {
    if (auto parsed = ParseWindowSize(*text)) size = *parsed;
  }
  return ClampToWorkArea(size, area);
}

Status SaveWindowSize(const std::filesystem::path& file, const WindowSize& size) {
  std::error_code ec;
  std::filesystem::create_directories(file.parent_path(), ec);
  if (ec) return Failf("save window size: create {}: {}", file.parent_path().string(), ec.message());
  AtomicWriteOptions opts;
  // Readable and writable by the owner only.
  opts.perms = std::filesystem::perms(0600);
  if (auto st = WriteFileAtomic(file, WindowSizeJson(size), opts); !st) {
    return FailWrap("save window size", st.error());
  }
  return Ok();
}

}  // namespace brisklet
