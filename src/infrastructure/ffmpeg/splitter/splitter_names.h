#pragma once
// Names of render outputs: file-name tokens, short hashes, the part id of each clip, the job
// folder, and the 230-character path budget every output path must fit.
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"

namespace brisklet::ffmpeg {

inline constexpr size_t kMaxOutputPathChars = 230;
// Room kept below the budget when a job folder is planned (platform folder and clip names).
inline constexpr size_t kJobFolderReserve = 40;

// Trimmed; every run outside [A-Za-z0-9_-] becomes "_", runs of "_" collapse, "_" trimmed from
// both ends; "video" when nothing is left.
std::string SanitizePathToken(std::string_view text);
// The SHA-256 of text in lower-case hex, cut to n digits (empty for n <= 0).
std::string shortHashHex(std::string_view text, int n);
// The sanitised text, at most maxChars long: a prefix, "_" and a 6-digit hash when cut.
std::string ShortPathToken(std::string_view text, int maxChars);
// 8 lower-case hex digits from the secure random source.
std::string newShortPartID();
// folder/name when it fits the budget, else folder/fallback, else an error naming the budget.
Result<std::string> joinWithBudget(std::string_view folder, std::string_view name, std::string_view fallback);
// Each part sanitised (and shortened past 200 characters), joined under base.
std::string SafeJoin(std::string_view base, const std::vector<std::string>& parts);
// "<short stem>_<id>", or "cut_<id>" when the stem leaves nothing.
std::string buildUniqueFolderName(std::string_view stem, std::string_view id);
// The job folder under parent for a source stem (not created).
std::string PlanUniqueCutOutputBase(std::string_view parent, std::string_view stem);
// The source's lower-cased extension with its dot (".mp4" when there is none).
std::string sourceExtension(std::string_view path);
// The base name of a path without its extension (same extension rule as sourceExtension).
std::string sourceStem(std::string_view path);
// Longest title part of a clip's file name.
inline constexpr size_t kTitleSlugChars = 40;

// A title as a part of a file name: lower-case ASCII letters and digits (Latin letters lose their
// accents, apostrophes vanish), every other run one "-", none at either end, cut at a "-" where
// one is near to at most maxChars; empty when nothing is left (a title in another script).
std::string TitleSlug(std::string_view title, size_t maxChars = kTitleSlugChars);
// A clip's file name: "<prefix>_<title slug>_part_<id><ext>", or "<prefix>_part_<id><ext>" when
// the title gives no slug. prefix is an already sanitised platform prefix.
std::string ClipFileName(std::string_view prefix, std::string_view title, std::string_view id, std::string_view ext);
// The title slug in a clip file name that ClipFileName made with prefix; empty when it has none.
std::string ClipNameSlug(std::string_view fileName, std::string_view prefix);
// folder/ClipFileName(...) within the path budget: without the title when that is too long,
// else "c_<id><ext>", else an error naming the budget.
Result<std::string> ClipOutputPath(std::string_view folder, std::string_view prefix, std::string_view title,
                                   std::string_view id, std::string_view ext);

// A text in double quotes with Go-style escapes (the "%q" of messages).
std::string quoteText(std::string_view text);

}  // namespace brisklet::ffmpeg
