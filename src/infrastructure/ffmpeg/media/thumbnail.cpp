#include "infrastructure/ffmpeg/media/thumbnail.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <system_error>

#include <fmt/format.h>
#include <openssl/evp.h>

#include "base/fs.h"
#include "base/path_text.h"
#include "base/process.h"
#include "base/scoped_file.h"
#include "text/text.h"

namespace brisklet::ffmpeg {
namespace {

namespace fs = std::filesystem;

constexpr const char* kScaleFilter = "scale='min(480,iw)':-2";
// Images on their way to a side-car name.
constexpr std::string_view kImageTempPrefix = ".brisklet-img-";
constexpr int kFirstFrameIndex = 9;
constexpr int kClipFrameIndex = 29;

std::string ResolveThumbnailBin(const ToolPaths& toolPaths) {
  if (toolPaths.empty()) return "ffmpeg";
  std::string bin = text::Trimmed(toolPaths.front());
  return bin.empty() ? "ffmpeg" : bin;
}

// Absolute and lexically clean, without a trailing separator (except for the root).
Result<std::string> AbsClean(const std::string& path) {
  if (auto st = CheckPathText(path); !st) return std::unexpected(st.error());
  std::error_code ec;
  fs::path abs = fs::absolute(fs::path(path), ec);
  if (ec) return Fail(ec.message());
  std::string out = abs.lexically_normal().string();
  while (out.size() > 1 && out.back() == '/') out.pop_back();
  return out;
}

// stat(2) with a Go-style error text ("stat /x: no such file or directory").
struct StatResult {
  struct stat st {};
  int err = 0;
};
StatResult Stat(const std::string& path) {
  StatResult r;
  if (::stat(path.c_str(), &r.st) != 0) r.err = errno;
  return r;
}
Error StatError(const std::string& path, int err) { return Error(PathErrorText("stat", path, err)); }

bool MtimeBefore(const struct stat& a, const struct stat& b) {
  if (a.st_mtim.tv_sec != b.st_mtim.tv_sec) return a.st_mtim.tv_sec < b.st_mtim.tv_sec;
  return a.st_mtim.tv_nsec < b.st_mtim.tv_nsec;
}

// Removes a file; a file already gone (or a name too long to exist) is fine. Go-style
// "remove <path>: <reason>" otherwise.
Status RemoveIfExists(const std::string& path) {
  if (auto st = CheckPathText(path); !st) return st;
  if (::unlink(path.c_str()) == 0 || errno == ENOENT || errno == ENAMETOOLONG) return Ok();
  return Fail(PathErrorText("remove", path, errno));
}

// Runs ffmpeg and checks the image it should have written. failPrefix leads a failed run's
// message ("extract thumbnail ffmpeg [out.jpg]"), missingPrefix the missing/empty output ones.
Status RunStillImage(const ContextPtr& ctx, const ToolPaths& toolPaths, std::vector<std::string> args,
                     const std::string& failPrefix, const std::string& missingPrefix, const std::string& output) {
  ProcessOptions opts;
  opts.argv.reserve(args.size() + 1);
  opts.argv.push_back(ResolveThumbnailBin(toolPaths));
  for (auto& a : args) opts.argv.push_back(std::move(a));
  opts.combine_output = true;
  ProcessResult res = RunProcess(ctx, opts);
  if (!res.status) {
    return Fail(
        res.status.error().WithText(fmt::format("{}: {}\n{}", failPrefix, res.status.error().Text(), res.stdout_text)));
  }
  StatResult st = Stat(output);
  if (st.err != 0) {
    Error cause = StatError(output, st.err);
    return Fail(cause.WithText(fmt::format("{}: output not created: {}", missingPrefix, cause.Text())));
  }
  if (st.st.st_size == 0) return Failf("{}: output is empty", missingPrefix);
  return Ok();
}

Status RunThumbnailExtractCommand(const ContextPtr& ctx, const std::string& input, const std::string& output,
                                  const std::string& filter, const ToolPaths& toolPaths) {
  std::string prefix = fmt::format("extract thumbnail ffmpeg [{}]", output);
  return RunStillImage(ctx, toolPaths,
                       {"-hide_banner", "-loglevel", "error", "-y", "-i", input, "-frames:v", "1", "-vf", filter,
                        "-q:v", kThumbnailQuality, output},
                       prefix, prefix, output);
}

Result<std::string> SidecarPath(std::string_view videoPath, std::string_view label, std::string_view suffix) {
  std::string path = text::Trimmed(videoPath);
  if (path.empty()) return Failf("{}: empty video path", label);
  if (!IsVideoThumbnailPath(path)) return Failf("{}: unsupported video extension: {}", label, PathExtension(path));
  auto abs = AbsClean(path);
  if (!abs) return Fail(abs.error().WithText(fmt::format("{}: abs path: {}", label, abs.error().Text())));
  std::string base = *abs;
  base.resize(base.size() - PathExtension(base).size());
  return base + std::string(suffix);
}

std::string Sha256Hex(std::string_view bytes) {
  unsigned char md[EVP_MAX_MD_SIZE];
  unsigned int n = 0;
  EVP_Digest(bytes.data(), bytes.size(), md, &n, EVP_sha256(), nullptr);
  std::string hex;
  for (unsigned int i = 0; i < n; ++i) hex += fmt::format("{:02x}", md[i]);
  return hex;
}

// Side-car images this program wrote carry this extended attribute, so a later run may replace
// them; any other file at a side-car name (the user's own picture, a link) is left alone.
constexpr const char* kOwnImageAttr = "user.brisklet";
constexpr std::string_view kOwnImageValue = "image";

bool IsOwnImage(const std::string& path) {
  char value[16];
  ssize_t n = ::lgetxattr(path.c_str(), kOwnImageAttr, value, sizeof value);
  return n == static_cast<ssize_t>(kOwnImageValue.size()) && std::string_view(value, n) == kOwnImageValue;
}

enum class NameState { Free, Own, Foreign };

enum class ThumbnailPlace { BesideClip, Cache };

// What is at a side-car name now; a link is never followed.
NameState SidecarNameState(const std::string& path) {
  struct stat st {};
  if (::lstat(path.c_str(), &st) != 0) return errno == ENOENT ? NameState::Free : NameState::Foreign;
  return S_ISREG(st.st_mode) && IsOwnImage(path) ? NameState::Own : NameState::Foreign;
}

// Moves the finished temporary file to target. A free name is taken without replacing whatever
// may have appeared there meanwhile; an own image is replaced. False when the name is not (or
// no longer) free for this program.
bool PlaceImage(const std::string& tmp, const std::string& target, NameState state) {
  if (state == NameState::Own) return ::rename(tmp.c_str(), target.c_str()) == 0;
  if (::renameat2(AT_FDCWD, tmp.c_str(), AT_FDCWD, target.c_str(), RENAME_NOREPLACE) == 0) return true;
  if (errno != EINVAL && errno != ENOSYS) return false;
  // File systems without that rename: a link never replaces a name either.
  if (::link(tmp.c_str(), target.c_str()) == 0) {
    ::unlink(tmp.c_str());
    return true;
  }
  return false;
}

// An empty file "<prefix><random><suffix>" in dir, made here (never an existing name).
Result<std::string> CreateTempIn(const fs::path& dir, std::string_view prefix, std::string_view suffix) {
  std::string tmpl = (dir / fmt::format("{}XXXXXX{}", prefix, suffix)).string();
  int fd = ::mkstemps(tmpl.data(), static_cast<int>(suffix.size()));
  if (fd < 0) return Fail(PathErrorText("open", (dir / fmt::format("{}*{}", prefix, suffix)).string(), errno));
  ::close(fd);
  return tmpl;
}

// Extracts the thumbnail into a new file of the target's folder, marks it as this program's and
// moves it to target. Nothing but that new file is ever written or removed. False when the
// folder takes no new file or the name is not free for this program; an error when the tool
// failed.
Result<bool> WriteImageVia(const ContextPtr& ctx, const std::string& video, const std::string& target, NameState state,
                           const ToolPaths& toolPaths) {
  auto tmp = CreateTempIn(fs::path(target).parent_path(), kImageTempPrefix, ".jpg");
  if (!tmp) return false;
  ScopedFile removeTmp{*tmp};
  if (auto st = ExtractFirstFrameJPEG(ctx, video, *tmp, toolPaths); !st) return Fail(st.error());
  // The temporary file is private; the image is for everyone who may see the video. The mark is
  // best effort: without it the image is simply never replaced in place later.
  (void)::chmod(tmp->c_str(), 0644);
  (void)MarkOwnImage(*tmp);
  if (!PlaceImage(*tmp, target, state)) return false;
  removeTmp.Release();  // it is the image now
  return true;
}

// Makes the thumbnail of the video (absolute, clean, a regular file). A rendered clip's goes
// beside it when that name is free or holds an earlier thumbnail of this program; a source
// video's, and any the folder or name refuses (read-only, too long, a user's own file or a link
// there), go to the app's cache folder: the user's own folders gain no files they did not ask for.
Result<std::string> WriteThumbnail(const ContextPtr& ctx, const std::string& abs, const ToolPaths& toolPaths,
                                   ThumbnailPlace place) {
  if (place == ThumbnailPlace::BesideClip) {
    auto beside = ThumbnailImagePath(abs);
    if (!beside) return Fail(beside.error());
    if (NameState state = SidecarNameState(*beside); state != NameState::Foreign) {
      auto placed = WriteImageVia(ctx, abs, *beside, state, toolPaths);
      if (!placed) return Fail(placed.error());
      if (*placed) return beside;
    }
  }
  auto cached = CachedThumbnailImagePath(abs);
  if (!cached) return Fail(cached.error());
  if (auto st = MkdirAll(fs::path(*cached).parent_path(), fs::perms(0700)); !st) return Fail(st.error());
  auto placed = WriteImageVia(ctx, abs, *cached, NameState::Own, toolPaths);
  if (!placed) return Fail(placed.error());
  if (!*placed)
    return Failf("write thumbnail: the cache folder {} takes no file", fs::path(*cached).parent_path().string());
  return cached;
}

// The existing thumbnail of the video: the newer of the program's own image beside it and the
// cached one (a video whose folder became read-only keeps an old side-car while newer ones go to
// the cache); "" when neither exists. Whatever else holds the side-car name (the user's own
// picture, a link) is not a thumbnail of this program and is never read.
Result<std::string> ExistingThumbnail(std::string_view videoPath, StatResult* found) {
  auto beside = ThumbnailImagePath(videoPath);
  if (!beside) return Fail(beside.error());
  StatResult st;
  st.err = ENOENT;
  if (SidecarNameState(*beside) == NameState::Own) st = Stat(*beside);
  auto cached = CachedThumbnailImagePath(videoPath);
  if (!cached && st.err != 0) return Fail(cached.error());
  if (cached) {
    if (StatResult cst = Stat(*cached); cst.err == 0 && (st.err != 0 || MtimeBefore(st.st, cst.st))) {
      if (found) *found = cst;
      return cached;
    }
  }
  // Missing, or a name too long to exist: no thumbnail.
  if (st.err == ENOENT || st.err == ENAMETOOLONG) return std::string();
  // Beside the video, or the reason it could not be looked at.
  if (found) *found = st;
  return beside;
}

}  // namespace

bool MarkOwnImage(const std::string& path) {
  return ::setxattr(path.c_str(), kOwnImageAttr, kOwnImageValue.data(), kOwnImageValue.size(), 0) == 0;
}

std::string ThumbnailCacheDir() {
  fs::path base;
  if (const char* xdg = std::getenv("XDG_CACHE_HOME"); xdg && *xdg && fs::path(xdg).is_absolute()) {
    base = xdg;
  } else if (const char* home = std::getenv("HOME"); home && *home) {
    base = fs::path(home) / ".cache";
  } else {
    base = fs::temp_directory_path();
  }
  return (base / "brisklet" / "thumbnails").string();
}

Result<std::string> CachedThumbnailImagePath(std::string_view videoPath) {
  std::string path = text::Trimmed(videoPath);
  if (path.empty()) return Fail("cached thumbnail path: empty video path");
  auto abs = AbsClean(path);
  if (!abs) return Fail(abs.error().WithText(fmt::format("cached thumbnail path: abs path: {}", abs.error().Text())));
  return (fs::path(ThumbnailCacheDir()) / (Sha256Hex(*abs) + "_thumbnail.jpg")).string();
}

std::string Base64Encode(std::string_view bytes) {
  std::string out(4 * ((bytes.size() + 2) / 3), '\0');
  if (bytes.empty()) return out;
  int n = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                          reinterpret_cast<const unsigned char*>(bytes.data()), static_cast<int>(bytes.size()));
  out.resize(static_cast<size_t>(n));
  return out;
}

