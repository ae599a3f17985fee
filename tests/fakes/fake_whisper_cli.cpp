// A stand-in for whisper-cli. It accepts exactly the options the recogniser runner passes:
//   -m MODEL -f AUDIO -ojf -of OUTBASE --max-len N --split-on-word --temperature T -l LANG [--prompt TEXT]
// (or "-h" alone, which prints the usage) and rejects anything else. It checks that the audio is
// a 16 kHz mono 16-bit PCM WAV file, prints each recognised segment on standard output
// ("[00:00:01.000 --> 00:00:02.500]   text"), prints "progress = N%" lines on standard error, and writes OUTBASE.json
// with "result.language" and "transcription" segments (offsets, text, tokens with text/offsets/p).
//
// What it "recognises" comes from a JSON script: the file named by FAKE_WHISPER_SCRIPT, else
// MODEL.script.json, else nothing (no segments). Script members, all optional:
//   "language": detected language (default: the -l value, "en" for auto)
//   "segments": [{"from": ms, "to": ms, "text": " Hello, world!", "tokens": [{"text","from","to","p"}]}]
//               without "tokens", tokens are made from the words: "[_BEG_]", " Hello", ",", " world",
//               "!", "[_TT_N]" with the span shared evenly and falling probabilities
//   "word_mark": true makes word-start tokens begin with U+2581 instead of a space
//   "progress": [percentages] printed on standard error (default: one per segment, then 100)
//   "line_delay_ms": pause before each segment line
//   "mode": "ok" (default) | "fail" (print "stderr", exit "exit_code", default 1) |
//           "hang" (print the first segment, then wait until killed) | "no_json" | "bad_json"
//   "stderr": extra text printed on standard error first
//   "args_out": file that receives the argument list as a JSON array
//   "calls_out": file to which each run appends one line: the audio's length in milliseconds
//   "listen": true recognises the audio itself instead of "segments": every burst of sound (10 ms
//             frames louder than the silence around) is a word named after its pitch ("w440"),
//             timed to the frame; a pause of 400 ms or more starts a new segment. The same sound
//             gives the same words wherever the file starts, so split recordings can be compared.
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

using nlohmann::json;
using nlohmann::ordered_json;

namespace {

int usage(const std::string& bad) {
  std::fprintf(stderr, "error: unknown argument: %s\n\nusage: whisper-cli [options] file0 file1 ...\n", bad.c_str());
  return 2;
}

std::string readAll(const std::string& path, bool& ok) {
  std::ifstream in(path, std::ios::binary);
  ok = static_cast<bool>(in);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

unsigned le16(const unsigned char* b) { return b[0] | (b[1] << 8); }
unsigned le32(const unsigned char* b) { return b[0] | (b[1] << 8) | (b[2] << 16) | (unsigned(b[3]) << 24); }

// Empty when the file is a 16 kHz mono 16-bit PCM WAV, else the complaint.
std::string checkWav(const std::string& path) {
  bool ok = false;
  std::string data = readAll(path, ok);
  if (!ok) return "failed to open '" + path + "'";
  auto b = reinterpret_cast<const unsigned char*>(data.data());
  if (data.size() < 12 || std::memcmp(b, "RIFF", 4) != 0 || std::memcmp(b + 8, "WAVE", 4) != 0) {
    return "failed to read WAV file '" + path + "'";
  }
  size_t pos = 12;
  while (pos + 8 <= data.size()) {
    unsigned size = le32(b + pos + 4);
    if (std::memcmp(b + pos, "fmt ", 4) == 0 && pos + 24 <= data.size()) {
      unsigned channels = le16(b + pos + 10), rate = le32(b + pos + 12), bits = le16(b + pos + 22);
      if (rate != 16000) return "WAV file '" + path + "' must be 16 kHz";
      if (channels != 1) return "WAV file '" + path + "' must be mono";
      if (bits != 16) return "WAV file '" + path + "' must be 16-bit PCM";
      return "";
    }
    pos += 8 + size;
  }
  return "failed to read WAV file '" + path + "'";
}

std::string clock(long long ms, char sep) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%02lld:%02lld:%02lld%c%03lld", ms / 3600000, ms / 60000 % 60, ms / 1000 % 60, sep,
                ms % 1000);
  return buf;
}

