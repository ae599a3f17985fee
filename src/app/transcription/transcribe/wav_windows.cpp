/*
 * Reads where the samples of a 16 kHz mono 16-bit PCM WAV lie, plans recognition windows over them
 * by measuring the level of 10 ms frames only in a short span around each nominal end, and copies
 * one window's samples into a new WAV of the same format. ReadWavLayout yields the offset and byte
 * count that PlanWindows and WriteWavWindow then use for direct seeks; each of those two opens the
 * file itself, so they share no stream. Milliseconds become byte offsets at 32 bytes per ms, so
 * every boundary falls on a whole 2-byte sample.
 */
#include "app/transcription/transcribe/wav_windows.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <system_error>

#include "base/fs.h"

namespace brisklet::transcription {

namespace fs = std::filesystem;

namespace {

constexpr int64_t kFrameMs = 10;
constexpr uint64_t kBytesPerMs = 32;  // 16 000 samples of 2 bytes per second
// 10 ms is 320 bytes, or 160 samples; kSamplesPerFrame is that count as the divisor for a frame's
// mean.
constexpr uint64_t kFrameBytes = kFrameMs * kBytesPerMs;
constexpr double kSamplesPerFrame = kFrameMs * 16.0;
// Copy block of 1 MiB, so memory use does not grow with the window's length.
constexpr int64_t kReadBlockBytes = 1 << 20;

// Little-endian bytes, lowest first; the top byte is widened to uint32_t before the shift by 24 so
// the result stays unsigned.
uint32_t le32(const unsigned char* b) {
  return b[0] | (b[1] << 8) | (b[2] << 16) | (static_cast<uint32_t>(b[3]) << 24);
}
// Unsigned here; sample readers cast the result to int16_t to get the signed value.
uint16_t le16(const unsigned char* b) { return static_cast<uint16_t>(b[0] | (b[1] << 8)); }

// Appends the lowest byte first, as RIFF requires.
void put32(std::string& s, uint32_t v) {
  for (int i = 0; i < 4; ++i) s += static_cast<char>((v >> (8 * i)) & 0xff);
}
void put16(std::string& s, uint16_t v) {
  s += static_cast<char>(v & 0xff);
  s += static_cast<char>(v >> 8);
}

// A 44-byte header: the RIFF size is 36 plus the data bytes (the header bytes after "RIFF" and its
// size field), then a 16-byte fmt chunk declaring PCM, one channel, 16000 Hz, 32000 bytes a
// second, 2-byte blocks and 16 bits.
std::string wavHeader(uint32_t dataBytes) {
  std::string h = "RIFF";
  put32(h, 36 + dataBytes);
  h += "WAVEfmt ";
  put32(h, 16);
  put16(h, 1);  // PCM
  put16(h, 1);  // mono
  put32(h, 16000);
  put32(h, 16000 * 2);
  put16(h, 2);
  put16(h, 16);
  h += "data";
  put32(h, dataBytes);
  return h;
}

// Mean square of each 10 ms frame of [startMs, endMs).
Result<std::vector<double>> frameLevels(std::ifstream& in, const fs::path& wav, const WavLayout& layout,
                                        int64_t startMs, int64_t endMs) {
  // With the default 2000 ms span this is 64 000 bytes, or 200 frames.
  std::vector<char> buf(static_cast<size_t>(endMs - startMs) * kBytesPerMs);
  // One stream is reused for every span of a plan; clearing an earlier eof or fail flag lets seekg
  // work again.
  in.clear();
  in.seekg(static_cast<std::streamoff>(layout.dataOffset + static_cast<uint64_t>(startMs) * kBytesPerMs));
  // A short read counts as a failure, so the whole plan fails rather than measuring fewer frames.
  if (!in.read(buf.data(), static_cast<std::streamsize>(buf.size()))) {
    return Fail(PathErrorText("read", wav, EIO));
  }
  std::vector<double> levels;
  // Only whole frames are measured; a trailing partial frame is dropped.
  for (size_t f = 0; f + kFrameBytes <= buf.size(); f += kFrameBytes) {
    double sum = 0;
    for (size_t i = f; i < f + kFrameBytes; i += 2) {
      auto s = static_cast<int16_t>(le16(reinterpret_cast<const unsigned char*>(buf.data() + i)));
      sum += static_cast<double>(s) * s;
    }
    levels.push_back(sum / kSamplesPerFrame);
  }
  return levels;
}

}  // namespace

// Walks the chunks after the 12-byte RIFF header until the data chunk; a file with no data chunk
// ends in a failed read and gives nothing.
std::optional<WavLayout> ReadWavLayout(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::error_code ec;
  const uint64_t fileSize = fs::file_size(path, ec);
  if (ec) return std::nullopt;
  unsigned char head[12];
  if (!in.read(reinterpret_cast<char*>(head), 12)) return std::nullopt;
  if (std::memcmp(head, "RIFF", 4) != 0 || std::memcmp(head + 8, "WAVE", 4) != 0) return std::nullopt;
  bool pcm16kMono = false;
  for (;;) {
    unsigned char chunk[8];
    if (!in.read(reinterpret_cast<char*>(chunk), 8)) return std::nullopt;
    const uint32_t size = le32(chunk + 4);
    if (std::memcmp(chunk, "fmt ", 4) == 0) {
      unsigned char f[16];
      if (size < 16 || !in.read(reinterpret_cast<char*>(f), 16)) return std::nullopt;
      // Checks format tag 1 (PCM), one channel, 16000 Hz and 16 bits per sample; the byte-rate and
      // block-align fields are not checked.
      pcm16kMono = le16(f) == 1 && le16(f + 2) == 1 && le32(f + 4) == 16000 && le16(f + 14) == 16;
      // Skips any extra fmt bytes plus the pad byte that follows a chunk of odd size.
      if (!in.seekg(size - 16 + (size & 1), std::ios::cur)) return std::nullopt;
    } else if (std::memcmp(chunk, "data", 4) == 0) {
      // A data chunk met before a suitable fmt chunk rejects the file, so it is recognised whole.
      if (!pcm16kMono) return std::nullopt;
      const uint64_t offset = static_cast<uint64_t>(in.tellg());
      // The declared size is bounded by what the file holds: a declared 1 000 000 bytes with only
      // 600 000 after the offset gives 600 000.
      const uint64_t bytes = std::min<uint64_t>(size, fileSize > offset ? fileSize - offset : 0);
      // Rounded down to even so no half sample is counted.
      return WavLayout{offset, bytes & ~uint64_t{1}};
    } else if (!in.seekg(size + (size & 1), std::ios::cur)) {
      return std::nullopt;
    }
  }
}

size_t QuietestFrame(FrameLevels levels) {
  const double quietest = *std::min_element(levels.begin(), levels.end());
  // Frames this close to the quietest count as the same pause (room noise, dither).
  const double limit = quietest * 2 + 1;
  size_t bestStart = 0, bestLen = 0;
  for (size_t i = 0; i < levels.size();) {
    // Runs are maximal stretches at or under the limit; the strict > keeps the earliest of equally
    // long runs.
    if (levels[i] > limit) {
      ++i;
      continue;
    }
    size_t j = i;
    while (j < levels.size() && levels[j] <= limit) ++j;
    if (j - i > bestLen) bestStart = i, bestLen = j - i;
    i = j;
  }
  // A run starting at frame 80 with 30 frames gives frame 95.
  return bestStart + bestLen / 2;
}

Result<std::vector<AudioWindow>> PlanWindows(const fs::path& wav, const WavLayout& layout,
                                             const WindowPlanOptions& options) {
  // The length rounded down to whole 10 ms frames.
  const int64_t total = layout.DurationMs() / kFrameMs * kFrameMs;
  std::vector<AudioWindow> windows;
  std::ifstream in(wav, std::ios::binary);
  if (!in) return Fail(PathErrorText("open", wav, errno));
  int64_t start = 0;
  // With the defaults, 1 500 000 ms is cut near 600 000; the remaining 900 000 is not over 900
  // 000, so the last window runs about 15 minutes.
  while (total - start > options.windowMs + options.windowMs / 2) {
    const int64_t nominal = start + options.windowMs;
    // With the defaults, from is 599 000 and the span ends at 601 000, aligned down to a frame.
    const int64_t from = (nominal - options.searchMs / 2) / kFrameMs * kFrameMs;
    auto levels = frameLevels(in, wav, layout, from, from + options.searchMs);
    if (!levels) return std::unexpected(levels.error());
    // A search span under 10 ms yields no frames; cutting stops and the rest becomes one window.
    if (levels->empty()) break;
    const int64_t cut = from + static_cast<int64_t>(QuietestFrame(*levels)) * kFrameMs;
    windows.push_back({start, cut});
    start = cut;
  }
  // The last window ends at the unrounded duration, so trailing milliseconds under a frame are
  // kept.
  windows.push_back({start, layout.DurationMs()});
  return windows;
}

Status WriteWavWindow(const fs::path& wav, const WavLayout& layout, const AudioWindow& window, const fs::path& out) {
  std::ifstream in(wav, std::ios::binary);
  if (!in) return Fail(PathErrorText("open", wav, errno));
  const uint64_t from = static_cast<uint64_t>(window.StartMs) * kBytesPerMs;
  // The end is bounded by the data; a start beyond it leaves zero bytes and only a header is
  // written.
  const uint64_t to = std::min<uint64_t>(static_cast<uint64_t>(window.EndMs) * kBytesPerMs, layout.dataBytes);
  const uint64_t bytes = to > from ? to - from : 0;
  std::ofstream o(out, std::ios::binary | std::ios::trunc);
  if (!o) return Fail(PathErrorText("open", out, errno));
  const std::string header = wavHeader(static_cast<uint32_t>(bytes));
  o.write(header.data(), static_cast<std::streamsize>(header.size()));
  in.seekg(static_cast<std::streamoff>(layout.dataOffset + from));
  std::vector<char> buf(kReadBlockBytes);
  for (uint64_t left = bytes; left > 0;) {
    const auto n = static_cast<std::streamsize>(std::min<uint64_t>(left, buf.size()));
    if (!in.read(buf.data(), n)) return Fail(PathErrorText("read", wav, EIO));
    o.write(buf.data(), n);
    left -= static_cast<uint64_t>(n);
  }
  // Write errors only show on the stream state, so it is checked after close has flushed it.
  o.close();
  if (!o) return Fail(PathErrorText("write", out, EIO));
  return Ok();
}

}  // namespace brisklet::transcription
