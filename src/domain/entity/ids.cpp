/*
 * Makes random identifiers from OpenSSL's RAND_bytes, turning the bytes into lower-case hex either
 * as a plain string or as a hyphenated version-4 UUID.
 */
#include "domain/entity/ids.h"

#include <array>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include <openssl/rand.h>

namespace brisklet::entity {

namespace {
void fillRandom(unsigned char* buf, std::size_t n) {
  // RAND_bytes only fails when the system's entropy source is unusable; nothing sensible is left then.
  if (RAND_bytes(buf, static_cast<int>(n)) != 1) std::abort();
}
std::string hex(const unsigned char* buf, std::size_t n) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string out;
  out.reserve(2 * n);
  for (std::size_t i = 0; i < n; ++i) {
    // High nibble first, so byte 0xa7 becomes "a7".
    out += kDigits[buf[i] >> 4];
    out += kDigits[buf[i] & 15];
  }
  return out;
}
}  // namespace

std::string RandomHex(std::size_t n) {
  std::vector<unsigned char> buf(n);
  fillRandom(buf.data(), n);
  return hex(buf.data(), n);
}

std::string NewUUIDv4() {
  std::array<unsigned char, 16> b{};
  fillRandom(b.data(), b.size());
  // Forces the version nibble to 4 in byte 6 and the top two bits of byte 8 to 10, which marks the
  // UUID variant.
  b[6] = static_cast<unsigned char>((b[6] & 0x0f) | 0x40);
  b[8] = static_cast<unsigned char>((b[8] & 0x3f) | 0x80);
  std::string h = hex(b.data(), b.size());
  // Groups the 32 digits as 8-4-4-4-12, giving 36 characters with the hyphens.
  return h.substr(0, 8) + "-" + h.substr(8, 4) + "-" + h.substr(12, 4) + "-" + h.substr(16, 4) + "-" + h.substr(20);
}

}  // namespace brisklet::entity