bool isPunct(char c) { return std::strchr("!\"'(),-.:;?[]{}", c) != nullptr && c != '\0'; }

// Tokens for a segment text: word-start tokens with a space (or U+2581), trailing punctuation apart.
json autoTokens(const std::string& text, long long from, long long to, bool wordMark) {
  std::vector<std::string> words;
  std::istringstream in(text);
  for (std::string w; in >> w;) words.push_back(w);
  std::vector<std::pair<std::string, bool>> pieces;  // text, begins a word
  for (const auto& w : words) {
    size_t end = w.size();
    while (end > 1 && isPunct(w[end - 1])) --end;
    pieces.push_back({w.substr(0, end), true});
    if (end < w.size()) pieces.push_back({w.substr(end), false});
  }
  json toks = json::array();
  toks.push_back({{"text", "[_BEG_]"}, {"from", from}, {"to", from}, {"p", 0.99}});
  long long n = static_cast<long long>(pieces.size());
  for (long long i = 0; i < n; ++i) {
    long long a = from + (to - from) * i / n, z = from + (to - from) * (i + 1) / n;
    std::string t = pieces[i].second ? (wordMark ? "\xE2\x96\x81" : " ") + pieces[i].first : pieces[i].first;
    toks.push_back({{"text", t}, {"from", a}, {"to", z}, {"p", 0.95 - 0.01 * static_cast<double>(i % 30)}});
  }
  toks.push_back({{"text", "[_TT_" + std::to_string((to - from) / 20) + "]"}, {"from", to}, {"to", to}, {"p", 0.5}});
  return toks;
}

// 16-bit samples of a WAV file already checked by checkWav.
std::vector<int16_t> samplesOf(const std::string& path) {
  bool ok = false;
  std::string data = readAll(path, ok);
  auto b = reinterpret_cast<const unsigned char*>(data.data());
  size_t pos = 12;
  while (pos + 8 <= data.size()) {
    unsigned size = le32(b + pos + 4);
    if (std::memcmp(b + pos, "data", 4) == 0) {
      size_t end = std::min<size_t>(data.size(), pos + 8 + size);
      std::vector<int16_t> out;
      for (size_t i = pos + 8; i + 1 < end; i += 2) out.push_back(static_cast<int16_t>(le16(b + i)));
      return out;
    }
    pos += 8 + size + (size & 1);
  }
  return {};
}

