#pragma once
// Optional profiling pages on 127.0.0.1:6060 under /debug/pprof/: the process's threads, memory
// and open files, read from /proc.
#include "base/error.h"

namespace brisklet {

// Starts serving on its own thread for the life of the process; logs how it ends.
void StartPprofServer();

}  // namespace brisklet
