/*
 * Reads and writes the settings record as JSON. One table of member pointers per record drives
 * both directions: PutValue overloads write each member with its omit rule, and Take overloads
 * read it back, reporting only the first type mismatch. Loading reads the machine file, optionally
 * overlays the user file's user-level fields, then applies environment overrides and normalisation
 * in MergeEnv. Saving splits one record into a machine file, with the user fields reset, and a
 * user file that holds only those fields. Bundled tool paths are filled in from the executable's
 * folder, and config locations come from the environment.
 */
#include "config/config.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <variant>
#include <vector>

#include <nlohmann/json.hpp>

#include "base/fs.h"
#include "text/text.h"

namespace brisklet::config {
namespace fs = std::filesystem;
using ojson = nlohmann::ordered_json;

namespace {

// One member of a record: its JSON key, where it lives, and whether an empty value is left out.
template <typename Rec, typename... Types>
struct Member {
  // Matched first exactly, then without regard to ASCII letter case, when decoding.
  const char* key;
  // Visited by EncodeRecord and DecodeRecord, so the PutValue or Take overload chosen is the one
  // for the member's own type.
  std::variant<Types Rec::*...> field;
  // Passed to PutValue; the SubtitleStyleConfig overload ignores it.
  bool omitEmpty;
};

using StyleMember = Member<SubtitleStyleConfig, std::string, int64_t, bool, double>;
using ConfigMember =
    Member<Config, std::string, bool, std::optional<bool>, SubtitleStyleConfig, std::vector<std::string>>;

// Table order is output order, because ordered_json keeps keys in insertion order. Every style
// member has omitEmpty set, so a default style encodes as {}.
const std::vector<StyleMember>& StyleMembers() {
  using S = SubtitleStyleConfig;
  // A function-local static is built once, on first call, with thread-safe initialisation.
  static const std::vector<StyleMember> members = {
      {"font_family", &S::FontFamily, true},
      {"font_color", &S::FontColor, true},
      {"font_size", &S::FontSize, true},
      {"font_bold", &S::FontBold, true},
      {"border_color", &S::BorderColor, true},
      {"border_width", &S::BorderWidth, true},
      {"shadow_color", &S::ShadowColor, true},
      {"shadow_x", &S::ShadowX, true},
      {"shadow_y", &S::ShadowY, true},
      {"bottom_margin", &S::BottomMargin, true},
      {"uppercase", &S::Uppercase, true},
      {"line_spacing", &S::LineSpacing, true},
      {"max_line_chars", &S::MaxLineChars, true},
      {"words_per_cue", &S::WordsPerCue, true},
      {"animation_effect", &S::AnimationEffect, true},
      {"animation_in_ms", &S::AnimationInMs, true},
      {"animation_out_ms", &S::AnimationOutMs, true},
      {"box_enabled", &S::BoxEnabled, true},
      {"box_color", &S::BoxColor, true},
      {"box_border_w", &S::BoxBorderW, true},
      {"vertical_position", &S::VerticalPosition, true},
      {"top_margin", &S::TopMargin, true},
      {"position_mode", &S::PositionMode, true},
      {"custom_x", &S::CustomX, true},
      {"custom_y", &S::CustomY, true},
      {"caption_mode", &S::CaptionMode, true},
      {"highlight_color", &S::HighlightColor, true},
      {"highlight_box_color", &S::HighlightBoxColor, true},
      {"words_on_screen", &S::WordsOnScreen, true},
  };
  return members;
}

// openai_api_key and openai_model are always written, even when empty. subtitle_style is always
// written because its PutValue ignores the omit flag.
const std::vector<ConfigMember>& ConfigMembers() {
  using C = Config;
  static const std::vector<ConfigMember> members = {
      {"openai_api_key", &C::OpenAIAPIKey, false},
      {"openai_model", &C::OpenAIModel, false},
      {"openai_base_url", &C::OpenAIBaseURL, true},
      {"locale", &C::Locale, true},
      {"theme", &C::Theme, true},
      {"whisper_cli_path", &C::WhisperCLIPath, true},
      {"whisper_model_path", &C::WhisperModelPath, true},
      {"ffmpeg_path", &C::FFmpegPath, true},
      {"ffprobe_path", &C::FFprobePath, true},
      {"fc_match_path", &C::FcMatchPath, true},
      {"fonts_dir", &C::FontsDir, true},
      {"subtitle_style", &C::SubtitleStyle, false},
      {"watermark_image_path", &C::WatermarkImagePath, true},
      {"watermark_position", &C::WatermarkPosition, true},
      {"offline_segmentation", &C::OfflineSegmentation, true},
      {"ollama_path", &C::OllamaPath, true},
      {"ollama_embed_model", &C::OllamaEmbedModel, true},
      {"output_path", &C::OutputPath, true},
      {"render_telemetry", &C::RenderTelemetry, true},
      {"enable_pprof", &C::EnablePprof, true},
      {"hardware_acceleration", &C::HardwareAcceleration, true},
      {"whisper_models_base_url", &C::WhisperModelsBaseURL, true},
      {"keep_filler_words", &C::KeepFillerWords, true},
      {"transcript_glossary", &C::TranscriptGlossary, true},
      {"even_loudness", &C::EvenLoudness, true},
  };
  return members;
}

// ---- encoding ----

ojson EncodeStyle(const SubtitleStyleConfig& s);

// Writes the key unless omitting is asked for and the value is empty. For example, an empty string
// with omit set leaves the key out entirely.
void PutValue(ojson& out, const char* key, const std::string& v, bool omit) {
  if (!(omit && v.empty())) out[key] = v;
}
void PutValue(ojson& out, const char* key, bool v, bool omit) {
  if (!(omit && !v)) out[key] = v;
}
// With omit set, 0 is left out, so a stored 0 and an absent key decode alike.
void PutValue(ojson& out, const char* key, int64_t v, bool omit) {
  if (!(omit && v == 0)) out[key] = v;
}
// -0.0 also compares equal to 0 and is left out.
void PutValue(ojson& out, const char* key, double v, bool omit) {
  if (omit && v == 0) return;
  // Whole numbers are written without a fraction ("1", not "1.0").
  if (std::isfinite(v) && v == std::trunc(v) && std::fabs(v) < 1e15) {
    // The 1e15 bound keeps the cast inside int64 range. For example, 12.0 is written as 12, while
    // 12.5 and 1e20 stay doubles.
    out[key] = static_cast<int64_t>(v);
  } else {
    out[key] = v;
  }
}
// A present value is written even when false. An absent one becomes null, or no key when omit is
// set; every optional in ConfigMembers sets omit.
void PutValue(ojson& out, const char* key, const std::optional<bool>& v, bool omit) {
  if (v.has_value()) {
    out[key] = *v;
  } else if (!omit) {
    out[key] = nullptr;
  }
}
// Always written as a nested object, possibly {}.
void PutValue(ojson& out, const char* key, const SubtitleStyleConfig& v, bool) { out[key] = EncodeStyle(v); }
void PutValue(ojson& out, const char* key, const std::vector<std::string>& v, bool omit) {
  if (!(omit && v.empty())) out[key] = v;
}

// For each table entry, std::visit dereferences the member pointer on rec and hands the value to
// the matching PutValue.
template <typename Rec, typename M>
ojson EncodeRecord(const Rec& rec, const std::vector<M>& members) {
  ojson out = ojson::object();
  for (const auto& m : members) {
    std::visit([&](auto ptr) { PutValue(out, m.key, rec.*ptr, m.omitEmpty); }, m.field);
  }
  return out;
}

ojson EncodeStyle(const SubtitleStyleConfig& s) { return EncodeRecord(s, StyleMembers()); }

// ---- decoding ----

const char* JsonTypeWord(const ojson& v) {
  // Words for the mismatch message; any other kind, such as discarded or binary, reads as "null".
  if (v.is_string()) return "string";
  if (v.is_number()) return "number";
  if (v.is_boolean()) return "bool";
  if (v.is_array()) return "array";
  if (v.is_object()) return "object";
  return "null";
}

// Collects the first mismatch only, while decoding goes on. DecodeConfig turns it into a failure,
// so the partly decoded record is dropped.
struct DecodeState {
  std::optional<std::string> firstError;  // a type mismatch; decoding goes on, like the reference decoder
  // path is dotted, for example "subtitle_style.font_size".
  void Mismatch(const ojson& v, const std::string& path, const char* type) {
    if (!firstError) {
      firstError =
          fmt::format("json: cannot unmarshal {} into Config field {} of type {}", JsonTypeWord(v), path, type);
    }
  }
};

void Take(DecodeState& st, const ojson& v, const std::string& path, std::string& out) {
  if (v.is_string()) {
    out = v.get<std::string>();
  } else {
    st.Mismatch(v, path, "string");
  }
}
void Take(DecodeState& st, const ojson& v, const std::string& path, bool& out) {
  if (v.is_boolean()) {
    out = v.get<bool>();
  } else {
    st.Mismatch(v, path, "bool");
  }
}
void Take(DecodeState& st, const ojson& v, const std::string& path, std::optional<bool>& out) {
  if (v.is_boolean()) {
    out = v.get<bool>();
  } else {
    st.Mismatch(v, path, "bool");
  }
}
// nlohmann parses non-negative integers as unsigned, so those take the second branch. For example,
// 42 is accepted, -3 takes the first branch, 18446744073709551615 exceeds the int64 maximum, and
// 3.5 is not an integer; the last two are reported.
void Take(DecodeState& st, const ojson& v, const std::string& path, int64_t& out) {
  if (v.is_number_integer() && !v.is_number_unsigned()) {
    out = v.get<int64_t>();
  } else if (v.is_number_unsigned() &&
             v.get<uint64_t>() <= static_cast<uint64_t>(std::numeric_limits<int64_t>::max())) {
    out = static_cast<int64_t>(v.get<uint64_t>());
  } else {
    st.Mismatch(v, path, "int64");
  }
}
// Accepts integers as well as floating numbers; a 5 becomes 5.0.
void Take(DecodeState& st, const ojson& v, const std::string& path, double& out) {
  if (v.is_number()) {
    out = v.get<double>();
  } else {
    st.Mismatch(v, path, "float64");
  }
}
void Take(DecodeState& st, const ojson& v, const std::string& path, SubtitleStyleConfig& out);
// A non-array leaves the old list in place. An array replaces it: null items are skipped, and
// other non-strings are reported and skipped. For example, ["a", null, 3, "b"] gives {"a", "b"}
// and one mismatch.
void Take(DecodeState& st, const ojson& v, const std::string& path, std::vector<std::string>& out) {
  if (!v.is_array()) {
    st.Mismatch(v, path, "[]string");
    return;
  }
  out.clear();
  for (const auto& item : v) {
    if (item.is_string()) {
      out.push_back(item.get<std::string>());
    } else if (!item.is_null()) {
      st.Mismatch(item, path, "string");
    }
  }
}

// Walks the JSON keys in document order and applies each to its member in turn. Two keys that fold
// to the same member, such as "locale" and "Locale", both apply, so the later one wins.
template <typename Rec, typename M>
void DecodeRecord(DecodeState& st, const ojson& obj, const std::string& prefix, Rec& rec,
                  const std::vector<M>& members) {
  for (const auto& [key, value] : obj.items()) {
    // An exact key wins over a match that differs only in letter case.
    const M* hit = nullptr;
    for (const auto& m : members) {
      if (key == m.key) {
        hit = &m;
        break;
      }
    }
    if (!hit) {
      for (const auto& m : members) {
        if (text::EqualFoldAscii(key, m.key)) {
          hit = &m;
          break;
        }
      }
    }
    // Unknown keys are ignored without error.
    if (!hit) continue;
    std::string path = prefix.empty() ? hit->key : prefix + "." + hit->key;
    std::visit(
        [&](auto ptr) {
          auto& field = rec.*ptr;
          if (value.is_null()) {
            // null leaves a value as it is, and clears an optional switch.
            if constexpr (std::is_same_v<std::decay_t<decltype(field)>, std::optional<bool>>) field.reset();
            return;
          }
          // On a mismatch the field keeps its previous value.
          Take(st, value, path, field);
        },
        hit->field);
  }
}

// Decodes into the existing style, so keys absent from the object keep their current values.
void Take(DecodeState& st, const ojson& v, const std::string& path, SubtitleStyleConfig& out) {
  if (!v.is_object()) {
    st.Mismatch(v, path, "SubtitleStyleConfig");
    return;
  }
  DecodeRecord(st, v, path, out, StyleMembers());
}

std::string ParseErrorText(const std::exception& e) {
  std::string text = e.what();
  // Drop the library's "[json.exception.parse_error.101] " tag.
  if (!text.empty() && text.front() == '[') {
    auto close = text.find("] ");
    if (close != std::string::npos) text.erase(0, close + 2);
  }
  return text;
}

// Reads one file; a missing file is an empty record.
Result<Config> ReadConfigFile(const fs::path& path) {
  auto text = ReadFile(path);
  if (!text) {
    // A missing file gives a default record. Any other read error is passed up unchanged.
    if (Is(text.error(), kNotExist)) return Config{};
    return std::unexpected(text.error());
  }
  return DecodeConfig(*text);
}

// Starts from a default record and copies only the user-level fields. These are the same thirteen
// fields OverlayUserFields copies, and the two lists must be changed together.
Config KeepUserFields(const Config& c) {
  Config u;
  u.OpenAIAPIKey = c.OpenAIAPIKey;
  u.OpenAIModel = c.OpenAIModel;
  u.OpenAIBaseURL = c.OpenAIBaseURL;
  u.Locale = c.Locale;
  u.Theme = c.Theme;
  u.SubtitleStyle = c.SubtitleStyle;
  u.WatermarkImagePath = c.WatermarkImagePath;
  u.WatermarkPosition = c.WatermarkPosition;
  u.OfflineSegmentation = c.OfflineSegmentation;
  u.OllamaEmbedModel = c.OllamaEmbedModel;
  u.OutputPath = c.OutputPath;
  u.TranscriptGlossary = c.TranscriptGlossary;
  u.EvenLoudness = c.EvenLoudness;
  return u;
}

// Copies every user field of from into to, empty or not.
void OverlayUserFields(Config& to, const Config& from) {
  // Because empty values are copied too, once LoadEffective has a user path, the machine file's
  // values for these fields never reach the result. A missing user file decodes as Config{} and
  // clears them.
  to.OpenAIAPIKey = from.OpenAIAPIKey;
  to.OpenAIModel = from.OpenAIModel;
  to.OpenAIBaseURL = from.OpenAIBaseURL;
  to.Locale = from.Locale;
  to.Theme = from.Theme;
  to.SubtitleStyle = from.SubtitleStyle;
  to.WatermarkImagePath = from.WatermarkImagePath;
  to.WatermarkPosition = from.WatermarkPosition;
  to.OfflineSegmentation = from.OfflineSegmentation;
  to.OllamaEmbedModel = from.OllamaEmbedModel;
  to.OutputPath = from.OutputPath;
  to.TranscriptGlossary = from.TranscriptGlossary;
  to.EvenLoudness = from.EvenLoudness;
}

// An unset variable and one set to "" are treated alike.
std::string EnvOrEmpty(const char* name) {
  const char* v = std::getenv(name);
  return v ? v : "";
}

// A program beside the executable counts only when it exists and is not a folder.
std::string ExistingFile(const fs::path& p) {
  std::error_code ec;
  auto st = fs::status(p, ec);
  // fs::status follows links, so a broken link or an unreadable path gives "", which leaves the
  // field empty.
  if (ec || !fs::exists(st) || fs::is_directory(st)) return "";
  return p.string();
}

std::string FirstModelFile(const fs::path& dir) {
  std::error_code ec;
  std::vector<std::string> names;
  // A missing or unreadable folder sets ec and yields no names. An error during iteration stops
  // the walk and keeps the names gathered so far.
  for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
    std::error_code tec;
    // symlink_status does not follow links, so a link to a folder is still listed.
    if (it->symlink_status(tec).type() == fs::file_type::directory) continue;
    names.push_back(it->path().filename().string());
  }
  // The sort makes the choice independent of directory order. For example, with "ggml-tiny.bin"
  // and "ggml-base.bin", base is returned.
  std::sort(names.begin(), names.end());
  for (const auto& name : names) {
    auto dot = name.rfind('.');
    // The suffix test is case-sensitive: "model.BIN" is skipped.
    if (dot != std::string::npos && name.substr(dot) == ".bin") return (dir / name).string();
  }
  return "";
}

}  // namespace

