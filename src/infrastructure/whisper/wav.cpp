/*
 * Computes a WAV file's duration from its header alone. It checks the RIFF/WAVE tags, walks the
 * chunks, takes the channel count, sample rate and bit depth from "fmt ", and divides the "data"
 * chunk size by the bytes per second. Any short read, failed seek, data chunk before format, or
 * zero field gives 0.
 */
#include <cstdint>
#include <cstring>
#include <fstream>

#include "infrastructure/whisper/transcriber.h"

namespace brisklet::whisper {

namespace {
uint32_t le32(const unsigned char* b) {
  // b[3] is widened before shifting, so a high bit does not shift into the sign bit of an int.
  return b[0] | (b[1] << 8) | (b[2] << 16) | (static_cast<uint32_t>(b[3]) << 24);
}
uint16_t le16(const unsigned char* b) { return static_cast<uint16_t>(b[0] | (b[1] << 8)); }
}  // namespace

int64_t wavDurationMs(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return 0;
  unsigned char head[12];
  if (!in.read(reinterpret_cast<char*>(head), 12)) return 0;
  if (std::memcmp(head, "RIFF", 4) != 0 || std::memcmp(head + 8, "WAVE", 4) != 0) return 0;

  uint64_t channels = 0, rate = 0, bits = 0;
  for (;;) {
    unsigned char chunk[8];
    if (!in.read(reinterpret_cast<char*>(chunk), 8)) return 0;
    uint32_t size = le32(chunk + 4);
    if (std::memcmp(chunk, "fmt ", 4) == 0) {
      unsigned char fmt[16];
      if (!in.read(reinterpret_cast<char*>(fmt), 16)) return 0;
      channels = le16(fmt + 2);
      rate = le32(fmt + 4);
      bits = le16(fmt + 14);
      // Bytes of a format chunk beyond the 16 read here are skipped.
      if (size > 16 && !in.seekg(size - 16, std::ios::cur)) return 0;
    } else if (std::memcmp(chunk, "data", 4) == 0) {
      if (channels == 0 || rate == 0 || bits == 0) return 0;
      uint64_t bytesPerSecond = rate * channels * bits / 8;
      if (bytesPerSecond == 0) return 0;
      // For example, 16 kHz mono 16-bit is 32000 bytes per second, so a 320000-byte data chunk
      // gives 10000 ms.
      return static_cast<int64_t>(uint64_t{size} * 1000 / bytesPerSecond);
    } else if (!in.seekg(size, std::ios::cur)) {
      return 0;
    }
  }
}

}  // namespace brisklet::whisper
