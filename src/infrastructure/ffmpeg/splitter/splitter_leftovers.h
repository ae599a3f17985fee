#pragma once
// What a render leaves in its job folder when it does not finish. A clip is encoded under a
// temporary name in its own folder (".brisklet-part-<id>.<ext>", its thumbnail
// ".brisklet-part-<id>_thumbnail.jpg"; the first run of a two-run clip ".brisklet-pass1-<id>.<ext>")
// and takes its final name only when the run succeeded. A job that fails, is cancelled or is
// killed may still leave temporaries, clips of platforms that failed, or empty folders; these
// helpers remove exactly those, by the names this program gives, and nothing else.
#include <filesystem>
#include <set>
#include <string>
#include <string_view>

namespace brisklet::ffmpeg {

// The temporary name a clip is encoded under: ".brisklet-part-<id><ext>" in folder.
std::string TempClipPath(std::string_view folder, std::string_view id, std::string_view ext);
// The temporary name of the first run of a two-run clip: ".brisklet-pass1-<id><ext>".
std::string TempPassPath(std::string_view folder, std::string_view id, std::string_view ext);

// True for a temporary name of a clip, its thumbnail, a first run or a side-car image.
bool IsRenderTemporaryName(std::string_view name);
// True for a name this program gives a finished clip or its thumbnail
// ("<prefix>_part_<id>.<ext>", "<prefix>_<title>_part_<id>.<ext>", "c_<id>.<ext>", each with
// "_thumbnail.jpg").
bool IsRenderOutputName(std::string_view name);

// In jobDir and its platform folders: removes every temporary, and every clip or thumbnail this
// program names that keep does not hold (clips of failed platforms, of a cancelled or killed
// job); then the platform folders and jobDir when they are left empty. Returns how many
// entries went. A file of any other name keeps its folder.
int RemoveJobLeftovers(const std::filesystem::path& jobDir, const std::set<std::string>& keep);

}  // namespace brisklet::ffmpeg