std::string EncodeConfig(const Config& cfg) {
  // ensure_ascii is false, so non-ASCII text is written as UTF-8. Invalid UTF-8 is replaced with
  // U+FFFD instead of throwing.
  return EncodeRecord(cfg, ConfigMembers()).dump(2, ' ', false, ojson::error_handler_t::replace);
}

Result<Config> DecodeConfig(std::string_view text) {
  ojson doc;
  // Blank text fails rather than giving an empty record. For example, "  \n" gives "unexpected end
  // of JSON input".
  if (text.find_first_not_of(" \t\r\n") == std::string_view::npos) return Fail("unexpected end of JSON input");
  try {
    doc = ojson::parse(text);
  } catch (const std::exception& e) {
    return Fail(ParseErrorText(e));
  }
  Config cfg;
  // The literal null decodes to a default record.
  if (doc.is_null()) return cfg;
  if (!doc.is_object()) return Failf("json: cannot unmarshal {} into value of type Config", JsonTypeWord(doc));
  DecodeState st;
  DecodeRecord(st, doc, "", cfg, ConfigMembers());
  // The record is not returned when any member had the wrong type.
  if (st.firstError) return Fail(*st.firstError);
  return cfg;
}

// Environment values win only when non-empty. Normalisation is case-sensitive: "en-gb" or ""
// becomes "pt-BR", and "Dark" becomes "system".
void MergeEnv(Config& cfg) {
  if (auto v = EnvOrEmpty("OPENAI_API_KEY"); !v.empty()) cfg.OpenAIAPIKey = v;
  if (auto v = EnvOrEmpty("OPENAI_MODEL"); !v.empty()) cfg.OpenAIModel = v;
  if (auto v = EnvOrEmpty("OPENAI_BASE_URL"); !v.empty()) cfg.OpenAIBaseURL = v;
  if (cfg.Locale != "en-GB" && cfg.Locale != "pt-BR") cfg.Locale = "pt-BR";
  if (cfg.Theme != "dark" && cfg.Theme != "light" && cfg.Theme != "system") cfg.Theme = "system";
}