Result<std::string> CreateEmptyTempFile(const std::filesystem::path& folder, std::string_view prefix,
                                        std::string_view suffix) {
  fs::path dir = folder;
  if (dir.empty()) {
    std::error_code ec;
    dir = fs::temp_directory_path(ec);
    if (ec) dir = "/tmp";
  }
  return CreateTempIn(dir, prefix, suffix);
}

std::string PathExtension(std::string_view path) {
  for (size_t i = path.size(); i > 0; --i) {
    char c = path[i - 1];
    if (c == '.') return std::string(path.substr(i - 1));
    if (c == '/' || c == '\\') break;
  }
  return "";
}

std::string ThumbnailFrameFilter() { return fmt::format("select=eq(n\\,{}),{}", kFirstFrameIndex, kScaleFilter); }
std::string ClipThumbnailFrameFilter() { return fmt::format("select=eq(n\\,{}),{}", kClipFrameIndex, kScaleFilter); }

bool IsVideoThumbnailPath(std::string_view path) {
  static const std::vector<std::string> kVideo = {".mp4", ".webm", ".mov", ".m4v", ".avi", ".mkv", ".ogv"};
  std::string ext = text::ToLowerAscii(PathExtension(text::Trimmed(path)));
  return std::find(kVideo.begin(), kVideo.end(), ext) != kVideo.end();
}

