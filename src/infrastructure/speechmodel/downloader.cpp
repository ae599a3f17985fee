/*
 * Downloads a model file through a resumable transfer, then checks it and moves it into place.
 * DownloadModelFile calls transfer at most twice: a second pass runs only when the server's answer
 * cannot continue the partial file, after that file is deleted. Each transfer opens the PartFile
 * from the HTTP response callback and appends body chunks to it, feeding ProgressMeter. Afterwards
 * the size is compared with the announced total and verify checks size, header and checksum. Only
 * then does renameIntoPlace move the file and the meter report once more.
 */
#include "infrastructure/speechmodel/downloader.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstdio>
#include <fstream>
#include <map>
#include <memory>
#include <optional>
#include <system_error>
#include <vector>

#include <fmt/format.h>
#include <openssl/evp.h>

#include "base/fs.h"
#include "infrastructure/speechmodel/ggml_header.h"
#include "net/http_client.h"

namespace brisklet::speechmodel {

namespace {

namespace fs = std::filesystem;
using SteadyClock = std::chrono::steady_clock;

// A missing or unreadable file counts as 0 bytes, which makes transfer send no Range header and
// start a fresh file.
int64_t fileSize(const fs::path& p) {
  std::error_code ec;
  auto n = fs::file_size(p, ec);
  return ec ? 0 : static_cast<int64_t>(n);
}

std::optional<int64_t> parseInt(std::string_view s) {
  while (!s.empty() && s.front() == ' ') s.remove_prefix(1);
  while (!s.empty() && s.back() == ' ') s.remove_suffix(1);
  int64_t v = 0;
  auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
  // Rejects empty input, trailing characters and negative values. For example, " 42 " gives 42,
  // while "4x" and "-1" give nothing.
  if (s.empty() || ec != std::errc() || p != s.data() + s.size() || v < 0) return std::nullopt;
  return v;
}

struct ContentRange {
  int64_t start = 0;
  int64_t total = 0;  // 0 when "*"
};

// "bytes 100-199/1000" or "bytes */1000".
std::optional<ContentRange> parseContentRange(std::string_view v) {
  if (!v.starts_with("bytes ")) return std::nullopt;
  v.remove_prefix(6);
  auto slash = v.find('/');
  if (slash == std::string_view::npos) return std::nullopt;
  ContentRange r;
  std::string_view range = v.substr(0, slash), total = v.substr(slash + 1);
  if (total != "*") {
    auto t = parseInt(total);
    if (!t) return std::nullopt;
    r.total = *t;
  }
  if (range == "*") {
    r.start = -1;
    return r;
  }
  auto dash = range.find('-');
  if (dash == std::string_view::npos) return std::nullopt;
  auto s = parseInt(range.substr(0, dash));
  if (!s) return std::nullopt;
  r.start = *s;
  return r;
}

std::string header(const std::map<std::string, std::string>& h, const char* name) {
  auto it = h.find(name);
  return it == h.end() ? std::string() : it->second;
}

Result<std::string> sha256Hex(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  // The file is read in 1 MiB blocks. The last, shorter read still feeds its gcount bytes before
  // the loop ends.
  if (!in) return Fail(PathErrorText("open", path, errno));
  std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> md(EVP_MD_CTX_new(), EVP_MD_CTX_free);
  EVP_DigestInit_ex(md.get(), EVP_sha256(), nullptr);
  std::vector<char> buf(1 << 20);
  while (in) {
    in.read(buf.data(), static_cast<std::streamsize>(buf.size()));
    if (in.gcount() > 0) EVP_DigestUpdate(md.get(), buf.data(), static_cast<size_t>(in.gcount()));
  }
  unsigned char out[EVP_MAX_MD_SIZE];
  unsigned int n = 0;
  EVP_DigestFinal_ex(md.get(), out, &n);
  std::string hex;
  // Two lower-case hex digits per byte, matching the form of DownloadRequest::expectedSha256.
  for (unsigned int i = 0; i < n; ++i) hex += fmt::format("{:02x}", out[i]);
  return hex;
}

// The partial file being appended to; flushed and synced before it is checked.
class PartFile {
 public:
  ~PartFile() { (void)Close(); }  // after a failure; the failure is what gets reported
  Status Open(const fs::path& p, bool truncate) {
    (void)Close();  // nothing is open here in practice
    // Truncation is used for a whole-file 200 answer, appending for a 206 continuation of the
    // existing partial file.
    int fd = ::open(p.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC | (truncate ? O_TRUNC : O_APPEND), 0644);
    if (fd < 0) return Fail(PathErrorText("open", p, errno));
    fd_ = fd;
    path_ = p;
    return Ok();
  }
  bool IsOpen() const { return fd_ >= 0; }
  Status Write(std::string_view data) {
    while (!data.empty()) {
      ssize_t n = ::write(fd_, data.data(), data.size());
      if (n < 0) {
        // Short writes are retried from where they stopped, and an interrupted write is simply
        // repeated.
        if (errno == EINTR) continue;
        return Fail(PathErrorText("write", path_, errno));
      }
      data.remove_prefix(static_cast<size_t>(n));
    }
    return Ok();
  }
  Status Close() {
    if (fd_ < 0) return Ok();
    int fd = fd_;
    fd_ = -1;
    // The fd is cleared first so a second Close is a no-op. errno is saved before close() so a
    // sync failure is reported with its own error.
    bool synced = ::fsync(fd) == 0;
    int err = errno;
    ::close(fd);
    if (!synced) return Fail(PathErrorText("sync", path_, err));
    return Ok();
  }

