/*
 * Looks up object members by name and converts each to one C++ type; every converter returns
 * nullopt on a type mismatch instead of throwing. Reader ties them together: read finds the
 * member, returns the type's empty value when it is absent or null, converts it, and on a mismatch
 * keeps the first error text, built from the caller's format by TypeErrorText. Done then returns
 * that error.
 */
#include "base/json_fields.h"

#include <cmath>

#include "text/text.h"

namespace brisklet::jsonfield {

const Json* Find(const Json& obj, std::string_view key, Names names) {
  if (!obj.is_object()) return nullptr;
  if (auto it = obj.find(key); it != obj.end()) return it->is_null() ? nullptr : &*it;
  if (names == Names::AnyCase) {
    for (auto it = obj.begin(); it != obj.end(); ++it) {
      // Object keys iterate in sorted byte order, so for key "key" with both "KEY" and "Key"
      // present, "KEY" is matched.
      if (text::EqualFoldAscii(it.key(), key)) return it->is_null() ? nullptr : &*it;
    }
  }
  return nullptr;
}

std::optional<std::string> AsString(const Json& v) {
  if (!v.is_string()) return std::nullopt;
  return v.get<std::string>();
}

std::optional<bool> AsBool(const Json& v) {
  if (!v.is_boolean()) return std::nullopt;
  return v.get<bool>();
}

std::optional<double> AsNumber(const Json& v) {
  if (!v.is_number()) return std::nullopt;
  // get<double> also accepts integer literals, so 3 reads as 3.0.
  return v.get<double>();
}

std::optional<int64_t> AsInteger(const Json& v) {
  if (!v.is_number_integer()) return std::nullopt;
  return v.get<int64_t>();
}

std::optional<int64_t> AsWholeNumber(const Json& v) {
  if (v.is_number_integer()) return v.get<int64_t>();
  if (v.is_number_float()) {
    const double d = v.get<double>();
    // The value must survive a round trip through int64: 3.0 gives 3, while 3.5 becomes 3, which
    // differs from 3.5, so it is rejected.
    if (d == static_cast<double>(static_cast<int64_t>(d))) return static_cast<int64_t>(d);
  }
  return std::nullopt;
}

std::optional<int64_t> AsRoundedInteger(const Json& v) {
  if (v.is_number_integer()) return v.get<int64_t>();
  if (v.is_number_float()) {
    const double d = v.get<double>();
    // llround rounds halves away from zero (-2.5 gives -3); the 9e18 bound keeps the result within
    // int64, whose maximum is about 9.22e18.
    if (std::isfinite(d) && std::fabs(d) < 9e18) return static_cast<int64_t>(std::llround(d));
  }
  return std::nullopt;
}

std::string TypeErrorText(std::string_view format, std::string_view key, std::string_view want) {
  constexpr std::string_view kKey = "{key}", kWant = "{want}";
  std::string out;
  while (!format.empty()) {
    // Placeholders are filled from left to right and other characters are copied one at a time:
    // "{key}: expected {want}" with startMs and "an integer" gives "startMs: expected an integer".
    if (format.starts_with(kKey)) {
      out += key;
      format.remove_prefix(kKey.size());
    } else if (format.starts_with(kWant)) {
      out += want;
      format.remove_prefix(kWant.size());
    } else {
      out += format.front();
      format.remove_prefix(1);
    }
  }
  return out;
}

template <typename T, typename Convert>
T Reader::read(std::string_view key, std::string_view want, Convert convert) {
  const Json* v = Member(key);
  // An absent or null member yields T{} and records no error.
  if (v == nullptr) return T{};
  if (auto value = convert(*v)) return *std::move(value);
  Mismatch(key, want);
  return T{};
}

std::string Reader::String(std::string_view key) { return read<std::string>(key, "a string", AsString); }
bool Reader::Bool(std::string_view key) { return read<bool>(key, "a boolean", AsBool); }
double Reader::Number(std::string_view key) { return read<double>(key, "a number", AsNumber); }
int64_t Reader::Integer(std::string_view key) { return read<int64_t>(key, "an integer", AsInteger); }
int64_t Reader::WholeNumber(std::string_view key) { return read<int64_t>(key, "an integer", AsWholeNumber); }
int64_t Reader::RoundedInteger(std::string_view key, std::string_view want) {
  return read<int64_t>(key, want, AsRoundedInteger);
}

const Json* Reader::List(std::string_view key) {
  const Json* v = Member(key);
  if (v == nullptr || v->is_array()) return v;
  Mismatch(key, "a list");
  return nullptr;
}

void Reader::Mismatch(std::string_view key, std::string_view want) {
  if (error_.empty()) error_ = TypeErrorText(format_, key, want);
}

Status Reader::Done() const {
  if (error_.empty()) return Ok();
  return Fail(error_);
}

}  // namespace brisklet::jsonfield
