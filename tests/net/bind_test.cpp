/*
 * Registers typed lambdas in a bridge::MethodTable with Bind and calls them through Call with JSON
 * argument arrays. Each parameter is read from the array slot at its own position, a wrong type or
 * a missing slot fails with a text naming the 1-based argument, and results, void and Status
 * returns come back as JSON.
 */
#include "net/bind.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

using namespace brisklet;
using bridge::json;
using bridge::ojson;

namespace {

class BindTest : public ::testing::Test {
 protected:
  void SetUp() override {
    bridge::Bind(table, "Str", [](const std::string& s) { return s; });
    bridge::Bind(table, "Int", [](int64_t n) -> Result<int64_t> { return n; });
    bridge::Bind(table, "Int32", [](int32_t n) { return n; });
    bridge::Bind(table, "Num", [](double d) { return d; });
    bridge::Bind(table, "Flag", [](bool b) { return b; });
    bridge::Bind(table, "Pair", [](std::string a, int64_t b) { return a + std::to_string(b); });
    // Keeps the argument's address so a test can check the handler received a reference into the
    // caller's array, not a copy.
    bridge::Bind(table, "Raw", [this](const json& v) {
      seen = &v;
      return ojson(v);
    });
    // The pointer is null when the argument is missing, which the handler answers with none.
    bridge::Bind(table, "MaybeRaw", [](const json* v) { return v ? ojson(*v) : ojson("none"); });
    // A missing second argument gives nullopt and so "a-", but a JSON null gives an empty string,
    // as it does for Str, and so "a".
    bridge::Bind(table, "Opt", [](const std::string& a, std::optional<std::string> b) { return a + b.value_or("-"); });
    bridge::Bind(table, "Void", [this] { ++voidCalls; });
    bridge::Bind(table, "Status", [](bool fail) -> Status { return fail ? Status(Fail("boom")) : Ok(); });
    bridge::Bind(table, "AsIs", []() -> Result<ojson> { return Fail("as is"); });
  }

  // An unknown name fails here with its own text, before any handler or decoding runs.
  Result<ojson> Call(const std::string& name, const json& args) {
    auto h = table.Find(name);
    if (!h) return Fail("unknown " + name);
    return (*h)(args);
  }

  bridge::MethodTable table;
  const json* seen = nullptr;
  int voidCalls = 0;
};

TEST_F(BindTest, DecodesByTypeAndPositionAndRejectsWithTheReadersText) {
  struct Case {
    const char* method;
    json args;
    std::string reply;  // the result's JSON text, or the error text when it starts with "!"
  };
  // A JSON object instead of an array counts as no arguments, elements past the last parameter are
  // ignored, an int32 parameter refuses 1 << 40 as it does a fraction, and with two bad arguments
  // the first one's error is reported.
  const std::vector<Case> cases = {
      {"Str", json::array({"a"}), R"("a")"},
      {"Str", json::array({nullptr}), R"("")"},
      {"Str", json::array(), "!argument 1 missing: expected a string"},
      {"Str", json::array({1}), "!argument 1: expected a string"},
      {"Str", json::object(), "!argument 1 missing: expected a string"},
      {"Int", json::array({7}), "7"},
      {"Int", json::array({1.5}), "!argument 1: expected an integer"},
      {"Int", json::array(), "!argument 1 missing: expected an integer"},
      {"Int32", json::array({-5}), "-5"},
      {"Int32", json::array({int64_t{1} << 40}), "!argument 1: expected an integer"},
      {"Num", json::array({2.5}), "2.5"},
      {"Num", json::array({"x"}), "!argument 1: expected a number"},
      {"Num", json::array(), "!argument 1 missing: expected a number"},
      {"Flag", json::array({true}), "true"},
      {"Flag", json::array({1}), "!argument 1: expected a boolean"},
      {"Flag", json::array(), "!argument 1 missing: expected a boolean"},
      {"Pair", json::array({"a", 2}), R"("a2")"},
      {"Pair", json::array({"a", 2, "ignored"}), R"("a2")"},
      {"Pair", json::array({"a", "b"}), "!argument 2: expected an integer"},
      {"Pair", json::array({"a"}), "!argument 2 missing: expected an integer"},
      {"Pair", json::array({5, "b"}), "!argument 1: expected a string"},  // the first failure wins
      {"Raw", json::array({{{"k", 1}}}), R"({"k":1})"},
      {"Raw", json::array(), "!argument 1 missing: expected a value"},
      {"MaybeRaw", json::array(), R"("none")"},
      {"MaybeRaw", json::array({3}), "3"},
      {"Opt", json::array({"a"}), R"("a-")"},
      {"Opt", json::array({"a", "b"}), R"("ab")"},
      {"Opt", json::array({"a", nullptr}), R"("a")"},
      {"Opt", json::array({"a", 1}), "!argument 2: expected a string"},
      {"Opt", json::array(), "!argument 1 missing: expected a string"},
      {"Void", json::array(), "null"},
      {"Status", json::array({false}), "null"},
      {"Status", json::array({true}), "!boom"},
      {"AsIs", json::array(), "!as is"},
  };
  for (const auto& c : cases) {
    auto got = Call(c.method, c.args);
    // Success shows as the dumped JSON, failure as ! followed by the error text, so one string
    // compares both.
    const std::string text = got ? got->dump() : "!" + got.error().Text();
    EXPECT_EQ(text, c.reply) << c.method << " " << c.args.dump();
  }
  // The single Void row is the only call to Void, and it yields null.
  EXPECT_EQ(voidCalls, 1);
}

TEST_F(BindTest, RawArgumentIsTheCallersOwnValue) {
  const json args = json::array({{{"deep", {1, 2, 3}}}});
  ASSERT_TRUE(Call("Raw", args));
  EXPECT_EQ(seen, &args[0]);
}

}  // namespace
