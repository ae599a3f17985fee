#pragma once
// Where log lines go instead of the error stream: a terminal display that redraws its own last
// line (the batch progress bars) takes them, to print each above what it draws.
#include "base/log.h"

namespace brisklet::log {

// Sends every line to `sink` (nullptr: the error stream again); returns the previous sink.
// The sink is called under the logger's lock, one line at a time.
Sink SetSink(Sink sink);

}  // namespace brisklet::log
