#pragma once
// A mutex the lock annotations know about, and its scoped lock. Waiting on a condition uses
// std::condition_variable_any with the Mutex itself while a MutexLock holds it.
#include <mutex>

#include "base/thread_annotations.h"

namespace brisklet {

// lock, unlock and try_lock keep the standard names, so std::scoped_lock and
// std::condition_variable_any take a Mutex.
class CAPABILITY("mutex") Mutex {
 public:
  void lock() ACQUIRE() { mu_.lock(); }
  void unlock() RELEASE() { mu_.unlock(); }
  bool try_lock() TRY_ACQUIRE(true) { return mu_.try_lock(); }  // NOLINT(readability-identifier-naming): Lockable

 private:
  std::mutex mu_;
};

class SCOPED_CAPABILITY MutexLock {
 public:
  explicit MutexLock(Mutex& mu) ACQUIRE(mu) : mu_(mu) { mu_.lock(); }
  ~MutexLock() RELEASE() { mu_.unlock(); }
  MutexLock(const MutexLock&) = delete;
  MutexLock& operator=(const MutexLock&) = delete;

 private:
  Mutex& mu_;
};

}  // namespace brisklet