Status EnsureAppConfig(const fs::path& path) {
  fs::path dir = path.parent_path();
  // A bare file name lives in the working directory, so nothing is created.
  if (dir.empty()) return Ok();
  return MkdirAll(dir, fs::perms(0755));
}

// Raw file content, with MergeEnv deliberately not applied.
Result<Config> LoadFileContent(const fs::path& path) { return ReadConfigFile(path); }

Result<Config> LoadFromFile(const fs::path& path) {
  auto cfg = ReadConfigFile(path);
  if (!cfg) return cfg;
  MergeEnv(*cfg);
  return cfg;
}

// Order matters: machine file, then the user overlay, then the environment, so environment values
// beat both files. An empty userPath skips the user layer, and errors carry a "config: load ..."
// prefix.
Result<Config> LoadEffective(const fs::path& machinePath, const fs::path& userPath) {
  auto machine = ReadConfigFile(machinePath);
  if (!machine) return FailWrap("config: load machine", machine.error());
  if (!userPath.empty()) {
    auto user = ReadConfigFile(userPath);
    if (!user) return FailWrap("config: load user", user.error());
    OverlayUserFields(*machine, *user);
  }
  MergeEnv(*machine);
  return machine;
}

Status SaveToFile(const fs::path& path, const Config& cfg) {
  if (auto st = EnsureAppConfig(path); !st) return st;
  // Written through a temporary file and a rename, so a crash never leaves half a file behind.
  return WriteFileAtomic(path, EncodeConfig(cfg), {.perms = fs::perms(0600)});
}