 private:
  int fd_ = -1;
  fs::path path_;
};

// Reports progress no more often than the interval; Final always reports.
class ProgressMeter {
 public:
  ProgressMeter(const ProgressFunc& fn, std::chrono::milliseconds interval) : fn_(fn), interval_(interval) {}
  void Begin(int64_t resumedFrom, int64_t total) {
    start_ = SteadyClock::now();
    begun_ = true;
    resumedFrom_ = resumedFrom;
    total_ = total;
  }
  void Update(int64_t downloaded) {
    auto now = SteadyClock::now();
    // last_ starts at the clock's zero point, so the first Update normally reports at once.
    if (now - last_ < interval_) return;
    last_ = now;
    report(downloaded, now);
  }
  // The finished file: everything downloaded, nothing left.
  void Final(int64_t size) {
    // When no transfer began, for example when the partial file was already complete, the elapsed
    // time starts now and the speed covers zero bytes.
    if (!begun_) Begin(size, size);
    total_ = size;
    report(size, SteadyClock::now());
  }

 private:
  void report(int64_t downloaded, SteadyClock::time_point now) {
    if (!fn_) return;
    DownloadProgress p;
    p.downloadedBytes = downloaded;
    p.totalBytes = total_;
    double secs = std::chrono::duration<double>(now - start_).count();
    // Speed counts only this transfer's bytes. For example, resumed at 100 MB, now at 150 MB after
    // 10 s gives 5 MB/s, and with a total of 200 MB, 10 s are left.
    if (secs > 0) p.bytesPerSecond = static_cast<double>(downloaded - resumedFrom_) / secs;
    if (total_ > 0 && downloaded >= total_) {
      p.secondsLeft = 0;
    } else if (total_ > 0 && p.bytesPerSecond > 0) {
      p.secondsLeft = static_cast<double>(total_ - downloaded) / p.bytesPerSecond;
    }
    fn_(p);
  }

