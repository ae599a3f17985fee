/*
 * Parses the arguments of the batch command into Options. Flags set booleans, and every other dash
 * argument takes a value, either after = or as the next argument. Anything else is an input. List
 * values are split on commas, trimmed and checked, and the first bad option stops parsing with an
 * error that names it.
 */
#include "app/batch/options.h"

#include <algorithm>
#include <charconv>
#include <set>

#include "domain/entity/output_format.h"
#include "text/text.h"

namespace brisklet::batch {

namespace {

// Names are lowercased before lookup, so the set holds lowercase names only.
const std::set<std::string>& knownPlatforms() {
  static const std::set<std::string> kAll = {"instagram", "youtube_shorts", "tiktok"};
  return kAll;
}

// The whole text must be a number: "3x" fails because from_chars stops early, and "" or "+3" fail
// too.
bool parseInt(std::string_view s, int& out) {
  const char* end = s.data() + s.size();
  auto [p, ec] = std::from_chars(s.data(), end, out);
  return ec == std::errc() && p == end;
}

Result<std::vector<std::string>> parsePlatforms(std::string_view list) {
  std::vector<std::string> out;
  // Empty items are skipped, so " Instagram,,tiktok, " gives instagram and tiktok. A repeated name
  // is kept once, in first-seen order.
  for (std::string_view rest = list; !rest.empty();) {
    const size_t comma = rest.find(',');
    std::string name = text::ToLowerAscii(text::Trimmed(rest.substr(0, comma)));
    rest = comma == std::string_view::npos ? std::string_view() : rest.substr(comma + 1);
    if (name.empty()) continue;
    if (!knownPlatforms().contains(name)) return Failf("unknown platform \"{}\"", name);
    if (std::find(out.begin(), out.end(), name) == out.end()) out.push_back(std::move(name));
  }
  // A list of only commas or spaces, such as ",,", ends up empty and fails.
  if (out.empty()) return Fail("--platforms needs at least one platform");
  return out;
}

// Names keep their case here; ParseOutputFormats checks them, and the result lists each parsed
// format's Name.
Result<std::vector<std::string>> parseFormats(std::string_view list) {
  std::vector<std::string> names;
  for (std::string_view rest = list; !rest.empty();) {
    const size_t comma = rest.find(',');
    std::string name = text::Trimmed(rest.substr(0, comma));
    rest = comma == std::string_view::npos ? std::string_view() : rest.substr(comma + 1);
    if (!name.empty()) names.push_back(std::move(name));
  }
  if (names.empty()) return Fail("--formats needs at least one format");
  auto formats = entity::ParseOutputFormats(names);
  if (!formats) return std::unexpected(formats.error());
  std::vector<std::string> out;
  for (const entity::OutputFormat& f : *formats) out.emplace_back(f.Name);
  return out;
}

// "1/3" gives index 1 of 3. "3/3", "-1/3", "1/0" and "2" with no slash all fail.
Status parseShard(std::string_view v, Options& o) {
  const size_t slash = v.find('/');
  int k = -1, n = 0;
  // On failure o is left untouched, so a bad --shard cannot half-set it.
  if (slash == std::string_view::npos || !parseInt(v.substr(0, slash), k) || !parseInt(v.substr(slash + 1), n) ||
      n < 1 || k < 0 || k >= n) {
    return Failf("--shard wants K/N with 0 <= K < N, not \"{}\"", v);
  }
  o.shardIndex = k;
  o.shardCount = n;
  return Ok();
}

// Applies one option that takes a value.
Status applyValue(const std::string& name, const std::string& value, Options& o) {
  if (name == "--output") {
    o.outputDir = value;
  } else if (name == "--language") {
    // A blank or spaces-only value becomes auto.
    o.language = text::Trimmed(value).empty() ? "auto" : text::Trimmed(value);
  } else if (name == "--platforms") {
    auto p = parsePlatforms(value);
    if (!p) return std::unexpected(p.error());
    o.platforms = *p;
  } else if (name == "--formats") {
    auto f = parseFormats(value);
    if (!f) return std::unexpected(f.error());
    o.formats = *f;
  } else if (name == "--max-clips") {
    // Zero, negatives and non-numbers are all rejected.
    if (!parseInt(value, o.maxClips) || o.maxClips < 1)
      return Failf("--max-clips wants a number from 1, not \"{}\"", value);
  } else if (name == "--captions") {
    // Only the exact lowercase words are accepted; "ON" fails.
    if (value != "on" && value != "off") return Failf("--captions wants on or off, not \"{}\"", value);
    o.captions = value == "on";
  } else if (name == "--loudness") {
    // The value is kept as text, and only these three spellings pass; "-14.0" fails.
    if (value != "-14" && value != "-16" && value != "off") {
      return Failf("--loudness wants -14, -16 or off, not \"{}\"", value);
    }
    o.loudness = value;
  } else if (name == "--shard") {
    return parseShard(value, o);
  } else if (name == "--report") {
    o.reportPath = value;
  } else {
    // An unknown option is rejected only after its value was taken.
    return Failf("unknown option {}", name);
  }
  return Ok();
}

}  // namespace

Result<Options> ParseOptions(const std::vector<std::string>& args) {
  Options o;
  bool onlyInputs = false;
  for (size_t i = 0; i < args.size(); ++i) {
    std::string a = args[i];
    // An empty argument, or one not starting with -, is an input; after -- every argument is, such
    // as a file named -clip.mp4.
    if (onlyInputs || a.empty() || a[0] != '-') {
      o.inputs.push_back(a);
      continue;
    }
    // The -- marker itself is not kept as an input.
    if (a == "--") {
      onlyInputs = true;
    } else if (a == "-h" || a == "--help") {
      o.help = true;
    } else if (a == "--dry-run") {
      o.dryRun = true;
    } else if (a == "--auto-frame") {
      o.autoFrame = true;
    } else if (a == "--tighten") {
      o.tighten = true;
    } else if (a == "--force") {
      o.force = true;
    } else if (a == "--json") {
      o.json = true;
    } else if (a == "--verbose") {
      o.verbose = true;
    } else {
      std::string value;
      // The split is at the first =, so "--report=a=b" gives report path "a=b". "--language="
      // passes an empty value, which becomes auto.
      if (const size_t eq = a.find('='); eq != std::string::npos) {
        value = a.substr(eq + 1);
        a.resize(eq);
      } else if (i + 1 < args.size()) {
        value = args[++i];
      } else {
        // A lone trailing unknown option such as "-x" lands here, reporting a missing value rather
        // than an unknown option.
        return Failf("{} needs a value", a);
      }
      if (auto st = applyValue(a, value, o); !st) return std::unexpected(st.error());
    }
  }
  // --help lifts the need for inputs, though the other options were still parsed and checked.
  if (!o.help && o.inputs.empty()) return Fail("no video or folder given");
  return o;
}

}  // namespace brisklet::batch