Status ExtractFirstFrameJPEG(const ContextPtr& ctx, std::string_view inputPath, std::string_view outputPath,
                             const ToolPaths& toolPaths) {
  std::string input = text::Trimmed(inputPath), output = text::Trimmed(outputPath);
  if (input.empty()) return Fail("extract thumbnail: empty input path");
  if (output.empty()) return Fail("extract thumbnail: empty output path");
  if (!IsVideoThumbnailPath(input))
    return Failf("extract thumbnail: unsupported video extension: {}", PathExtension(input));

  if (RunThumbnailExtractCommand(ctx, input, output, ThumbnailFrameFilter(), toolPaths)) return Ok();
  // Videos shorter than ten frames write nothing with the select filter: take the first frame.
  return RunThumbnailExtractCommand(ctx, input, output, kScaleFilter, toolPaths);
}

Status ExtractFrameAtMs(const ContextPtr& ctx, std::string_view inputPath, std::string_view outputPath, int64_t ms,
                        const ToolPaths& toolPaths) {
  std::string input = text::Trimmed(inputPath), output = text::Trimmed(outputPath);
  if (input.empty()) return Fail("extract frame: empty input path");
  if (output.empty()) return Fail("extract frame: empty output path");
  if (!IsVideoThumbnailPath(input)) return Failf("extract frame: unsupported extension: {}", PathExtension(input));

  std::string seconds = fmt::format("{:.3f}", static_cast<double>(ms) / 1000.0);
  return RunStillImage(ctx, toolPaths,
                       {"-hide_banner", "-loglevel", "error", "-y", "-ss", seconds, "-i", input, "-frames:v", "1",
                        "-vf", kScaleFilter, "-q:v", kThumbnailQuality, output},
                       fmt::format("extract frame at {}ms [{}]", ms, output), fmt::format("extract frame at {}ms", ms),
                       output);
}

