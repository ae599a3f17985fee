#pragma once
// What a file holds, read from its first bytes rather than its name: a link or a renamed file
// called ".mp4" must not make any file servable.
#include <cstddef>
#include <string_view>

namespace brisklet::app {

// Bytes enough for every signature below.
inline constexpr size_t kSniffBytes = 512;

// The container or format the first bytes show: "isobmff" (MP4, MOV, M4A), "matroska" (MKV,
// WebM), "avi", "wave", "mpegts", "ogg", "flac", "mpeg-audio" (MP3, ADTS AAC), "png", "jpeg",
// "webp", "gif", "webvtt", "subrip"; "" for anything else.
std::string_view SniffMediaFormat(std::string_view head);

// Whether a file named with extension (lower case, with its dot) may hold the format its first
// bytes show. Unknown extensions and unknown contents are never allowed.
bool ContentFitsExtension(std::string_view extension, std::string_view head);

// Whether the first bytes show a video container ffmpeg can take a frame from.
bool IsVideoContent(std::string_view head);

}  // namespace brisklet::app