  // This holds a reference, so the callback passed to the constructor must outlive the meter;
  // DownloadModelFile keeps both on its stack.
  const ProgressFunc& fn_;
  std::chrono::milliseconds interval_;
  SteadyClock::time_point start_{}, last_{};
  bool begun_ = false;
  int64_t resumedFrom_ = 0, total_ = 0;
};

// Deletes the partial file and reports why it was rejected.
std::unexpected<Error> reject(const fs::path& part, const std::string& why) {
  std::error_code ec;
  fs::remove(part, ec);
  return Fail(Error::Of(kModelRejected, fmt::format("downloaded file rejected: {}", why)));
}

// One transfer into the partial file. Sets restartFromZero when the server cannot continue it.
struct Transfer {
  int64_t total = 0;
  bool restartFromZero = false;
  bool alreadyComplete = false;
};

Result<Transfer> transfer(const ContextPtr& ctx, const DownloadRequest& req, const fs::path& part,
                          ProgressMeter& meter) {
  // The size of the existing partial file is both the resume point and the start value of the
  // downloaded count.
  const int64_t offset = fileSize(part);
  Transfer out;
  PartFile file;
  bool opened = false;
  std::optional<Error> localErr;
  int64_t downloaded = offset;

  HttpRequest http;
  http.url = req.url;
  http.stall_timeout = req.stallTimeout;
  if (offset > 0) http.headers.push_back({"Range", fmt::format("bytes={}-", offset)});
  http.on_response = [&](long status, const std::map<std::string, std::string>& h) {
    if (status == 206) {
      auto cr = parseContentRange(header(h, "content-range"));
      if (!cr || cr->start != offset) {
        out.restartFromZero = true;  // a range we did not ask for: start over
        return false;
      }
      out.total = cr->total;
    } else if (status == 200) {
      downloaded = 0;  // the server ignored the range and sends the whole file
      out.total = parseInt(header(h, "content-length")).value_or(0);
    } else {
      return false;  // reported from the status below
    }
    // The file is opened only after an accepted answer, so a rejected or failed response leaves
    // the partial file untouched.
    if (auto st = file.Open(part, status == 200); !st) {
      localErr = st.error();
      return false;
    }
    opened = true;
    meter.Begin(downloaded, out.total);
    return true;
  };
  http.on_body = [&](std::string_view chunk) {
    if (auto st = file.Write(chunk); !st) {
      localErr = st.error();
      return false;
    }
    downloaded += static_cast<int64_t>(chunk.size());
    meter.Update(downloaded);
    return true;
  };

  auto resp = HttpDo(ctx, http);
  auto closed = file.Close();
  // A local open or write error takes precedence over the HTTP result, which in turn takes
  // precedence over a sync error from closing.
  if (localErr) return Fail(*localErr);
  if (!resp) return Fail(resp.error());
  if (!closed) return Fail(closed.error());
  if (out.restartFromZero) return out;
  switch (resp->status) {
    case 200:
      if (!opened) {
        // An empty whole-file answer: whatever the partial file held is not this model.
        std::error_code ec;
        if (fs::exists(part, ec)) fs::resize_file(part, 0, ec);
      }
      break;
    case 206:
      break;
    case 416: {
      // The partial file is as long as the model (or longer): check it, or start over.
      auto cr = parseContentRange(header(resp->headers, "content-range"));
      if (cr && cr->total > 0 && cr->total == offset) {
        out.total = cr->total;
        out.alreadyComplete = true;
      } else {
        out.restartFromZero = true;
      }
      return out;
    }
    default:
      return Failf("server answered status {}", resp->status);
  }
  // With no announced size, the file's own length becomes the total, so the size checks that
  // follow always pass.
  if (out.total == 0) out.total = fileSize(part);
  return out;
}

Status verify(const DownloadRequest& req, const fs::path& part) {
  const int64_t size = fileSize(part);
  // Checks run from cheapest to most costly: published size, then header, then checksum. Each
  // mismatch deletes the file, but a failure to read it for hashing keeps it.
  if (req.expectedBytes > 0 && size != req.expectedBytes) {
    return reject(part, fmt::format("{} bytes where the published size is {}", size, req.expectedBytes));
  }
  if (auto h = ReadGgmlHeader(part); !h) return reject(part, h.error().Text());
  if (!req.expectedSha256.empty()) {
    auto sum = sha256Hex(part);
    if (!sum) return Fail(sum.error());
    if (*sum != req.expectedSha256) return reject(part, "its SHA-256 checksum differs from the published one");
  }
  return Ok();
}

Status renameIntoPlace(const fs::path& part, const fs::path& finalPath) {
  // The partial file sits in the same directory as the final path, so the rename replaces the
  // final name in one step. Syncing the directory makes the new name survive a crash; failing to
  // open the directory is ignored.
  if (::rename(part.c_str(), finalPath.c_str()) != 0) return Fail(PathErrorText("rename", part, errno));
  int dir = ::open(finalPath.parent_path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir >= 0) {
    ::fsync(dir);
    ::close(dir);
  }
  return Ok();
}

}  // namespace

// For example, "ggml-base.bin" gives "ggml-base.bin.part".
fs::path PartialPath(const fs::path& finalPath) { return fs::path(finalPath.string() + ".part"); }

Result<fs::path> DownloadModelFile(const ContextPtr& ctx, const DownloadRequest& req, const ProgressFunc& progress) {
  const fs::path part = PartialPath(req.finalPath);
  if (auto st = MkdirAll(req.finalPath.parent_path()); !st) return Fail(st.error());

  ProgressMeter meter(progress, req.progressInterval);
  Transfer done;
  for (int attempt = 0;; ++attempt) {
    auto t = transfer(ctx, req, part, meter);
    if (!t) return Fail(t.error());
    if (!t->restartFromZero) {
      done = *t;
      break;
    }
    std::error_code ec;
    fs::remove(part, ec);
    // Two attempts at most: a restart on the second transfer as well gives up, with the partial
    // file already deleted.
    if (attempt >= 1) return Fail("the server cannot resume the download; try again");
  }

  const int64_t size = fileSize(part);
  // A short file keeps its partial data, so the next call resumes with a Range request. A file
  // longer than announced is deleted instead.
  if (done.total > 0 && size < done.total) {
    return Failf("download stopped at {} of {} bytes; downloading again continues from there", size, done.total);
  }
  if (done.total > 0 && size > done.total) {
    return reject(part, fmt::format("{} bytes where the server announced {}", size, done.total));
  }
  if (auto st = verify(req, part); !st) return Fail(st.error());
  if (auto st = renameIntoPlace(part, req.finalPath); !st) return Fail(st.error());
  // Progress reports the finished file only after it has its final name.
  meter.Final(size);
  return req.finalPath;
}

}  // namespace brisklet::speechmodel