Result<std::string> PreviewImagePath(std::string_view videoPath) {
  return SidecarPath(videoPath, "preview image path", "_preview.jpg");
}

Result<std::string> ThumbnailImagePath(std::string_view videoPath) {
  return SidecarPath(videoPath, "thumbnail image path", "_thumbnail.jpg");
}

Status RemoveVideoAndAssociatedPreviews(std::string_view videoPath) {
  std::string path = text::Trimmed(videoPath);
  if (path.empty()) return Ok();
  if (auto st = RemoveIfExists(path); !st) return FailWrap("remove video", st.error());
  if (auto preview = PreviewImagePath(path)) {
    if (auto st = RemoveIfExists(*preview); !st) return FailWrap("remove preview image", st.error());
  }
  if (auto thumb = ThumbnailImagePath(path)) {
    if (auto st = RemoveIfExists(*thumb); !st) return FailWrap("remove thumbnail image", st.error());
  }
  if (auto cached = CachedThumbnailImagePath(path)) {
    if (auto st = RemoveIfExists(*cached); !st) return FailWrap("remove thumbnail image", st.error());
  }
  return Ok();
}

Result<std::string> LoadImageBase64(std::string_view imagePath) {
  std::string path = text::Trimmed(imagePath);
  if (path.empty()) return Fail("load image base64: empty image path");
  auto data = ReadFile(path);
  if (!data) return FailWrap("load image base64: read file", data.error());
  if (data->empty()) return Fail("load image base64: empty image file");
  return Base64Encode(*data);
}

