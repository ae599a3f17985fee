#pragma once
// Typed members of JSON objects, for the decoders of what the interface and the services send.
// A member that is absent or null reads as its type's empty value (text "", number 0, false); a
// member of another type is an error. Each decoder words its errors its own way, so the text is
// a format in which {key} stands for the member's name and {want} for what it must hold:
// "{key}: expected {want}" gives "startMs: expected an integer".
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "base/error.h"

namespace brisklet::jsonfield {

using Json = nlohmann::json;

// How a key finds its member: by exact name, or by exact name first and then by the first name
// equal to it without regard to ASCII letter case.
enum class Names { Exact, AnyCase };

// The member named key; nullptr when obj is not an object, has no such member, or it is null.
// A null exact match counts as absent (no other letter case is tried).
const Json* Find(const Json& obj, std::string_view key, Names names = Names::Exact);

// The value as one type; nullopt when it holds another.
std::optional<std::string> AsString(const Json& v);
std::optional<bool> AsBool(const Json& v);
std::optional<double> AsNumber(const Json& v);
// An integer literal only ("3", not "3.0").
std::optional<int64_t> AsInteger(const Json& v);
// An integer literal, or a number without a fraction ("3.0").
std::optional<int64_t> AsWholeNumber(const Json& v);
// An integer literal, or a finite number below 9e18 in size rounded half away from zero ("2.5" is
// 3): what the interface sends for milliseconds.
std::optional<int64_t> AsRoundedInteger(const Json& v);

// format with {key} and {want} filled in; the rest of it is kept as written.
std::string TypeErrorText(std::string_view format, std::string_view key, std::string_view want);

// Reads the members of one object. The first type error is kept (later reads go on, returning
// what they find) and Done reports it. errorFormat is not copied: pass a literal.
class Reader {
 public:
  Reader(const Json& obj, std::string_view errorFormat, Names names = Names::Exact)
      : obj_(obj), format_(errorFormat), names_(names) {}

  std::string String(std::string_view key);
  bool Bool(std::string_view key);
  double Number(std::string_view key);
  int64_t Integer(std::string_view key);
  int64_t WholeNumber(std::string_view key);
  int64_t RoundedInteger(std::string_view key, std::string_view want = "an integer");
  // The member when it is a list; nullptr when absent, null or (an error) of another type.
  const Json* List(std::string_view key);

  // The member itself, for reads this class has no method for.
  const Json* Member(std::string_view key) const { return Find(obj_, key, names_); }
  // Records "key must hold want" unless an earlier error is kept.
  void Mismatch(std::string_view key, std::string_view want);

  // Ok, or the first type error.
  Status Done() const;

 private:
  template <typename T, typename Convert>
  T read(std::string_view key, std::string_view want, Convert convert);

  const Json& obj_;
  std::string_view format_;
  Names names_;
  std::string error_;
};

}  // namespace brisklet::jsonfield
