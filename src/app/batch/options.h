#pragma once
// The command line of `brisklet batch`: what to process and how.
#include <string>
#include <vector>

#include "base/error.h"

namespace brisklet::batch {

// How progress reaches the user.
enum class ProgressMode { kAuto, kJSON };

struct Options {
  std::vector<std::string> inputs;  // videos and folders of videos
  std::string outputDir;            // empty: the configured output folder
  std::string language = "auto";
  std::vector<std::string> platforms = {"instagram"};
  std::vector<std::string> formats;  // output shapes; empty: the vertical 9:16 alone
  int maxClips = 3;
  bool captions = true;
  std::string loudness;    // "-14", "-16", "off"; empty: the user's "Even loudness" setting
  bool dryRun = false;     // transcribe and suggest, render nothing
  bool autoFrame = false;  // focus keyframes that follow the speaker, for cuts without their own
  bool tighten = false;    // remove fillers and long pauses, for cuts without removals of their own
  bool force = false;      // redo transcriptions and clips already made
  bool json = false;       // one JSON event per line on stdout
  bool verbose = false;    // the program's log lines on the terminal too (a log file always has them)
  int shardIndex = 0;      // this task takes every shardCount-th video from shardIndex
  int shardCount = 1;
  std::string reportPath;  // empty: batch-report.json (per shard) in the output or first folder
  bool help = false;
};

inline constexpr const char* kUsage =
    "usage: brisklet batch [options] <video or folder>...\n"
    "\n"
    "Transcribes each video, suggests cuts, renders the best ones and writes batch-report.json.\n"
    "Videos already transcribed and clips already rendered are reused (see --force).\n"
    "\n"
    "options:\n"
    "  --output DIR        folder for the clips and the report (default: the configured output folder)\n"
    "  --language CODE     transcription language, e.g. en or pt (default: auto)\n"
    "  --platforms LIST    comma-separated: instagram, youtube_shorts, tiktok (default: instagram)\n"
    "  --formats LIST      comma-separated output shapes: 9:16, 4:5, 1:1, 16:9 (default: 9:16)\n"
    "  --max-clips N       clips per video, best scores first (default: 3)\n"
    "  --captions on|off   burn captions into the clips (default: on)\n"
    "  --loudness -14|-16|off  even the clips' loudness to this many LUFS, or leave it (default: the setting, -14)\n"
    "  --auto-frame        follow the speaker with the crop (cuts without focus points of their own)\n"
    "  --tighten           remove fillers and long pauses (cuts without removals of their own)\n"
    "  --shard K/N         take every N-th video starting at the K-th (0-based), for array jobs\n"
    "  --report FILE       where the report goes\n"
    "  --dry-run           transcribe and suggest only\n"
    "  --force             transcribe and render again what was already done\n"
    "  --json              one JSON event per line on stdout instead of progress bars\n"
    "  --verbose           show the program's log (commands run, steps) above the progress bars\n"
    "  -h, --help          this text\n";

// The options of the arguments after "batch"; an error text says what is wrong with them.
Result<Options> ParseOptions(const std::vector<std::string>& args);

}  // namespace brisklet::batch
