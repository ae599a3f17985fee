#pragma once
// Identifiers from the cryptographically secure random source.
#include <cstddef>
#include <string>

namespace brisklet::entity {

// Lower-case hexadecimal text of n random bytes (2n digits).
std::string RandomHex(std::size_t n);
// A random version-4 UUID in its 36-character text form.
std::string NewUUIDv4();

}  // namespace brisklet::entity
