#pragma once
// Splits a byte stream into lines on '\n' (a trailing '\r' is kept). A line longer than the limit
// is handed over in pieces of exactly the limit's size, whatever the chunks it arrived in.
#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

namespace brisklet {

class LineSplitter {
 public:
  using LineFn = std::function<void(std::string_view)>;

  LineSplitter(size_t maxLine, LineFn onLine);
  void Feed(std::string_view chunk);
  // Hands over an unterminated last line.
  void Finish();

 private:
  size_t maxLine_;
  LineFn onLine_;
  std::string pending_;
};

}  // namespace brisklet