Result<std::string> EnsureThumbnailImage(const ContextPtr& ctx, std::string_view videoPath,
                                         const ToolPaths& toolPaths) {
  auto abs = LocalMediaFile(videoPath);
  if (!abs) return FailWrap("ensure thumbnail", abs.error());
  StatResult src = Stat(*abs);
  if (src.err != 0) return FailWrap("ensure thumbnail: stat source", StatError(*abs, src.err));

  StatResult existing;
  auto current = ExistingThumbnail(*abs, &existing);
  if (!current) return Fail(current.error());
  if (!current->empty() && existing.err == 0 && !MtimeBefore(existing.st, src.st)) return *current;
  return WriteThumbnail(ctx, *abs, toolPaths, ThumbnailPlace::BesideClip);
}

Result<std::string> GetThumbnailBase64(const ContextPtr& ctx, std::string_view videoPath) {
  StatResult st;
  auto thumb = ExistingThumbnail(videoPath, &st);
  if (!thumb) return Fail(thumb.error());
  if (thumb->empty()) return std::string();
  if (st.err != 0) return FailWrap("get thumbnail base64: stat thumbnail", StatError(*thumb, st.err));
  auto data = LoadImageBase64(*thumb);
  if (!data) return FailWrap("get thumbnail base64", data.error());
  return data;
}

Result<std::string> ExtractFrameAtMsBase64(const ContextPtr& ctx, std::string_view videoPath, int64_t ms,
                                           const std::filesystem::path& scratchDir, const ToolPaths& toolPaths) {
  if (!IsVideoThumbnailPath(videoPath)) {
    return Failf("extract frame base64: unsupported extension: {}", PathExtension(text::Trimmed(videoPath)));
  }
  auto tmp = CreateEmptyTempFile(scratchDir, "brisklet_txframe_", ".jpg");
  if (!tmp) return FailWrap("extract frame base64: create temp", tmp.error());
  const ScopedFile removeTmp{*tmp};

  if (auto st = ExtractFrameAtMs(ctx, videoPath, *tmp, ms, toolPaths); !st) {
    return FailWrap("extract frame base64", st.error());
  }
  auto data = ReadFile(*tmp);
  if (!data) return FailWrap("extract frame base64: read", data.error());
  if (data->empty()) return Fail("extract frame base64: empty output");
  return Base64Encode(*data);
}

Result<std::string> GenerateThumbnailBase64(const ContextPtr& ctx, std::string_view videoPath,
                                            const ToolPaths& toolPaths) {
  constexpr std::string_view kCtx = "generate thumbnail base64";
  auto abs = LocalMediaFile(videoPath);
  if (!abs) return FailWrap(kCtx, abs.error());
  auto thumb = WriteThumbnail(ctx, *abs, toolPaths, ThumbnailPlace::Cache);
  if (!thumb) return FailWrap(kCtx, thumb.error());
  auto data = LoadImageBase64(*thumb);
  if (!data) return FailWrap(kCtx, data.error());
  return data;
}

}  // namespace brisklet::ffmpeg
