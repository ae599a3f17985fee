#include "app/core/media_calls.h"

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <thread>

#include "base/process.h"
#include "support/wait_until.h"

namespace brisklet::app {
namespace {

using namespace std::chrono_literals;

// A media tool that never answers.
Result<std::string> RunStuckTool(const ContextPtr& ctx) {
  ProcessOptions opts;
  opts.argv = {"sleep", "60"};
  ProcessResult r = RunProcess(ctx, opts);
  if (!r.status) return Fail(r.status.error().WithText("probe \"x\": " + r.status.error().Text()));
  return std::string("answer");
}

TEST(MediaCalls, StuckToolEndsAtTheCallsDeadline) {
  MediaCalls calls(2, 4, 300ms);
  const auto start = std::chrono::steady_clock::now();
  auto out = calls.Run("probe", RunStuckTool);
  ASSERT_FALSE(out);
  EXPECT_TRUE(Is(out.error(), kDeadlineExceeded));
  EXPECT_EQ(out.error().Text(), "probe \"x\": context deadline exceeded (no answer within 0.3 s)");
  EXPECT_LT(std::chrono::steady_clock::now() - start, 10s);
  // A quick call is unchanged.
  auto quick = calls.Run("probe", [](const ContextPtr&) -> Result<int> { return 7; });
  ASSERT_TRUE(quick);
  EXPECT_EQ(*quick, 7);
}

// At most `running` run and `holding` hold a worker; the rest are refused at once instead of
// taking a worker too, and the deadline counts the wait for a turn.
TEST(MediaCalls, CallsBeyondTheHoldingLimitAreRefusedAtOnce) {
  // Long enough that the waiter is still waiting when the third call arrives on a busy machine.
  MediaCalls calls(1, 2, 2s);
  std::promise<void> entered, release;
  auto holder = std::async(std::launch::async, [&] {
    return calls.Run("thumbnail", [&](const ContextPtr&) -> Result<int> {
      entered.set_value();
      release.get_future().wait();
      return 1;
    });
  });
  entered.get_future().wait();
  bool waiterRan = false;
  auto waiter = std::async(std::launch::async, [&] {
    return calls.Run("thumbnail", [&](const ContextPtr&) -> Result<int> {
      waiterRan = true;
      return 2;
    });
  });
  EXPECT_TRUE(tests::WaitUntil([&] { return calls.Held() == 2; }));  // the waiter waits for the one turn
  auto refused = calls.Run("thumbnail", [](const ContextPtr&) -> Result<int> { return 3; });
  ASSERT_FALSE(refused);
  EXPECT_TRUE(Is(refused.error(), kMediaCallsBusy));
  EXPECT_EQ(refused.error().Text(), "thumbnail: too many media calls at once, try again");

  auto waited = waiter.get();
  ASSERT_FALSE(waited) << "the waiting call outlived its deadline";
  EXPECT_FALSE(waiterRan);
  EXPECT_TRUE(Is(waited.error(), kDeadlineExceeded));
  release.set_value();
  EXPECT_TRUE(holder.get());
  // Every place is free again.
  EXPECT_TRUE(calls.Run("thumbnail", [](const ContextPtr&) -> Result<int> { return 4; }));
}

}  // namespace
}  // namespace brisklet::app
