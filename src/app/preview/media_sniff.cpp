#include "app/preview/media_sniff.h"

#include <algorithm>
#include <array>
#include <cctype>

namespace brisklet::app {

namespace {

unsigned char at(std::string_view s, size_t i) { return i < s.size() ? static_cast<unsigned char>(s[i]) : 0; }

bool has(std::string_view s, size_t offset, std::string_view magic) {
  return s.size() >= offset + magic.size() && s.substr(offset, magic.size()) == magic;
}

// ISO base media (MP4, MOV, M4A, 3GP): the first box is "ftyp", or in older QuickTime files one
// of the top-level boxes they may start with.
bool isoBox(std::string_view s) {
  static constexpr std::array<std::string_view, 7> kBoxes = {"ftyp", "moov", "mdat", "wide", "free", "skip", "pnot"};
  return std::any_of(kBoxes.begin(), kBoxes.end(), [&](std::string_view b) { return has(s, 4, b); });
}

std::string_view withoutBOM(std::string_view s) { return has(s, 0, "\xEF\xBB\xBF") ? s.substr(3) : s; }

// "1", a line break, then "00:00:01,000 --> …": the start of a SubRip file.
bool subRip(std::string_view s) {
  s = withoutBOM(s);
  size_t i = 0;
  while (i < s.size() && std::isdigit(static_cast<unsigned char>(s[i]))) ++i;
  if (i == 0) return false;
  while (i < s.size() && (s[i] == '\r' || s[i] == ' ')) ++i;
  if (i >= s.size() || s[i] != '\n') return false;
  const size_t lineEnd = s.find('\n', i + 1);
  const std::string_view timing = s.substr(i + 1, lineEnd == std::string_view::npos ? s.npos : lineEnd - i - 1);
  return timing.size() >= 12 && std::isdigit(at(timing, 0)) && timing.find("-->") != std::string_view::npos;
}

}  // namespace

std::string_view SniffMediaFormat(std::string_view s) {
  if (isoBox(s)) return "isobmff";
  if (has(s, 0, "\x1A\x45\xDF\xA3")) return "matroska";
  if (has(s, 0, "RIFF") || has(s, 0, "RF64")) {
    if (has(s, 8, "AVI ")) return "avi";
    if (has(s, 8, "WAVE")) return "wave";
    if (has(s, 8, "WEBP")) return "webp";
    return "";
  }
  if (at(s, 0) == 0x47 && s.size() > 188 && at(s, 188) == 0x47) return "mpegts";
  if (has(s, 0, "OggS")) return "ogg";
  if (has(s, 0, "fLaC")) return "flac";
  if (has(s, 0, "\x89PNG\r\n\x1A\n")) return "png";
  if (has(s, 0, "\xFF\xD8\xFF")) return "jpeg";
  if (has(s, 0, "GIF87a") || has(s, 0, "GIF89a")) return "gif";
  // MP3 with a tag, or a bare MPEG audio / ADTS frame (sync word: eleven or twelve set bits).
  if (has(s, 0, "ID3") || (at(s, 0) == 0xFF && (at(s, 1) & 0xE0) == 0xE0)) return "mpeg-audio";
  if (has(withoutBOM(s), 0, "WEBVTT")) return "webvtt";
  if (subRip(s)) return "subrip";
  return "";
}

bool IsVideoContent(std::string_view head) {
  const std::string_view f = SniffMediaFormat(head);
  return f == "isobmff" || f == "matroska" || f == "avi" || f == "mpegts" || f == "ogg";
}

bool ContentFitsExtension(std::string_view extension, std::string_view head) {
  // A media file renamed within its kind (a Matroska file called .mp4) still plays, so the kind
  // decides, not the exact container.
  static constexpr std::string_view kVideo[] = {".mp4", ".m4v", ".mov", ".webm", ".mkv", ".avi", ".ogv", ".ts"};
  static constexpr std::string_view kAudio[] = {".mp3", ".wav", ".aac", ".flac", ".m4a", ".ogg"};
  static constexpr std::string_view kImage[] = {".png", ".jpg", ".jpeg", ".webp", ".gif"};
  auto in = [&](const auto& list) { return std::find(std::begin(list), std::end(list), extension) != std::end(list); };
  const std::string_view f = SniffMediaFormat(head);
  if (in(kVideo)) return IsVideoContent(head);
  if (in(kAudio)) {
    return f == "isobmff" || f == "matroska" || f == "mpeg-audio" || f == "wave" || f == "flac" || f == "ogg";
  }
  if (in(kImage)) return f == "png" || f == "jpeg" || f == "webp" || f == "gif";
  if (extension == ".vtt") return f == "webvtt";
  if (extension == ".srt") return f == "subrip";
  return false;
}

}  // namespace brisklet::app
