/*
 * Runs the recogniser on one audio file inside a scratch folder and collects its result. Standard
 * output lines of the form "[start --> end] text" go to the segment callback and, measured against
 * the WAV duration, become progress. Standard error "progress =" lines become progress directly.
 * Both kinds of progress pass through one ProgressGate, so the caller sees only rising values.
 * Standard error is also kept in full and attached to failure messages. After the process ends,
 * the JSON written at the output base plus ".json" is read and parsed, then the scratch folder is
 * removed.
 */
#include "infrastructure/whisper/transcriber.h"

#include <stdlib.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <charconv>
#include <system_error>

#include <fmt/format.h>
#include <re2/re2.h>

#include "base/fs.h"
#include "base/process.h"
#include "text/text.h"

namespace brisklet::whisper {

namespace {

namespace fs = std::filesystem;

// Strips one trailing carriage return, so CRLF lines match the patterns and stored diagnostics
// carry no CR.
std::string_view chompCR(std::string_view line) {
  if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
  return line;
}

// An optional '+' is dropped, and the remainder must be a number in its entirety. Empty text or
// text like "12a" gives 0 rather than an error.
int64_t atoiOrZero(std::string_view s) {
  int64_t v = 0;
  if (!s.empty() && s.front() == '+') s.remove_prefix(1);
  auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
  if (ec != std::errc() || p != s.data() + s.size()) return 0;
  return v;
}

// A folder "brisklet-whisper-<random>" in base (or the system temporary folder), removed on scope exit.
class ScratchDir {
 public:
  // An empty base means the system temporary folder; if that lookup itself fails, "/tmp" is used.
  static ::brisklet::Result<ScratchDir> Create(const std::string& base) {
    fs::path dir = base;
    if (dir.empty()) {
      std::error_code ec;
      dir = fs::temp_directory_path(ec);
      if (ec) dir = "/tmp";
    }
    std::string tmpl = (dir / "brisklet-whisper-XXXXXX").string();
    // mkdtemp creates the folder and rewrites the trailing XXXXXX in tmpl in place, so tmpl then
    // names the created folder.
    if (::mkdtemp(tmpl.data()) == nullptr) {
      return Fail(fmt::format("whisper: create temp dir: {}", PathErrorText("mkdirtemp", tmpl, errno)));
    }
    return ScratchDir(tmpl);
  }
  // The moved-from object's path is cleared, so only one owner removes the folder. Copying is
  // deleted for the same reason; removal errors in the destructor are ignored.
  ScratchDir(ScratchDir&& o) noexcept : path_(std::move(o.path_)) { o.path_.clear(); }
  ScratchDir(const ScratchDir&) = delete;
  ~ScratchDir() {
    if (path_.empty()) return;
    std::error_code ec;
    fs::remove_all(path_, ec);
  }
  const fs::path& Path() const { return path_; }

