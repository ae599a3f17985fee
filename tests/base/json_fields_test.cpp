/*
 * Tests the JSON field helpers. Find looks a member up by exact name or by any letter case, and
 * the As* converters each accept only values of their own type. Reader reads typed members with
 * empty defaults, keeps the first type error, and reports it from Done in the caller's format.
 * Most checks are tables run in loops, with SCOPED_TRACE naming the failing key or value.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "base/json_fields.h"

namespace brisklet::jsonfield {
namespace {

TEST(JsonFieldFind, ExactNameFirstThenAnyLetterCase) {
  // Members that differ only in case, a null member and a nested object cover each branch of the
  // lookup.
  const Json obj = Json::parse(R"({"startMs": 1, "STARTMS": 2, "EndMs": 3, "gone": null, "GONE": 4, "x": {}})");
  struct Case {
    std::string key;
    Names names;
    std::optional<Json> want;  // nullopt: no member
  };
  // For "startms" there is no exact member, so the case-insensitive candidates are "STARTMS" and
  // "startMs"; "STARTMS" sorts first because capitals have lower byte values, giving 2. "end_ms"
  // misses "EndMs" because only letter case is ignored.
  const std::vector<Case> cases = {
      {"startMs", Names::Exact, Json(1)},
      {"STARTMS", Names::AnyCase, Json(2)},
      {"endMs", Names::Exact, std::nullopt},
      {"endMs", Names::AnyCase, Json(3)},
      {"ENDMS", Names::AnyCase, Json(3)},
      {"end_ms", Names::AnyCase, std::nullopt},
      {"gone", Names::AnyCase, std::nullopt},  // a null exact match is absent; "GONE" is not tried
      // Otherwise the first match in name order wins: upper case sorts first.
      {"Gone", Names::AnyCase, Json(4)},
      {"startms", Names::AnyCase, Json(2)},
      {"missing", Names::AnyCase, std::nullopt},
      {"x", Names::Exact, Json::object()},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.key);
    const Json* got = Find(obj, c.key, c.names);
    if (!c.want) {
      EXPECT_EQ(got, nullptr);
    } else {
      ASSERT_NE(got, nullptr);
      EXPECT_EQ(*got, *c.want);
    }
  }
  // A value that is not an object gives nullptr rather than a failure, even when it is a string
  // equal to the key.
  for (const Json& notObject : {Json(nullptr), Json(3), Json("startMs"), Json::array({"startMs"})}) {
    EXPECT_EQ(Find(notObject, "startMs", Names::AnyCase), nullptr) << notObject;
  }
}

TEST(JsonFieldConvert, EachTypeAcceptsItsOwnValuesOnly) {
  using I = std::optional<int64_t>;
  struct Case {
    Json v;
    std::optional<std::string> str;
    std::optional<bool> boolean;
    std::optional<double> number;
    I integer, whole, rounded;
  };
  // AsInteger takes only JSON integers, so 7.0 is refused, while AsWholeNumber also takes a float
  // with no fraction. AsRoundedInteger rounds halves away from zero: 2.5 gives 3, -2.5 gives -3
  // and 2.4999 gives 2. Strings such as "7" are not numbers, and null, arrays and objects are
  // refused everywhere.
  const std::vector<Case> cases = {
      {Json(7), {}, {}, 7.0, 7, 7, 7},          {Json(-7), {}, {}, -7.0, -7, -7, -7},
      {Json(7.0), {}, {}, 7.0, {}, 7, 7},       {Json(2.5), {}, {}, 2.5, {}, {}, 3},
      {Json(-2.5), {}, {}, -2.5, {}, {}, -3},   {Json(2.4999), {}, {}, 2.4999, {}, {}, 2},
      {Json("7"), "7", {}, {}, {}, {}, {}},     {Json(""), "", {}, {}, {}, {}, {}},
      {Json(true), {}, true, {}, {}, {}, {}},   {Json(false), {}, false, {}, {}, {}, {}},
      {Json(nullptr), {}, {}, {}, {}, {}, {}},  {Json::array(), {}, {}, {}, {}, {}, {}},
      {Json::object(), {}, {}, {}, {}, {}, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.v.dump());
    EXPECT_EQ(AsString(c.v), c.str);
    EXPECT_EQ(AsBool(c.v), c.boolean);
    EXPECT_EQ(AsNumber(c.v), c.number);
    EXPECT_EQ(AsInteger(c.v), c.integer);
    EXPECT_EQ(AsWholeNumber(c.v), c.whole);
    EXPECT_EQ(AsRoundedInteger(c.v), c.rounded);
  }
  // Rounding refuses what does not fit in 64 bits.
  EXPECT_EQ(AsRoundedInteger(Json(8.9e18)), int64_t{8900000000000000000});
  EXPECT_EQ(AsRoundedInteger(Json(-9e18)), std::nullopt);
  // 1e19 is beyond the int64 range, and infinity and NaN have no integer value at all.
  EXPECT_EQ(AsRoundedInteger(Json(1e19)), std::nullopt);
  EXPECT_EQ(AsRoundedInteger(Json(std::numeric_limits<double>::infinity())), std::nullopt);
  EXPECT_EQ(AsRoundedInteger(Json(std::numeric_limits<double>::quiet_NaN())), std::nullopt);
}

TEST(JsonFieldReader, AbsentAndNullReadEmptyAndTheFirstTypeErrorIsKept) {
  const Json obj = Json::parse(R"({"name": "clip", "count": 3, "on": true, "ratio": 0.5, "nothing": null,
                                   "badName": 1, "badCount": "3", "items": [1, 2], "notItems": {}})");
  // The format's {key} and {want} are filled in only when a type error is recorded.
  Reader r(obj, "request: {key} must be {want}");
  EXPECT_EQ(r.String("name"), "clip");
  EXPECT_EQ(r.WholeNumber("count"), 3);
  EXPECT_TRUE(r.Bool("on"));
  EXPECT_EQ(r.Number("ratio"), 0.5);
  EXPECT_EQ(r.String("nothing"), "");
  EXPECT_EQ(r.Integer("missing"), 0);
  EXPECT_FALSE(r.Bool("nothing"));
  ASSERT_NE(r.List("items"), nullptr);
  EXPECT_EQ(r.List("items")->size(), 2u);
  EXPECT_EQ(r.List("missing"), nullptr);
  EXPECT_TRUE(r.Done());

  // A wrong type also returns the empty value but records an error; of the three mismatches that
  // follow, only the first, badName, is kept.
  EXPECT_EQ(r.String("badName"), "");
  EXPECT_EQ(r.WholeNumber("badCount"), 0);
  EXPECT_EQ(r.List("notItems"), nullptr);
  EXPECT_EQ(r.String("name"), "clip");  // reads go on after an error
  auto st = r.Done();
  ASSERT_FALSE(st);
  EXPECT_EQ(st.error().Text(), "request: badName must be a string");
}

TEST(JsonFieldReader, ErrorTextsFollowTheFormat) {
  const Json obj = Json::parse(R"({"s": 1, "b": 1, "n": "1", "i": 1.5, "w": 1.5, "r": "1", "l": 1})");
  struct Case {
    std::string format;
    // A plain function pointer works because none of the lambdas capture anything.
    void (*read)(Reader&);
    std::string text;
  };
  // The fixed word per reader is "a string", "a boolean", "a number", "an integer" (for both
  // Integer and WholeNumber) or "a list". RoundedInteger takes its word from the caller, and
  // Mismatch records an error directly. Every occurrence of a placeholder is replaced, as the last
  // case shows.
  const std::vector<Case> cases = {
      {"{key}: expected {want}", [](Reader& r) { r.String("s"); }, "s: expected a string"},
      {"{key} must be {want}", [](Reader& r) { r.Bool("b"); }, "b must be a boolean"},
      {"member {key} must be {want}", [](Reader& r) { r.Number("n"); }, "member n must be a number"},
      {"member {key} must be {want}", [](Reader& r) { r.Integer("i"); }, "member i must be an integer"},
      {"in: {key} must be {want}", [](Reader& r) { r.WholeNumber("w"); }, "in: w must be an integer"},
      {"{key} must be {want}", [](Reader& r) { r.RoundedInteger("r", "a number of milliseconds"); },
       "r must be a number of milliseconds"},
      {"{key}: expected {want}", [](Reader& r) { r.List("l"); }, "l: expected a list"},
      {"{want} for {key}, {key}!", [](Reader& r) { r.Mismatch("k", "an object"); }, "an object for k, k!"},
  };
  for (const auto& c : cases) {
    Reader r(obj, c.format);
    c.read(r);
    auto st = r.Done();
    ASSERT_FALSE(st) << c.text;
    EXPECT_EQ(st.error().Text(), c.text);
  }
  // Only the two placeholders are replaced; other braces, and braces in the key, are kept.
  EXPECT_EQ(TypeErrorText("{x} {key} {{want}} {", "a{key}", "b"), "{x} a{key} {b} {");
}

TEST(JsonFieldReader, AnyCaseNamesReadLikeExactOnes) {
  const Json obj = Json::parse(R"({"HistoryID": "h1", "STARTMS": 1499.5})");
  Reader exact(obj, "{key}: expected {want}");
  // "historyId" and "HistoryID" differ in case, so the exact reader finds nothing and returns ""
  // without recording an error.
  EXPECT_EQ(exact.String("historyId"), "");
  Reader anyCase(obj, "{key}: expected {want}", Names::AnyCase);
  EXPECT_EQ(anyCase.String("historyId"), "h1");
  // 1499.5 rounds half away from zero to 1500.
  EXPECT_EQ(anyCase.RoundedInteger("startMs"), 1500);
  EXPECT_TRUE(anyCase.Done());
}

}  // namespace
}  // namespace brisklet::jsonfield
