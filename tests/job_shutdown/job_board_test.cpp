/*
 * Tests JobBoard, which runs each started job on its own thread under a cancellable context and
 * lists it by kind and id. A listed id refuses a second Start and names the job it is busy with.
 * Unlist frees the id. Cancel matches on both kind and id. WaitAll also waits for jobs that
 * running jobs start. Close cancels and joins every job, then refuses all later starts.
 */
#include "app/core/job_board.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>

#include "support/wait_until.h"

namespace {

using brisklet::ContextPtr;
using brisklet::app::JobBoard;
using brisklet::app::JobInfo;

// A job that runs until its context ends.
void untilCancelled(const ContextPtr& ctx) { ctx->Wait(); }

TEST(JobBoard, AnIdRunsOnceAndIsFreeAgainWhenUnlisted) {
  JobBoard board;
  // JobInfo fields here are kind, id and label; the label is what a refusal reports back.
  ASSERT_TRUE(board.Start(JobInfo{"download", "dl", "tiny"}, untilCancelled).started);
  auto second = board.Start(JobInfo{"download", "dl", "base"}, untilCancelled);
  EXPECT_FALSE(second.started);
  ASSERT_TRUE(second.busyWith.has_value());
  EXPECT_EQ(second.busyWith->label, "tiny") << "the refusal names the running job";

  board.Unlist("dl");
  EXPECT_TRUE(board.List("download").empty());
  EXPECT_TRUE(board.Start(JobInfo{"download", "dl", "base"}, untilCancelled).started)
      << "an unlisted job no longer holds its id";
  board.CancelAll();
  board.WaitAll();
  EXPECT_TRUE(board.List().empty());
}

TEST(JobBoard, CancelNeedsTheKindAndTheId) {
  JobBoard board;
  board.Start(JobInfo{"cut", "job-1", ""}, untilCancelled);
  board.Start(JobInfo{"transcription", "tx-1", ""}, untilCancelled);
  EXPECT_FALSE(board.Cancel("transcription", "job-1"));
  EXPECT_FALSE(board.Cancel("cut", "job-2"));
  EXPECT_TRUE(board.Cancel("cut", "job-1"));
  // Only the cancelled one ends.
  EXPECT_TRUE(brisklet::tests::WaitUntil([&] { return board.List().size() != 2; }));
  auto left = board.List();
  ASSERT_EQ(left.size(), 1u);
  EXPECT_EQ(left[0].id, "tx-1");
}

TEST(JobBoard, WaitAllWaitsForJobsStartedByJobs) {
  JobBoard board;
  std::atomic<int> ran{0};
  // Slow jobs, so WaitAll is usually already waiting when the parent starts its child.
  board.Start(JobInfo{"parent", "", ""}, [&](const ContextPtr&) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    // The child is started while WaitAll may already be waiting, and the count of 2 shows WaitAll
    // did not return before the child finished.
    board.Start(JobInfo{"child", "", ""}, [&](const ContextPtr&) {
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
      ++ran;
    });
    ++ran;
  });
  board.WaitAll();
  EXPECT_EQ(ran.load(), 2);
}

TEST(JobBoard, CloseCancelsJoinsAndRefusesNewJobs) {
  std::atomic<bool> ended{false};
  auto board = std::make_unique<JobBoard>();
  auto first = board->Start(JobInfo{"frame", "", ""}, [&](const ContextPtr& ctx) {
    ctx->Wait();
    ended = true;
  });
  // A job started with an empty id gets one made from its kind and a counter.
  EXPECT_EQ(first.id, "frame-1") << "an empty id is given one";
  board->Close();
  EXPECT_TRUE(ended.load()) << "the job returned before Close did";
  auto late = board->Start(JobInfo{"frame", "", ""}, untilCancelled);
  EXPECT_FALSE(late.started);
  // A refusal after Close carries no busyWith, which sets it apart from an id clash.
  EXPECT_FALSE(late.busyWith.has_value());
  board.reset();
}

}  // namespace
