#pragma once
// Small JPEG images that stand for videos: thumbnails beside a video, single frames at an instant,
// and the Base64 text the interface shows. Each image is one ffmpeg run, at most 480 px wide.
//
// Tool paths: the first entry (trimmed) is the ffmpeg program; an empty list or entry means "ffmpeg".
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "base/context.h"
#include "base/error.h"

namespace brisklet::ffmpeg {

using ToolPaths = std::vector<std::string>;

// Extension of a path: from the last "." of the last element (the "." included), "" when none.
std::string PathExtension(std::string_view path);

// True when the trimmed path's lower-cased extension is one of .mp4 .webm .mov .m4v .avi .mkv .ogv.
bool IsVideoThumbnailPath(std::string_view path);

// Picks a video's thumbnail frame (the tenth) and scales it to at most 480 px wide; with
// kThumbnailQuality it lets a render run write the clip's thumbnail itself.
std::string ThumbnailFrameFilter();
// The same for a rendered clip of at least two seconds: its thirtieth frame (about one second in),
// after the captions' fade-in and the entry effects, so the picture shows the clip as it plays.
std::string ClipThumbnailFrameFilter();
inline constexpr const char* kThumbnailQuality = "4";  // ffmpeg's -q:v for the JPEG

// The tenth decoded frame of the video (the first one when it has fewer) into outputPath.
Status ExtractFirstFrameJPEG(const ContextPtr& ctx, std::string_view inputPath, std::string_view outputPath,
                             const ToolPaths& toolPaths = {});

// One frame at ms (seek before the input) into outputPath.
Status ExtractFrameAtMs(const ContextPtr& ctx, std::string_view inputPath, std::string_view outputPath, int64_t ms,
                        const ToolPaths& toolPaths = {});

// Marks an image as this program's (extended attribute user.brisklet): only marked images at a
// side-car name are read or replaced later. False when the file system keeps no such attribute.
bool MarkOwnImage(const std::string& path);

// Side-car images: "<abs clean path without extension>_preview.jpg" / "_thumbnail.jpg".
Result<std::string> PreviewImagePath(std::string_view videoPath);
Result<std::string> ThumbnailImagePath(std::string_view videoPath);

// Thumbnails of videos whose folder takes no new file (read-only, say) live in the app's cache
// folder instead: $XDG_CACHE_HOME (or ~/.cache) + "/brisklet/thumbnails", named by the SHA-256
// of the video's absolute clean path + "_thumbnail.jpg". Readers look beside the video first.
std::string ThumbnailCacheDir();
Result<std::string> CachedThumbnailImagePath(std::string_view videoPath);

// Deletes the video and its side-car images (the cached thumbnail too); files already gone are
// not an error.
Status RemoveVideoAndAssociatedPreviews(std::string_view videoPath);

// Standard Base64 (padded, no data-URL prefix) of a non-empty image file.
Result<std::string> LoadImageBase64(std::string_view imagePath);

// A rendered clip's thumbnail path (beside the clip, else in the cache), made (again) when it is
// missing or older than the clip.
Result<std::string> EnsureThumbnailImage(const ContextPtr& ctx, std::string_view videoPath,
                                         const ToolPaths& toolPaths = {});

// Base64 of the existing thumbnail: the program's own image beside the video (marked, see
// MarkOwnImage) or the cached one; "" when there is none. A user's file or a link at the side-car
// name is never read. Never runs the tool.
Result<std::string> GetThumbnailBase64(const ContextPtr& ctx, std::string_view videoPath);

// Base64 of one frame at ms, through a temporary file in scratchDir (the system temporary folder
// when empty) that is always deleted.
Result<std::string> ExtractFrameAtMsBase64(const ContextPtr& ctx, std::string_view videoPath, int64_t ms,
                                           const std::filesystem::path& scratchDir, const ToolPaths& toolPaths = {});

// Base64 of a freshly made thumbnail of a source video (always re-extracted). The video must be
// a regular local file. The image goes to the cache folder, never beside the user's video. It is
// made under a new temporary name in that folder and moved into place whole; a failed run removes
// only that temporary file.
Result<std::string> GenerateThumbnailBase64(const ContextPtr& ctx, std::string_view videoPath,
                                            const ToolPaths& toolPaths = {});

// Standard Base64 encoding with padding.
std::string Base64Encode(std::string_view bytes);

// Creates and closes a new empty file "<prefix><random><suffix>" in folder (the system temporary
// folder when empty).
Result<std::string> CreateEmptyTempFile(const std::filesystem::path& folder, std::string_view prefix,
                                        std::string_view suffix);

}  // namespace brisklet::ffmpeg
