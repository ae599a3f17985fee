// Several writers changing the same rendered-cut index and draft at once, as threads of one
// process and as separate processes (locks between processes and between threads differ): no
// writer's entry may be lost.
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>

#include <cstdlib>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "cutstores/stores_fixture.h"

extern char** environ;

namespace brisklet {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

constexpr int kWriters = 10;
constexpr int kRoundsPerWriter = 5;
constexpr const char* kHistoryID = "shared-talk";

// One writer's work on its own store objects (own mutexes, as another process would have):
// appends records to the index and adds rows to the draft, several times each.
void RunWriter(const fs::path& root, int writer) {
  auto ws = std::make_shared<userdata::Workspace>(root, "local");
  cuthistory::Store index(ws);
  cutdraft::Store drafts(ws);
  for (int round = 0; round < kRoundsPerWriter; ++round) {
    const std::string id = "w" + std::to_string(writer) + "-r" + std::to_string(round);
    cuthistory::Record rec;
    rec.ID = id;
    rec.Platform = "instagram";
    rec.Files = {"/clips/" + id + ".mp4"};
    rec.Success = true;
    ASSERT_TRUE(index.Append(kHistoryID, {rec}));
    auto st = drafts.Update(kHistoryID, [&](const std::optional<std::string>& current) -> Result<std::string> {
      json doc = current ? json::parse(*current) : json{{"cutRows", json::array()}};
      doc["cutRows"].push_back({{"contextTitle", id}});
      return doc.dump();
    });
    ASSERT_TRUE(st) << st.error().Text();
  }
}

std::set<std::string> IndexIDs(cuthistory::Store& index) {
  std::set<std::string> ids;
  auto records = index.Load(kHistoryID);
  EXPECT_TRUE(records);
  for (const auto& r : records.value_or(std::vector<cuthistory::Record>{})) ids.insert(r.ID);
  return ids;
}

std::set<std::string> DraftTitles(cutdraft::Store& drafts) {
  std::set<std::string> titles;
  auto bytes = drafts.Load(kHistoryID);
  EXPECT_TRUE(bytes);
  for (const auto& row : json::parse(bytes.value_or("{}")).value("cutRows", json::array()))
    titles.insert(row["contextTitle"].get<std::string>());
  return titles;
}

std::set<std::string> Expected() {
  std::set<std::string> ids;
  for (int w = 0; w < kWriters; ++w)
    for (int r = 0; r < kRoundsPerWriter; ++r) ids.insert("w" + std::to_string(w) + "-r" + std::to_string(r));
  return ids;
}

class ConcurrentWritersTest : public cutstest::WorkspaceFixture {};

TEST_F(ConcurrentWritersTest, ThreadsWithTheirOwnStoresLoseNoEntry) {
  std::vector<std::thread> writers;
  for (int w = 0; w < kWriters; ++w) writers.emplace_back([this, w] { RunWriter(root, w); });
  for (auto& t : writers) t.join();
  EXPECT_EQ(IndexIDs(*index), Expected());
  EXPECT_EQ(DraftTitles(*drafts), Expected());
}

TEST_F(ConcurrentWritersTest, SeparateProcessesLoseNoEntry) {
  // Each writer is this test binary again, running only the child test below.
  std::vector<pid_t> children;
  for (int w = 0; w < kWriters; ++w) {
    std::string filter = "--gtest_filter=ConcurrentWriterChild.Writes";
    std::string rootEnv = "BRISKLET_WRITER_ROOT=" + root.string();
    std::string idEnv = "BRISKLET_WRITER_ID=" + std::to_string(w);
    std::vector<char*> argv = {const_cast<char*>("/proc/self/exe"), filter.data(), nullptr};
    std::vector<char*> env = {rootEnv.data(), idEnv.data(), nullptr};
    pid_t pid = 0;
    ASSERT_EQ(::posix_spawn(&pid, "/proc/self/exe", nullptr, nullptr, argv.data(), env.data()), 0);
    children.push_back(pid);
  }
  for (pid_t pid : children) {
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "writer process failed";
  }
  EXPECT_EQ(IndexIDs(*index), Expected());
  EXPECT_EQ(DraftTitles(*drafts), Expected());
}

// The body of one writer process; skipped unless started by the test above.
TEST(ConcurrentWriterChild, Writes) {
  const char* root = std::getenv("BRISKLET_WRITER_ROOT");
  const char* id = std::getenv("BRISKLET_WRITER_ID");
  if (root == nullptr || id == nullptr) GTEST_SKIP() << "runs only as a writer process";
  RunWriter(root, std::atoi(id));
}

}  // namespace
}  // namespace brisklet