// User fields are reset to defaults. The machine file therefore still holds "openai_api_key": ""
// and "openai_model": "", since neither is omitted, and "subtitle_style": {}.
Status SaveMachineConfig(const fs::path& path, const Config& cfg) {
  Config machine = cfg;
  OverlayUserFields(machine, Config{});
  return SaveToFile(path, machine);
}

Status SaveUserConfig(const fs::path& path, const Config& cfg) {
  // No user path means nothing to save, and that counts as success.
  if (path.empty()) return Ok();
  return SaveToFile(path, KeepUserFields(cfg));
}

// Only empty fields are filled, so values already set are kept. A tool not found leaves "" and a
// later call looks again. Tools sit directly in exeDir, models in exeDir/models.
Config AutodetectBundledPathsFrom(Config cfg, const fs::path& exeDir) {
  const fs::path& tools = exeDir;
  const fs::path models = exeDir / "models";
  if (cfg.FFmpegPath.empty()) cfg.FFmpegPath = ExistingFile(tools / "ffmpeg");
  if (cfg.FFprobePath.empty()) cfg.FFprobePath = ExistingFile(tools / "ffprobe");
  if (cfg.WhisperCLIPath.empty()) cfg.WhisperCLIPath = ExistingFile(tools / "whisper-cli");
  if (cfg.WhisperModelPath.empty()) cfg.WhisperModelPath = FirstModelFile(models);
  if (cfg.OllamaPath.empty()) cfg.OllamaPath = ExistingFile(tools / "ollama");
  return cfg;
}

