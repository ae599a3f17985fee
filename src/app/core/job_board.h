#pragma once
// The one owner of every background job thread of the App: render jobs, transcriptions and their
// preview frames, model downloads. Each job runs on a thread the board keeps and joins, under a
// context the board can cancel; closing the board cancels every job and waits for all of them,
// so no job outlives the object its work refers to.
#include <condition_variable>
#include <cstddef>
#include <functional>
#include <list>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "base/context.h"
#include "base/mutex.h"

namespace brisklet::app {

struct JobInfo {
  std::string kind;   // what the job does: "cut", "transcription", "speech-model", ...
  std::string id;     // unique among the running jobs; empty asks the board for "<kind>-<n>"
  std::string label;  // what a list shows, e.g. the model being downloaded
};

class JobBoard {
 public:
  using JobFn = std::function<void(const ContextPtr&)>;

  // started is false when the board is closed or busyWith names the running job with that id.
  struct StartOutcome {
    bool started = false;
    std::string id;
    std::optional<JobInfo> busyWith;
  };

  explicit JobBoard(ContextPtr parent = Context::Background()) : parent_(std::move(parent)) {}
  // Closes the board.
  ~JobBoard();
  JobBoard(const JobBoard&) = delete;
  JobBoard& operator=(const JobBoard&) = delete;

  // Runs fn on a thread of its own with a context that ends on Cancel, CancelAll or Close. Refused
  // while a listed job has the same id (one download at a time), and once the board is closed.
  StartOutcome Start(JobInfo job, JobFn fn) EXCLUDES(mu_);
  // Ends the context of the listed job of that kind and id; false when there is none.
  bool Cancel(std::string_view kind, const std::string& id) EXCLUDES(mu_);
  // A job that has done its work takes itself off the list (its id is free again) before it
  // sends its final event; its thread stays owned until it returns.
  void Unlist(const std::string& id) EXCLUDES(mu_);
  // The listed jobs of a kind (every kind when empty), in start order.
  std::vector<JobInfo> List(std::string_view kind = {}) const EXCLUDES(mu_);

  void CancelAll() EXCLUDES(mu_);
  // Waits until every job has returned, including jobs started while waiting.
  void WaitAll() EXCLUDES(mu_);
  // Refuses new jobs, cancels the running ones and waits for all of them.
  void Close() EXCLUDES(mu_);

 private:
  struct Entry {
    JobInfo info;
    CancelFunc cancel;
    std::thread thread;
    bool listed = true;
    bool returned = false;
  };

  void run(std::list<Entry>::iterator entry, const ContextPtr& ctx, const CancelFunc& cancel, JobFn fn) EXCLUDES(mu_);
  // Joins the threads of the jobs that have returned and forgets them.
  void reapReturned() REQUIRES(mu_);
  bool allReturned() const REQUIRES(mu_);

  const ContextPtr parent_;
  mutable Mutex mu_;
  std::condition_variable_any returned_;  // signalled (with mu_) whenever a job returns
  std::list<Entry> jobs_ GUARDED_BY(mu_);
  size_t serial_ GUARDED_BY(mu_) = 0;
  bool closed_ GUARDED_BY(mu_) = false;
};

}  // namespace brisklet::app
