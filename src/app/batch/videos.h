#pragma once
// Which files a batch run processes: the videos named on the command line and those directly in
// the folders named there, in a stable order, then this task's share of them.
#include <filesystem>
#include <string>
#include <vector>

#include "base/error.h"

namespace brisklet::batch {

// Files named are taken as they are (a broken one is reported by the run, not dropped here);
// folders give their video files by extension (.mp4, .mov, .mkv, .webm, .avi, .m4v, .mpg, .mpeg,
// .ts), sorted by name, without descending. Paths are made absolute; duplicates go. A name that
// does not exist is an error. Folders named that hold no video are added to emptyFolders when given.
Result<std::vector<std::filesystem::path>> CollectVideos(const std::vector<std::string>& inputs,
                                                         std::vector<std::filesystem::path>* emptyFolders = nullptr);

// Every count-th video starting at index (0-based): shard K of N of an array job.
std::vector<std::filesystem::path> ShardOf(const std::vector<std::filesystem::path>& videos, int index, int count);

}  // namespace brisklet::batch
