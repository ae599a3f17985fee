#pragma once
// Errors as values: a final text plus an optional cause chain and a kind for identity tests.
//   Wrap("prepare audio", err)  -> "prepare audio: <cause text>", cause kept
//   Is(err, kCancelled)         -> true when err or any cause has that kind
#include <expected>
#include <memory>
#include <string>
#include <string_view>
#include <utility>

#include <fmt/format.h>

namespace brisklet {

// Identity of a sentinel error. Declare one per sentinel: `inline constexpr ErrorKind kFoo{"foo text"};`
struct ErrorKind {
  const char* text;
};

inline constexpr ErrorKind kCancelled{"context canceled"};
inline constexpr ErrorKind kDeadlineExceeded{"context deadline exceeded"};

class Error {
 public:
  Error() = default;
  explicit Error(std::string text, const ErrorKind* kind = nullptr) : text_(std::move(text)), kind_(kind) {}
  // An error of a sentinel kind with the kind's own text.
  static Error Of(const ErrorKind& kind) { return Error(kind.text, &kind); }
  static Error Of(const ErrorKind& kind, std::string text) { return Error(std::move(text), &kind); }

  const std::string& Text() const { return text_; }
  const char* what() const { return text_.c_str(); }
  const ErrorKind* Kind() const { return kind_; }
  const Error* Cause() const { return cause_.get(); }

  // A new error "<context>: <this text>" whose cause is this error.
  Error Wrapped(std::string_view context) const {
    Error e(fmt::format("{}: {}", context, text_));
    e.cause_ = std::make_shared<const Error>(*this);
    return e;
  }
  // A new error with the given full text whose cause is this error (for "%w" in other positions).
  Error WithText(std::string text) const {
    Error e(std::move(text));
    e.cause_ = std::make_shared<const Error>(*this);
    return e;
  }

 private:
  std::string text_;
  const ErrorKind* kind_ = nullptr;
  std::shared_ptr<const Error> cause_;
};

template <typename T>
using Result = std::expected<T, Error>;
using Status = std::expected<void, Error>;

inline std::unexpected<Error> Fail(std::string text) { return std::unexpected(Error(std::move(text))); }
inline std::unexpected<Error> Fail(Error e) { return std::unexpected(std::move(e)); }
template <typename... Args>
std::unexpected<Error> Failf(fmt::format_string<Args...> f, Args&&... args) {
  return std::unexpected(Error(fmt::format(f, std::forward<Args>(args)...)));
}

inline Error Wrap(std::string_view context, const Error& cause) { return cause.Wrapped(context); }
inline std::unexpected<Error> FailWrap(std::string_view context, const Error& cause) {
  return std::unexpected(cause.Wrapped(context));
}

inline bool Is(const Error& err, const ErrorKind& kind) {
  for (const Error* e = &err; e != nullptr; e = e->Cause()) {
    if (e->Kind() == &kind) return true;
  }
  return false;
}

inline Status Ok() { return {}; }

}  // namespace brisklet
