/*
 * Reads the first 48 bytes of a model file, checks the little-endian magic number and decodes
 * eleven 32-bit hyper-parameters. It then rejects values outside wide bounds, so files that are
 * truncated or not models fail before they are used.
 */
#include "infrastructure/speechmodel/ggml_header.h"

#include <cerrno>
#include <cstring>
#include <fstream>

#include <fmt/format.h>

#include "base/fs.h"

namespace brisklet::speechmodel {

namespace {

int32_t littleEndian32(const unsigned char* p) {
  // Bytes are assembled explicitly, lowest first, so the result does not depend on the machine's
  // byte order.
  return static_cast<int32_t>(uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24);
}

bool inRange(int32_t v, int32_t lo, int32_t hi) { return v >= lo && v <= hi; }

}  // namespace

Result<GgmlHeader> ReadGgmlHeader(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return Fail(PathErrorText("open", path, errno));
  unsigned char buf[48];
  in.read(reinterpret_cast<char*>(buf), sizeof buf);
  // 48 bytes is the 4-byte magic plus eleven 4-byte fields. A shorter file fails here, before any
  // field is read.
  if (in.gcount() != static_cast<std::streamsize>(sizeof buf)) {
    return Failf("not a ggml speech model: {} is too short ({} bytes)", path.string(), in.gcount());
  }
  if (static_cast<uint32_t>(littleEndian32(buf)) != kGgmlMagic) {
    return Failf("not a ggml speech model: {} has no ggml header", path.string());
  }
  GgmlHeader h;
  int32_t* fields[] = {&h.nVocab,     &h.nAudioCtx, &h.nAudioState, &h.nAudioHead, &h.nAudioLayer, &h.nTextCtx,
                       &h.nTextState, &h.nTextHead, &h.nTextLayer,  &h.nMels,      &h.ftype};
  // Field i sits at byte 4 + 4·i: nVocab at bytes 4–7 and ftype at bytes 44–47, in the order of
  // this array.
  for (size_t i = 0; i < std::size(fields); ++i) *fields[i] = littleEndian32(buf + 4 + 4 * i);

  // Whisper vocabularies hold 51864 tokens (English) or a few more (multilingual); the rest are
  // bounds no real model comes near, so a random or truncated file fails here.
  const bool plausible =
      inRange(h.nVocab, 51864, 52000) && inRange(h.nAudioCtx, 1, 1 << 16) && inRange(h.nAudioState, 1, 1 << 16) &&
      inRange(h.nAudioHead, 1, 1024) && inRange(h.nAudioLayer, 1, 1024) && inRange(h.nTextCtx, 1, 1 << 16) &&
      inRange(h.nTextState, 1, 1 << 16) && inRange(h.nTextHead, 1, 1024) && inRange(h.nTextLayer, 1, 1024) &&
      inRange(h.nMels, 1, 1024) && inRange(h.ftype % 1000, 0, 64) && h.ftype >= 0;
  // The ftype check uses its remainder modulo 1000. For example, 2001 passes because 2001 % 1000
  // is 1, while 65 and any negative value fail.
  if (!plausible) return Failf("not a ggml speech model: {} has implausible model sizes", path.string());
  return h;
}

}  // namespace brisklet::speechmodel