Config AutodetectBundledPaths(Config cfg) {
  std::error_code ec;
  // Resolves the link to the running executable. If it cannot be resolved, cfg comes back
  // unchanged.
  fs::path exe = fs::canonical("/proc/self/exe", ec);
  if (ec || exe.empty()) return cfg;
  return AutodetectBundledPathsFrom(std::move(cfg), exe.parent_path());
}

fs::path DefaultCutsOutputPath() {
  std::string home = EnvOrEmpty("HOME");
  // An unset HOME, or one of only spaces and tabs, gives an empty path. Otherwise the result is
  // HOME/Videos/Brisklet, which is not created here.
  if (home.find_first_not_of(" \t") == std::string::npos) return {};
  return fs::path(home) / "Videos" / "Brisklet";
}

bool HardwareAccelerationEnabled(const Config& cfg, const std::string& goos) {
  // For example, with the value absent, "darwin" gives true and "linux" gives false.
  if (cfg.HardwareAcceleration.has_value()) return *cfg.HardwareAcceleration;
  return goos == "darwin";
}

bool RenderTelemetryEnabled(const Config& cfg) { return cfg.RenderTelemetry.value_or(true); }

std::string EvenLoudnessSetting(const Config& cfg) {
  // Matching is exact, so "", " -14" or "-15" all give "-14".
  for (const char* word : {"-14", "-16", "off"}) {
    if (cfg.EvenLoudness == word) return word;
  }
  return "-14";
}

bool KeepFillerWordsEnabled(const Config& cfg) { return cfg.KeepFillerWords.value_or(true); }

fs::path UserConfigDir() {
  std::string xdg = EnvOrEmpty("XDG_CONFIG_HOME");
  if (!xdg.empty()) {
    // A relative XDG_CONFIG_HOME gives an empty path; it does not fall back to HOME.
    if (xdg.front() != '/') return {};
    return fs::path(xdg);
  }
  std::string home = EnvOrEmpty("HOME");
  if (home.empty()) return {};
  return fs::path(home) / ".config";
}

fs::path ChooseMachineConfigPath() {
  struct stat st {};
  // Any stat failure other than ENOENT, such as a permission error, still picks the local file.
  if (::stat("config.local.json", &st) == 0 || errno != ENOENT) return fs::path("config.local.json");
  fs::path base = UserConfigDir();
  if (base.empty()) base = ".";
  // For example, with HOME=/home/a and no XDG_CONFIG_HOME, this gives
  // /home/a/.config/brisklet/config.json. With neither set, "./brisklet/config.json" normalises to
  // "brisklet/config.json".
  return (base / "brisklet" / "config.json").lexically_normal();
}

}  // namespace brisklet::config
