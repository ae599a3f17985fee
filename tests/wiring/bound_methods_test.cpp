/*
 * Builds the app's real services over a temporary workspace, registers every bound method into a
 * method table, and compares those names with the names the frontend's methods.ts passes to call
 * or callList. The test fails on any name called but not registered, and on any registered name
 * without a wrapper beyond three listed ones.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <string>

#include "app/wiring/bound_methods.h"
#include "infrastructure/userdata/workspace.h"
#include "txsupport/tx_support.h"

using namespace brisklet;

namespace {

// The method names the interface's typed wrappers call.
std::set<std::string> InterfaceMethodNames() {
  // A missing file leaves the stream empty, so the set comes back empty and the size check in the
  // test fails.
  std::ifstream in(std::string(BRISKLET_SOURCE_DIR) + "/frontend/src/bridge/methods.ts");
  std::stringstream text;
  text << in.rdbuf();
  const std::string source = text.str();
  // Matches call or callList, an optional generic argument list without parentheses, then a
  // single-quoted alphanumeric name: callList<Item[]>('ListItems' yields ListItems.
  static const std::regex callOf(R"(\bcall(?:List)?(?:<[^()]*>)?\(\s*'([A-Za-z0-9]+)')");
  std::set<std::string> names;
  for (std::sregex_iterator it(source.begin(), source.end(), callOf), end; it != end; ++it) names.insert((*it)[1]);
  return names;
}

// Every method the interface calls is registered, and the back end registers nothing the
// interface has no wrapper for, apart from the calls the window host makes itself.
TEST(BoundMethods, InterfaceAndBackEndAgreeOnNames) {
  txtest::TempDir tmp;
  app::Services given;
  given.ws = std::make_shared<userdata::Workspace>(tmp.path(), "local");
  given.appConfigPath = tmp.path() / "config.json";
  given.bridgeToken = std::string(64, 'a');
  app::App app(app::BuildServices(std::move(given)));
  bridge::MethodTable table;
  app::RegisterBoundMethods(app, table);
  auto registered = table.Names();
  std::set<std::string> backEnd(registered.begin(), registered.end());

  const std::set<std::string> interface = InterfaceMethodNames();
  ASSERT_GT(interface.size(), 40u) << "the wrappers were not found";
  std::set<std::string> missing, unused;
  std::ranges::set_difference(interface, backEnd, std::inserter(missing, missing.end()));
  std::ranges::set_difference(backEnd, interface, std::inserter(unused, unused.end()));
  EXPECT_TRUE(missing.empty()) << "called by the interface, not registered: " << ::testing::PrintToString(missing);
  // Exact equality, so registering any new method without a wrapper fails until it is added here.
  EXPECT_EQ(unused, (std::set<std::string>{"PreviewAssetMiddleware", "Shutdown", "Startup"}))
      << "registered without an interface wrapper";
}

}  // namespace
