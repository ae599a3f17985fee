#include "text/line_splitter.h"

namespace brisklet {

LineSplitter::LineSplitter(size_t maxLine, LineFn onLine)
    : maxLine_(maxLine == 0 ? 64 * 1024 : maxLine), onLine_(std::move(onLine)) {}

void LineSplitter::Feed(std::string_view chunk) {
  while (!chunk.empty()) {
    size_t nl = chunk.find('\n');
    std::string_view part = chunk.substr(0, nl);
    // Take at most what fills the pending line to the limit; a full line is handed over only when
    // more of it follows, so a line of exactly the limit still arrives whole.
    size_t room = maxLine_ - pending_.size();
    if (part.size() > room) {
      pending_.append(part.substr(0, room));
      onLine_(pending_);
      pending_.clear();
      chunk.remove_prefix(room);
      continue;
    }
    pending_.append(part);
    if (nl == std::string_view::npos) return;
    onLine_(pending_);
    pending_.clear();
    chunk.remove_prefix(nl + 1);
  }
}

void LineSplitter::Finish() {
  if (!pending_.empty()) onLine_(pending_);
  pending_.clear();
}

}  // namespace brisklet
