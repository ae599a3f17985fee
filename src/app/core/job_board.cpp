/*
 * Keeps one Entry per job thread in a list under mu_. Start inserts the entry and spawns the
 * thread, and run marks it returned once the job function ends. reapReturned, called from Start
 * and WaitAll, joins and erases the entries that have returned. The listed flag decides visibility
 * and whether an id is taken; the returned flag decides joining. Close sets closed_, then cancels
 * and waits.
 */
#include "app/core/job_board.h"

#include <algorithm>
#include <system_error>
#include <utility>

#include "base/log.h"

namespace brisklet::app {

JobBoard::~JobBoard() { Close(); }

JobBoard::StartOutcome JobBoard::Start(JobInfo job, JobFn fn) {
  MutexLock lock(mu_);
  // Finished threads are joined here, so the list does not grow with returned jobs.
  reapReturned();
  if (closed_) return {};
  // For example, kind "cut" with serial 2 before the call gives "cut-3". The serial only rises, so
  // an automatic id never repeats.
  if (job.id.empty()) job.id = job.kind + "-" + std::to_string(++serial_);
  for (const Entry& e : jobs_) {
    // Only listed jobs block an id. An unlisted job with the same id may still be running.
    if (e.listed && e.info.id == job.id) return StartOutcome{false, job.id, e.info};
  }
  auto [ctx, cancel] = Context::WithCancel(parent_);
  // A std::list iterator stays valid while other entries are inserted or erased, so the thread can
  // keep it.
  auto entry = jobs_.insert(jobs_.end(), Entry{job, cancel, {}, true, false});
  try {
    // The thread cannot reach its entry before this assignment: run() takes mu_ first.
    entry->thread = std::thread([this, entry, ctx = ctx, cancel = cancel, fn = std::move(fn)]() mutable {
      run(entry, ctx, cancel, std::move(fn));
    });
  } catch (const std::system_error& err) {
    // No thread was started: the context is ended and the entry removed, and the caller gets
    // started false with an empty id.
    cancel();
    jobs_.erase(entry);
    log::Printf("job {}: no thread to run it: {}", job.id, err.what());
    return {};
  }
  return StartOutcome{true, job.id, std::nullopt};
}

void JobBoard::run(std::list<Entry>::iterator entry, const ContextPtr& ctx, const CancelFunc& cancel, JobFn fn) {
  fn(ctx);
  fn = nullptr;  // what the job holds goes before the owner learns it has returned
  // Ends the context even when nobody cancelled it, releasing what it holds.
  cancel();
  MutexLock lock(mu_);
  entry->listed = false;
  entry->returned = true;
  returned_.notify_all();
}

bool JobBoard::Cancel(std::string_view kind, const std::string& id) {
  CancelFunc cancel;
  {
    MutexLock lock(mu_);
    for (const Entry& e : jobs_) {
      if (e.listed && e.info.kind == kind && e.info.id == id) cancel = e.cancel;
    }
  }
  if (!cancel) return false;
  cancel();
  return true;
}

void JobBoard::Unlist(const std::string& id) {
  MutexLock lock(mu_);
  for (Entry& e : jobs_) {
    if (e.info.id == id) e.listed = false;
  }
}

std::vector<JobInfo> JobBoard::List(std::string_view kind) const {
  MutexLock lock(mu_);
  std::vector<JobInfo> out;
  for (const Entry& e : jobs_) {
    if (e.listed && (kind.empty() || e.info.kind == kind)) out.push_back(e.info);
  }
  return out;
}

void JobBoard::CancelAll() {
  // The cancel functions are copied under the lock and called after it is released, so no
  // cancellation runs while mu_ is held.
  std::vector<CancelFunc> cancels;
  {
    MutexLock lock(mu_);
    for (const Entry& e : jobs_) cancels.push_back(e.cancel);
  }
  for (auto& c : cancels) c();
}

void JobBoard::WaitAll() {
  MutexLock lock(mu_);
  while (!allReturned()) returned_.wait(mu_);
  reapReturned();
}

void JobBoard::Close() {
  {
    MutexLock lock(mu_);
    // Set before cancelling, so a Start made during CancelAll or WaitAll is refused and the wait
    // can end.
    closed_ = true;
  }
  CancelAll();
  WaitAll();
}

void JobBoard::reapReturned() {
  for (auto it = jobs_.begin(); it != jobs_.end();) {
    if (!it->returned) {
      ++it;
      continue;
    }
    // Its last step was under mu_, so the join only waits for the thread to leave run().
    if (it->thread.joinable()) it->thread.join();
    it = jobs_.erase(it);
  }
}

bool JobBoard::allReturned() const {
  // An empty list counts as all returned.
  return std::all_of(jobs_.begin(), jobs_.end(), [](const Entry& e) { return e.returned; });
}

}  // namespace brisklet::app
