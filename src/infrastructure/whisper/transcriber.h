#pragma once
// Runs the whisper-cli speech recogniser on a 16 kHz mono WAV file: streams its recognised lines
// and progress to the caller, reads the full JSON result it writes, and turns segments into
// phrases and sub-word tokens into words with millisecond timings.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "base/context.h"
#include "base/error.h"
#include "base/mutex.h"

namespace brisklet::whisper {

struct Phrase {
  std::string Text;
  int64_t StartMs = 0;
  int64_t EndMs = 0;
  bool operator==(const Phrase&) const = default;
};

struct Word {
  std::string Text;
  int64_t StartMs = 0;
  int64_t EndMs = 0;
  double Confidence = 0;
  bool operator==(const Word&) const = default;
};

struct Result {
  std::string Language;  // as detected by the program
  std::vector<Phrase> Phrases;
  std::vector<Word> Words;
};

using ProgressFunc = std::function<void(int)>;
using SegmentFunc = std::function<void(const std::string&)>;

class Transcriber {
 public:
  // tempBase: folder for scratch folders; empty means the system's temporary folder.
  // keepFillers: prompt the recogniser so it writes hesitations ("um", "é") instead of dropping them.
  // prompt: text offered to the recogniser as earlier speech (words it should prefer); may be empty.
  Transcriber(std::string binPath, std::string modelPath, std::string tempBase, bool keepFillers = false,
              std::string prompt = {})
      : bin_(std::move(binPath)),
        model_(std::move(modelPath)),
        tempBase_(std::move(tempBase)),
        prompt_(std::move(prompt)),
        keepFillers_(keepFillers) {}

  // Both callbacks may be empty. The scratch folder is removed before returning, whatever happens.
  ::brisklet::Result<Result> Transcribe(const ContextPtr& ctx, const std::string& audioPath,
                                        const std::string& language, const ProgressFunc& progress,
                                        const SegmentFunc& segment) const;

 private:
  std::string bin_, model_, tempBase_, prompt_;
  bool keepFillers_ = false;
};

// Cleans the phrase list: drops too short phrases, joins phrases separated by small gaps and splits
// long ones by words. Settings below 1 take the defaults (4000, 100 and 50 ms).
std::vector<Phrase> PostProcess(const std::vector<Phrase>& phrases, int64_t maxPhraseMs = 0, int64_t minPhraseMs = 0,
                                int64_t mergeGapMs = 0);

// Duration of a WAV file in milliseconds; 0 when it cannot tell.
int64_t wavDurationMs(const std::filesystem::path& path);

// --- pieces of the runner, exposed for tests ---

// The program's argument list after its name; a non-empty prompt is passed as the initial prompt.
std::vector<std::string> whisperArgs(const std::string& model, const std::string& audio, const std::string& outBase,
                                     const std::string& language, const std::string& prompt = "");
// A short disfluent sentence in the language (after normalizeLanguage) that makes the recogniser keep
// filler words; "" for languages without one and for "auto" (a prompt in another language would
// pull recognition towards it).
std::string FillerPrompt(std::string_view language);
// The prompt option: {"--prompt", text} for a text that is not blank, else nothing. One prompt
// goes to the program: every source of prompt words joins its text into this one argument.
std::vector<std::string> promptArgs(const std::string& prompt);
// The one prompt text of a run: the filler sentence and the glossary words, blank parts left out.
std::string JoinPrompts(std::string_view fillers, std::string_view words);
// Trimmed, lower-cased; "" -> "auto"; en-gb/en-us/en_gb/en_us -> "en"; pt-br/pt_br -> "pt".
std::string normalizeLanguage(std::string_view language);
// "hh:mm:ss.fff" (or "mm:ss.fff") in milliseconds; fewer than two parts gives 0.
int64_t parseTimestampMs(std::string_view text);

// A recognition token as read from the result file.
struct Token {
  std::string Text;
  int64_t FromMs = 0;
  int64_t ToMs = 0;
  double P = 0;
};
// Joins one segment's tokens into words (see the result-file notes in transcriber.cpp).
std::vector<Word> mergeTokens(const std::vector<Token>& tokens, int64_t segFromMs, int64_t segToMs);

// Makes the program's hand-written JSON valid (raw control characters escaped, bytes outside valid
// UTF-8 kept as private-use code points) so one odd token cannot lose the whole result.
std::string RepairResultJSON(std::string_view text);
// Turns those code points back into bytes; whatever is still not UTF-8 becomes U+FFFD.
std::string RestoreTokenBytes(std::string_view text);

// Decodes the program's JSON result into phrases and words.
::brisklet::Result<Result> parseResultJSON(std::string_view text);

// Passes on only values strictly above every value passed before (starting at 0); safe for
// concurrent callers, and the callback sees the values in rising order.
class ProgressGate {
 public:
  explicit ProgressGate(ProgressFunc fn) : fn_(std::move(fn)) {}
  void Offer(int value);

 private:
  Mutex mu_;
  int max_ GUARDED_BY(mu_) = 0;
  ProgressFunc fn_;
};

// Reacts to one line of the program's standard output / standard error.
struct LineHandlers {
  int64_t audioMs = 0;
  ProgressGate* gate = nullptr;
  const SegmentFunc* segment = nullptr;
  void StdoutLine(std::string_view line) const;
  void StderrLine(std::string_view line) const;
};

}  // namespace brisklet::whisper
