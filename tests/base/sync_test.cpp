/*
 * Tests the synchronisation primitives: a weighted semaphore's cancellation and arrival-order
 * rules, a task group that cancels its other tasks on the first error, a wait group, and contexts
 * that pass cancellation and deadlines down to children and run or drop done-callbacks. Blocking
 * calls run on background threads through std::async. WaitUntil polls state such as QueuedWaiters,
 * so each cancel or release happens while the other thread is known to be blocked, not before it
 * has started.
 */
#include "base/sync.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>

#include "support/wait_until.h"

namespace brisklet {
namespace {

using namespace std::chrono_literals;
using tests::WaitUntil;

TEST(WeightedSemaphore, CancelledAcquireHoldsNothing) {
  WeightedSemaphore sem(1);
  // Takes the only unit, so the Acquire started next has to queue.
  ASSERT_TRUE(sem.Acquire(Context::Background()));
  auto [ctx, cancel] = Context::WithCancel(Context::Background());
  // The init-capture copies ctx into the lambda, so the waiting thread holds its own context
  // handle.
  auto fut = std::async(std::launch::async, [&, c = ctx] { return sem.Acquire(c); });
  // Cancelling before the Acquire is queued would test the already-ended path instead of waking a
  // blocked waiter.
  ASSERT_TRUE(WaitUntil([&] { return sem.QueuedWaiters() == 1; }));
  // A zero wait only polls the future; timeout confirms the Acquire is still blocked.
  EXPECT_EQ(fut.wait_for(0ms), std::future_status::timeout);
  cancel();
  ASSERT_EQ(fut.wait_for(10s), std::future_status::ready);
  Status st = fut.get();
  ASSERT_FALSE(st);
  EXPECT_TRUE(Is(st.error(), kCancelled));
  // Gives back the unit taken first. If the cancelled waiter had been granted a unit, none would
  // be left for TryAcquire.
  sem.Release();
  EXPECT_TRUE(sem.TryAcquire());  // the cancelled waiter took nothing

  // A context that has already ended fails at once, even with room to spare.
  WeightedSemaphore free_sem(4);
  // With four free units and none held, the failure can only come from ctx having been cancelled
  // above.
  EXPECT_FALSE(free_sem.Acquire(ctx));
}

TEST(WeightedSemaphore, WaitersAreServedInArrivalOrder) {
  WeightedSemaphore sem(2);
  // Holds both units, so any request, of any weight, must wait.
  ASSERT_TRUE(sem.Acquire(Context::Background(), 2));
  auto [ctx_a, cancel_a] = Context::WithCancel(Context::Background());
  std::atomic<bool> a_done{false}, b_done{false};
  auto a = std::async(std::launch::async, [&, c = ctx_a] {
    auto st = sem.Acquire(c, 2);
    a_done = true;
    return st;
  });
  ASSERT_TRUE(WaitUntil([&] { return sem.QueuedWaiters() == 1; }));  // A queues first
  auto b = std::async(std::launch::async, [&] {
    auto st = sem.Acquire(Context::Background(), 1);
    b_done = true;
    return st;
  });
  ASSERT_TRUE(WaitUntil([&] { return sem.QueuedWaiters() == 2; }));
  // Frees one unit. A wants two, so A stays blocked and keeps its place at the front.
  sem.Release(1);
  // One unit is free, but A (wanting two) is ahead: neither B nor a newcomer may take it.
  EXPECT_FALSE(sem.TryAcquire(1));
  // WaitUntil gives up after 50ms and returns false, which shows B stayed blocked behind A even
  // though one unit would satisfy it.
  EXPECT_FALSE(WaitUntil([&] { return b_done.load(); }, 50ms));
  EXPECT_EQ(sem.QueuedWaiters(), 2u);
  // A gives up: B, now at the front, gets its unit.
  cancel_a();
  EXPECT_FALSE(a.get());
  // With A gone from the queue, the one free unit now goes to B.
  ASSERT_EQ(b.wait_for(10s), std::future_status::ready);
  EXPECT_TRUE(b.get());
}

TEST(TaskGroup, FirstErrorCancelsTheOthers) {
  TaskGroup g(Context::Background());
  std::atomic<bool> other_saw_cancel{false};
  // WaitFor returns true only when the context ends. The task then returns the context's own
  // error, so this task also fails, but later than the other one.
  g.Go([&](const ContextPtr& ctx) -> Status {
    if (!ctx->WaitFor(10s)) return Fail("not cancelled");
    other_saw_cancel = true;
    return std::unexpected(*ctx->Err());
  });
  // Fails at once. That must cancel the group context the first task is waiting on.
  g.Go([](const ContextPtr&) -> Status { return Fail("render failed"); });
  Status st = g.Wait();
  ASSERT_FALSE(st);
  // Wait reports the first error, not the cancellation error the other task returned after it.
  EXPECT_EQ(st.error().Text(), "render failed");
  EXPECT_TRUE(other_saw_cancel.load());
  EXPECT_TRUE(g.Ctx()->Done());

  TaskGroup ok(Context::Background());
  std::atomic<int> runs{0};
  for (int i = 0; i < 4; ++i)
    ok.Go([&](const ContextPtr&) -> Status {
      ++runs;
      return Ok();
    });
  // With no failing task, Wait succeeds only after all four have run.
  EXPECT_TRUE(ok.Wait());
  EXPECT_EQ(runs.load(), 4);
}

TEST(WaitGroup, WaitsForEveryDone) {
  WaitGroup wg;
  std::atomic<int> n{0};
  std::vector<std::thread> ts;
  // The count is raised before any thread starts, so Wait cannot see zero before the workers
  // exist.
  wg.Add(3);
  for (int i = 0; i < 3; ++i)
    ts.emplace_back([&] {
      std::this_thread::sleep_for(20ms);  // work that takes a while, so Wait really waits
      ++n;
      wg.Done();
    });
  wg.Wait();
  EXPECT_EQ(n.load(), 3);
  // Joined after Wait: a thread can still be returning from Done when Wait wakes.
  for (auto& t : ts) t.join();
}

TEST(Context, ParentEndsChildrenAndDeadlinesCarryTheirKind) {
  auto [parent, cancel_parent] = Context::WithCancel(Context::Background());
  auto [child, cancel_child] = Context::WithCancel(parent);
  std::atomic<int> fired{0};
  child->OnDone([&] { ++fired; });
  // Ending the parent must end the child and fire the child's callback exactly once.
  cancel_parent();
  EXPECT_TRUE(child->Done());
  EXPECT_EQ(fired.load(), 1);
  EXPECT_TRUE(Is(*child->Err(), kCancelled));
  // A callback registered after the end runs at once.
  EXPECT_EQ(child->OnDone([&] { ++fired; }), 0u);
  EXPECT_EQ(fired.load(), 2);

  // The child of a timed-out context reports the deadline kind, not the cancelled kind.
  auto [timed, c2] = Context::WithTimeout(Context::Background(), 50ms);
  auto [under, c3] = Context::WithCancel(timed);
  EXPECT_TRUE(under->WaitFor(10s));
  EXPECT_EQ(under->Err()->Text(), "context deadline exceeded");
  EXPECT_TRUE(Is(*under->Err(), kDeadlineExceeded));

  auto [past, c4] = Context::WithDeadline(Context::Background(), Clock::now() - 1s);
  EXPECT_TRUE(past->Done());
}

TEST(Context, RemovedCallbackNeverRunsAndRemovalWaitsForARunningOne) {
  auto [ctx, cancel] = Context::WithCancel(Context::Background());
  std::atomic<bool> removed_ran{false};
  uint64_t id = ctx->OnDone([&] { removed_ran = true; });
  // Removed before any cancel, so it must never run.
  ctx->RemoveCallback(id);

  std::atomic<bool> started{false}, finished{false};
  uint64_t slow = ctx->OnDone([&] {
    started = true;
    std::this_thread::sleep_for(100ms);  // still running when the removal below arrives
    finished = true;
  });
  // cancel runs the slow callback on this thread while the main thread calls RemoveCallback.
  std::thread canceller([&] { cancel(); });
  ASSERT_TRUE(WaitUntil([&] { return started.load(); }));
  ctx->RemoveCallback(slow);
  EXPECT_TRUE(finished.load());  // removal returned only after the running callback ended
  canceller.join();
  EXPECT_FALSE(removed_ran.load());
}

}  // namespace
}  // namespace brisklet
