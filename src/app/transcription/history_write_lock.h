#pragma once
// Bound methods that read a history record, change part of it and save it whole hold this lock
// across the read and the save, so one change never writes back a record another just replaced.
#include <mutex>

namespace brisklet::app {

inline std::mutex& HistoryRecordWriteMutex() {
  static std::mutex mu;
  return mu;
}

}  // namespace brisklet::app