// Segments heard in the samples (see "listen" above).
json listen(const std::vector<int16_t>& samples) {
  constexpr size_t kFrame = 160;  // 10 ms
  constexpr double kLoud = 500.0 * 500.0;
  struct Burst {
    size_t first, last;  // frames
  };
  std::vector<Burst> bursts;
  for (size_t f = 0; (f + 1) * kFrame <= samples.size(); ++f) {
    double sum = 0;
    for (size_t i = f * kFrame; i < (f + 1) * kFrame; ++i) sum += double(samples[i]) * samples[i];
    if (sum / kFrame <= kLoud) continue;
    if (!bursts.empty() && bursts.back().last + 1 == f) {
      bursts.back().last = f;
    } else {
      bursts.push_back({f, f});
    }
  }
  json segments = json::array();
  json* seg = nullptr;
  for (size_t k = 0; k < bursts.size(); ++k) {
    const Burst& w = bursts[k];
    size_t crossings = 0;
    for (size_t i = w.first * kFrame + 1; i < (w.last + 1) * kFrame; ++i) {
      crossings += (samples[i - 1] < 0) != (samples[i] < 0) ? 1 : 0;
    }
    long long from = static_cast<long long>(w.first) * 10, to = static_cast<long long>(w.last + 1) * 10;
    long long hz = static_cast<long long>(crossings) * 1000 / 2 / (to - from);
    std::string word = "w" + std::to_string((hz + 5) / 10 * 10);
    if (seg == nullptr || from - (*seg)["to"].get<long long>() >= 400) {
      segments.push_back({{"from", from}, {"to", to}, {"text", ""}, {"tokens", json::array()}});
      seg = &segments.back();
      (*seg)["tokens"].push_back({{"text", "[_BEG_]"}, {"from", from}, {"to", from}, {"p", 0.99}});
    }
    (*seg)["to"] = to;
    (*seg)["text"] = (*seg)["text"].get<std::string>() + " " + word;
    (*seg)["tokens"].push_back({{"text", " " + word}, {"from", from}, {"to", to}, {"p", 0.9}});
  }
  for (auto& s : segments) s["tokens"].push_back({{"text", "[_TT_1]"}, {"from", s["to"]}, {"to", s["to"]}, {"p", 0.5}});
  return segments;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  // "-h" alone prints the usage on standard error and succeeds, as the real program does.
  if (args.size() == 1 && (args[0] == "-h" || args[0] == "--help")) {
    std::fprintf(stderr, "\nusage: whisper-cli [options] file0 file1 ...\n");
    return 0;
  }
  std::string model, audio, outBase, language = "en", maxLen, temperature, prompt;
  bool ojf = false, splitOnWord = false;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    auto value = [&](std::string& out) {
      if (i + 1 >= args.size()) return false;
      out = args[++i];
      return true;
    };
    if (a == "-m") {
      if (!value(model)) return usage(a);
    } else if (a == "-f") {
      if (!value(audio)) return usage(a);
    } else if (a == "-of") {
      if (!value(outBase)) return usage(a);
    } else if (a == "-l") {
      if (!value(language)) return usage(a);
    } else if (a == "--max-len") {
      if (!value(maxLen)) return usage(a);
    } else if (a == "--temperature") {
      if (!value(temperature)) return usage(a);
    } else if (a == "--prompt") {
      if (!value(prompt)) return usage(a);
    } else if (a == "-ojf") {
      ojf = true;
    } else if (a == "--split-on-word") {
      splitOnWord = true;
    } else {
      return usage(a);
    }
  }

  std::string scriptPath;
  if (const char* env = std::getenv("FAKE_WHISPER_SCRIPT"); env && *env) {
    scriptPath = env;
  } else if (!model.empty() && access((model + ".script.json").c_str(), R_OK) == 0) {
    scriptPath = model + ".script.json";
  }
  json script = json::object();
  if (!scriptPath.empty()) {
    bool ok = false;
    std::string text = readAll(scriptPath, ok);
    script = json::parse(text, nullptr, false);
    if (!ok || script.is_discarded() || !script.is_object()) {
      std::fprintf(stderr, "fake whisper: bad script %s\n", scriptPath.c_str());
      return 3;
    }
  }
  if (script.contains("args_out")) {
    std::ofstream(script["args_out"].get<std::string>()) << json(args).dump();
  }
  if (script.contains("stderr")) std::fprintf(stderr, "%s\n", script["stderr"].get<std::string>().c_str());

  std::string mode = script.value("mode", "ok");
  if (mode == "fail") return script.value("exit_code", 1);

  if (model.empty() || access(model.c_str(), R_OK) != 0) {
    std::fprintf(stderr, "error: failed to initialize whisper context from '%s'\n", model.c_str());
    return 3;
  }
  if (audio.empty()) {
    std::fprintf(stderr, "error: no input files specified\n");
    return 2;
  }
  if (std::string bad = checkWav(audio); !bad.empty()) {
    std::fprintf(stderr, "error: %s\n", bad.c_str());
    return 4;
  }
  if (!ojf || outBase.empty() || maxLen.empty() || temperature.empty() || !splitOnWord) {
    std::fprintf(stderr, "fake whisper: expected -ojf -of --max-len --split-on-word --temperature\n");
    return 5;
  }

  std::string detected = script.value("language", language == "auto" ? std::string("en") : language);
  json segments = script.value("segments", json::array());
  if (script.value("listen", false) || script.contains("calls_out")) {
    std::vector<int16_t> samples = samplesOf(audio);
    if (script.value("listen", false)) segments = listen(samples);
    if (script.contains("calls_out")) {
      std::ofstream(script["calls_out"].get<std::string>(), std::ios::app) << samples.size() / 16 << "\n";
    }
  }
  bool wordMark = script.value("word_mark", false);
  int delay = script.value("line_delay_ms", 0);
  std::vector<int> progress;
  if (script.contains("progress")) {
    progress = script["progress"].get<std::vector<int>>();
  } else {
    for (size_t i = 0; i < segments.size(); ++i)
      progress.push_back(static_cast<int>((i + 1) * 100 / (segments.size() + 1)));
    progress.push_back(100);
  }

  std::fprintf(stderr, "whisper_init_from_file_with_params_no_state: loading model from '%s'\n", model.c_str());
  std::fprintf(stderr, "main: processing '%s' (16000 samples), lang = %s, task = transcribe ...\n", audio.c_str(),
               language.c_str());
  std::fflush(stderr);

  ordered_json transcription = ordered_json::array();
  size_t next = 0;
  for (size_t i = 0; i < segments.size(); ++i) {
    const json& s = segments[i];
    long long from = s.value("from", 0LL), to = s.value("to", 0LL);
    std::string text = s.value("text", "");
    if (delay > 0) std::this_thread::sleep_for(std::chrono::milliseconds(delay));
    std::printf("[%s --> %s]  %s\n", clock(from, '.').c_str(), clock(to, '.').c_str(), text.c_str());
    std::fflush(stdout);
    if (next < progress.size() && next < i + 1) {
      std::fprintf(stderr, "whisper_print_progress_callback: progress = %3d%%\n", progress[next++]);
      std::fflush(stderr);
    }
    if (mode == "hang") {
      for (;;) pause();
    }
    json toks = s.contains("tokens") ? s["tokens"] : autoTokens(text, from, to, wordMark);
    ordered_json outToks = ordered_json::array();
    int id = 50000;
    for (const auto& t : toks) {
      long long tf = t.value("from", 0LL), tt = t.value("to", 0LL);
      outToks.push_back({{"text", t.value("text", "")},
                         {"timestamps", {{"from", clock(tf, ',')}, {"to", clock(tt, ',')}}},
                         {"offsets", {{"from", tf}, {"to", tt}}},
                         {"id", id++},
                         {"p", t.value("p", 0.0)},
                         {"t_dtw", -1}});
    }
    transcription.push_back({{"timestamps", {{"from", clock(from, ',')}, {"to", clock(to, ',')}}},
                             {"offsets", {{"from", from}, {"to", to}}},
                             {"text", text},
                             {"tokens", outToks}});
  }
  if (mode == "hang") {
    for (;;) pause();
  }
  for (; next < progress.size(); ++next)
    std::fprintf(stderr, "whisper_print_progress_callback: progress = %3d%%\n", progress[next]);
  std::fflush(stderr);

  if (mode == "no_json") return 0;
  std::ofstream out(outBase + ".json", std::ios::binary);
  if (mode == "bad_json") {
    out << "{\"result\": {\"language\": ";
    return 0;
  }
  ordered_json doc = {
      {"systeminfo", "AVX = 0 | fake = 1"},
      {"model", {{"type", "fake"}, {"multilingual", true}}},
      {"params", {{"model", model}, {"language", language}, {"translate", false}}},
      {"result", {{"language", detected}}},
      {"transcription", transcription},
  };
  out << doc.dump(2) << "\n";
  std::fprintf(stderr, "output_json: saving output to '%s.json'\n", outBase.c_str());
  return 0;
}