 private:
  explicit ScratchDir(fs::path p) : path_(std::move(p)) {}
  fs::path path_;
};

}  // namespace

// The language always passes through normalizeLanguage, so "" becomes "auto". Transcribe reads the
// result from outBase with ".json" appended.
std::vector<std::string> whisperArgs(const std::string& model, const std::string& audio, const std::string& outBase,
                                     const std::string& language, const std::string& prompt) {
  std::vector<std::string> args = {"-m",
                                   model,
                                   "-f",
                                   audio,
                                   "-ojf",
                                   "-of",
                                   outBase,
                                   "--max-len",
                                   "20",
                                   "--split-on-word",
                                   "--temperature",
                                   "0.0",
                                   "-l",
                                   normalizeLanguage(language)};
  // The prompt is added as given, without trimming; Transcribe passes the output of JoinPrompts,
  // which is already trimmed.
  if (!prompt.empty()) {
    args.push_back("--prompt");
    args.push_back(prompt);
  }
  return args;
}

// Matching uses the normalized code, so "en-US" finds the English sentence; "fr" or "auto" gives
// "".
std::string FillerPrompt(std::string_view language) {
  struct Prompt {
    std::string_view language, text;
  };
  static constexpr std::array kPrompts{
      Prompt{"en", "Um, so, uh, I I think we, er, we started, hmm, right away."},
      Prompt{"pt", "Então, é, hã, eu eu acho que, hum, tipo, a gente começou."},
  };
  const std::string lang = normalizeLanguage(language);
  for (const Prompt& p : kPrompts) {
    if (p.language == lang) return std::string(p.text);
  }
  return "";
}

// For example, ("  um ", "foo bar ") gives "um foo bar", and ("", " x ") gives "x".
std::string JoinPrompts(std::string_view fillers, std::string_view words) {
  const std::string_view a = text::TrimSpace(fillers), b = text::TrimSpace(words);
  if (a.empty()) return std::string(b);
  if (b.empty()) return std::string(a);
  return std::string(a) + " " + std::string(b);
}

std::vector<std::string> promptArgs(const std::string& prompt) {
  std::string_view text = text::TrimSpace(prompt);
  if (text.empty()) return {};
  return {"--prompt", std::string(text)};
}

// For example, "  EN_us " gives "en", "FR" gives "fr", and "  " gives "auto".
std::string normalizeLanguage(std::string_view language) {
  const std::string l = text::ToLowerAscii(text::TrimSpace(language));
  if (l.empty()) return "auto";
  if (l == "en-gb" || l == "en-us" || l == "en_gb" || l == "en_us") return "en";
  if (l == "pt-br" || l == "pt_br") return "pt";
  return l;
}

// Example: "00:01:02.5" splits into "00", "01" and "02.5". The fraction "5" is padded to "500",
// giving 500 + 2000 + 60000 = 62500. "1:30" gives 90000. Only three fraction digits are used, and
// a part that fails to parse counts as 0.
int64_t parseTimestampMs(std::string_view text) {
  std::vector<std::string_view> parts;
  size_t pos = 0;
  for (;;) {
    size_t colon = text.find(':', pos);
    parts.push_back(text.substr(pos, colon == std::string_view::npos ? std::string_view::npos : colon - pos));
    if (colon == std::string_view::npos) break;
    pos = colon + 1;
  }
  if (parts.size() < 2) return 0;
  std::string_view last = parts.back();
  std::string_view secs = last, frac;
  if (auto dot = last.find('.'); dot != std::string_view::npos) {
    secs = last.substr(0, dot);
    frac = last.substr(dot + 1);
  }
  std::string f(frac.substr(0, 3));
  while (f.size() < 3) f += '0';
  int64_t total = atoiOrZero(f) + atoiOrZero(secs) * 1000 + atoiOrZero(parts[parts.size() - 2]) * 60000;
  if (parts.size() >= 3) total += atoiOrZero(parts[0]) * 3600000;
  return total;
}

// The comparison, update and callback all happen under mu_, so concurrent offers reach fn_ in
// rising order. Values of 0 or below never pass, and max_ advances even when fn_ is empty.
void ProgressGate::Offer(int value) {
  MutexLock lock(mu_);
  if (value <= max_) return;
  max_ = value;
  if (fn_) fn_(value);
}

void LineHandlers::StdoutLine(std::string_view raw) const {
  // For example, "[00:00:00.000 --> 00:00:02.500]   Hello" captures the end "00:00:02.500" and the
  // text "Hello"; lines that do not match are ignored.
  static const RE2 kLine(R"(^\[[\d:\.]+\s*-->\s*([\d:\.]+)\]\s+(.+)$)");
  std::string_view line = chompCR(raw);
  std::string end, text;
  if (!RE2::FullMatch(line, kLine, &end, &text)) return;
  std::string_view t = text::TrimSpace(text);
  if (!t.empty() && segment && *segment) (*segment)(std::string(t));
  if (audioMs > 0 && gate) {
    // For example, an end of 2500 ms in 10000 ms of audio gives 25. The value is capped at 99, and
    // an unknown duration (0) skips progress here.
    int64_t pct = parseTimestampMs(end) * 100 / audioMs;
    gate->Offer(static_cast<int>(std::min<int64_t>(pct, 99)));
  }
}

void LineHandlers::StderrLine(std::string_view raw) const {
  std::string_view line = chompCR(raw);
  auto at = line.find("progress =");
  if (at == std::string_view::npos || !gate) return;
  // Skips the 10 characters of "progress =". For example, " 45%" becomes 45; text like "4a" is
  // ignored, and the value is clamped to 0..100.
  std::string_view rest = text::TrimSpace(line.substr(at + 10));
  if (!rest.empty() && rest.back() == '%') rest.remove_suffix(1);
  rest = text::TrimSpace(rest);
  if (!rest.empty() && rest.front() == '+') rest.remove_prefix(1);
  int64_t v = 0;
  auto [p, ec] = std::from_chars(rest.data(), rest.data() + rest.size(), v);
  if (rest.empty() || ec != std::errc() || p != rest.data() + rest.size()) return;
  gate->Offer(static_cast<int>(std::clamp<int64_t>(v, 0, 100)));
}

::brisklet::Result<Result> Transcriber::Transcribe(const ContextPtr& ctx, const std::string& audioPath,
                                                   const std::string& language, const ProgressFunc& progress,
                                                   const SegmentFunc& segment) const {
  // Held for the whole call; its destructor removes the folder after the JSON has been read into
  // memory.
  auto scratch = ScratchDir::Create(tempBase_);
  if (!scratch) return std::unexpected(scratch.error());
  std::string outBase = (scratch->Path() / "out").string();

  ProgressGate gate(progress);
  // handlers points at the local gate and the caller's segment callback, both of which outlive
  // RunProcess.
  LineHandlers handlers{wavDurationMs(audioPath), &gate, &segment};
  std::string diagnostics;  // written by the standard-error reader only, read after it finished

  ProcessOptions opts;
  opts.argv = {bin_};
  auto args = whisperArgs(model_, audioPath, outBase, language,
                          JoinPrompts(keepFillers_ ? FillerPrompt(language) : "", prompt_));
  opts.argv.insert(opts.argv.end(), args.begin(), args.end());
  // With capture off, output reaches this code only through the line callbacks below.
  opts.capture_stdout = false;
  opts.capture_stderr = false;
  opts.on_stdout_line = [&](std::string_view line) { handlers.StdoutLine(line); };
  opts.on_stderr_line = [&](std::string_view line) {
    diagnostics.append(chompCR(line));
    diagnostics += '\n';
    handlers.StderrLine(line);
  };
  auto res = RunProcess(ctx, opts);
  if (!res.status) {
    const Error& cause = res.status.error();
    // An exit code of -1 with no signal is read as the process never starting, so no standard
    // error is attached.
    if (res.exit_code == -1 && res.signal == 0) {
      return Fail(cause.WithText(fmt::format("whisper: start: {}", cause.Text())));
    }
    return Fail(cause.WithText(fmt::format("whisper: run: {}\nstderr: {}", cause.Text(), diagnostics)));
  }

  // If the process succeeded but wrote no file, the read error carries the collected standard
  // error.
  auto data = ReadFile(outBase + ".json");
  if (!data) {
    return Fail(data.error().WithText(
        fmt::format("whisper: read output json: {}\nstderr: {}", data.error().Text(), diagnostics)));
  }
  return parseResultJSON(*data);
}

}  // namespace brisklet::whisper
