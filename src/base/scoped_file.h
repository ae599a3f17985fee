#pragma once
// A file removed when its owner goes out of scope: temporary frames, WAVs and slices. Moving hands
// the removal on; an empty or released path removes nothing.
#include <filesystem>
#include <system_error>
#include <utility>

namespace brisklet {

class ScopedFile {
 public:
  ScopedFile() = default;
  explicit ScopedFile(std::filesystem::path p) : path_(std::move(p)) {}
  ScopedFile(ScopedFile&& o) noexcept : path_(std::exchange(o.path_, {})) {}
  ScopedFile& operator=(ScopedFile&& o) noexcept {
    if (this != &o) {
      remove();
      path_ = std::exchange(o.path_, {});
    }
    return *this;
  }
  ScopedFile(const ScopedFile&) = delete;
  ScopedFile& operator=(const ScopedFile&) = delete;
  ~ScopedFile() { remove(); }

  const std::filesystem::path& Path() const { return path_; }
  // The file stays: it was moved into place or handed on.
  void Release() { path_.clear(); }

 private:
  void remove() {
    if (path_.empty()) return;
    std::error_code ec;
    std::filesystem::remove(path_, ec);
  }
  std::filesystem::path path_;
};

}  // namespace brisklet
