/*
 * Turns a model's chat reply into checked cut candidates and prepares them for use.
 * parseShortCandidates strips a code fence, parses the JSON and decodes each element leniently
 * about key case but strictly about value types. normalizeShorts then clamps, drops and sorts the
 * cuts, recording a reason for each change, and deduplicateCuts removes heavy overlaps.
 */
#include "infrastructure/openai/cuts.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <optional>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "infrastructure/openai/prompts.h"
#include "infrastructure/openai/text.h"
#include "text/text.h"

namespace brisklet::openai {

namespace {

using json = nlohmann::json;

// Returned for every parse failure: text that is not JSON, JSON of the wrong shape, or JSON that
// holds no cuts.
const char* const kInvalidFormat = "invalid JSON format, expected {\"cuts\":[...]} or []";

// Finds a member by exact key, else by key ignoring ASCII case (models vary in capitalisation).
json::const_iterator FindKey(const json& obj, const char* key) {
  auto it = obj.find(key);
  if (it != obj.end()) return it;
  const std::string want = text::ToLowerAscii(key);
  for (auto i = obj.begin(); i != obj.end(); ++i) {
    if (text::ToLowerAscii(i.key()) == want) return i;
  }
  return obj.end();
}

// Decodes an integer member the way a strict typed decoder would: missing or null is 0, a whole
// number is taken, anything else fails.
std::optional<int64_t> IntMember(const json& obj, const char* key) {
  auto it = FindKey(obj, key);
  // Absent and null both decode as 0 rather than failing, so a cut missing start or end survives
  // decoding.
  if (it == obj.end() || it->is_null()) return 0;
  if (it->is_number_integer()) return it->get<int64_t>();
  if (it->is_number_unsigned()) {
    auto v = it->get<uint64_t>();
    if (v > static_cast<uint64_t>(INT64_MAX)) return std::nullopt;
    return static_cast<int64_t>(v);
  }
  if (it->is_number_float()) {
    double d = it->get<double>();
    // A float is accepted only when it is whole and inside the int64 range: 12345.0 gives 12345,
    // while 12345.5 or 1e19 fail.
    if (std::trunc(d) == d && std::fabs(d) < 9.2e18) return static_cast<int64_t>(d);
  }
  return std::nullopt;
}

std::optional<std::string> StringMember(const json& obj, const char* key) {
  auto it = FindKey(obj, key);
  if (it == obj.end() || it->is_null()) return std::string();
  if (it->is_string()) return it->get<std::string>();
  return std::nullopt;
}

// The model's 0-100 score: a number, rounded and clamped; anything else (or nothing) is no score.
std::optional<int> ScoreMember(const json& obj) {
  auto it = FindKey(obj, "score");
  if (it == obj.end() || !it->is_number()) return std::nullopt;
  const double d = it->get<double>();
  if (!std::isfinite(d)) return std::nullopt;
  // The value is clamped before rounding: 85.6 gives 86, 140 gives 100 and -3 gives 0. A string
  // such as "85" was already turned into no score above.
  return static_cast<int>(std::lround(std::clamp(d, 0.0, 100.0)));
}

// The model's one-sentence reason, trimmed and capped; empty when missing or not text.
std::string ReasonMember(const json& obj) {
  auto it = FindKey(obj, "reason");
  if (it == obj.end() || !it->is_string()) return "";
  std::string_view r = text::TrimDecodedSpace(it->get_ref<const std::string&>());
  // The cap counts code points and the cut lands on a code point boundary, so a multibyte
  // character is not split; a 250-character reason keeps its first 200.
  return std::string(r.substr(0, CodePointOffset(r, std::min(CountCodePoints(r), kMaxReasonChars))));
}

// A typed decode of a list of cuts; nullopt when any element has the wrong shape.
std::optional<std::vector<ShortCandidate>> DecodeList(const json& list) {
  if (list.is_null()) return std::vector<ShortCandidate>{};
  if (!list.is_array()) return std::nullopt;
  std::vector<ShortCandidate> out;
  out.reserve(list.size());
  for (const auto& el : list) {
    // A null element becomes a default-constructed candidate instead of failing the list.
    if (el.is_null()) {
      out.emplace_back();
      continue;
    }
    if (!el.is_object()) return std::nullopt;
    auto title = StringMember(el, "context_title");
    auto desc = StringMember(el, "description");
    auto start = IntMember(el, "start");
    auto end = IntMember(el, "end");
    // One bad field in any element rejects the whole list, not just that element.
    if (!title || !desc || !start || !end) return std::nullopt;
    out.push_back({*title, *start, *end, *desc, ScoreMember(el), ReasonMember(el)});
  }
  return out;
}

std::vector<ShortCandidate> mapCuts(std::vector<ShortCandidate> raw) {
  for (auto& c : raw) {
    c.ContextTitle = std::string(text::TrimDecodedSpace(c.ContextTitle));
    c.Description = std::string(text::TrimDecodedSpace(c.Description));
  }
  return raw;
}

void SortByStartEnd(std::vector<ShortCandidate>& cuts) {
  std::stable_sort(cuts.begin(), cuts.end(), [](const ShortCandidate& a, const ShortCandidate& b) {
    if (a.StartMs != b.StartMs) return a.StartMs < b.StartMs;
    return a.EndMs < b.EndMs;
  });
}

}  // namespace

std::string stripCodeFence(std::string_view text) {
  std::string_view s = text::TrimDecodedSpace(text);
  if (!s.starts_with("```")) return std::string(s);
  // Only the json and JSON tags are removed; a bare fence loses just its three backticks.
  if (s.starts_with("```json") || s.starts_with("```JSON")) {
    s.remove_prefix(7);
  } else {
    s.remove_prefix(3);
  }
  // The closing fence is optional, so a reply that ends before it still parses when the JSON
  // itself is complete.
  if (s.ends_with("```")) s.remove_suffix(3);
  return std::string(text::TrimDecodedSpace(s));
}

Result<std::vector<ShortCandidate>> parseShortCandidates(std::string_view content) {
  const std::string body = stripCodeFence(content);
  json doc = json::parse(body, nullptr, /*allow_exceptions=*/false);
  if (doc.is_discarded()) return Fail(kInvalidFormat);
  if (doc.is_object()) {
    auto it = FindKey(doc, "cuts");
    // An object must carry a cuts key and its other keys are ignored; an empty or malformed cuts
    // list fails, with no fallback to anything else.
    if (it != doc.end()) {
      auto cuts = DecodeList(*it);
      if (cuts && !cuts->empty()) return mapCuts(std::move(*cuts));
    }
    return Fail(kInvalidFormat);
  }
  if (doc.is_array()) {
    auto cuts = DecodeList(doc);
    if (cuts && !cuts->empty()) return mapCuts(std::move(*cuts));
  }
  return Fail(kInvalidFormat);
}

NormalizedCuts normalizeShorts(std::vector<ShortCandidate> cuts) {
  NormalizedCuts out;
  // The counter covers every input cut, including discarded ones, so cut#N in the reasons matches
  // the model's own order.
  int number = 0;
  for (auto& c : cuts) {
    ++number;
    const int64_t givenStart = c.StartMs;
    const int64_t givenEnd = c.EndMs;
    std::string title(text::TrimDecodedSpace(c.ContextTitle));
    int64_t start = c.StartMs;
    int64_t end = c.EndMs;
    // Start is clamped before the end check, so -5000..3000 becomes 0..3000, is kept, and collects
    // both a clamp reason and a short-duration reason.
    if (start < 0) {
      start = 0;
      out.reasons.push_back(fmt::format("cut#{} {}-{}ms: start<0 clamped to 0", number, givenStart, givenEnd));
    }
    if (end <= start) {
      out.reasons.push_back(fmt::format("cut#{} {}-{}ms: end<=start, discarded", number, givenStart, givenEnd));
      continue;
    }
    const int64_t length = end - start;
    if (length < kMinCutMs) {
      // Kept: the suggestion review lengthens it by whole sentences, or discards it and says so.
      out.reasons.push_back(fmt::format("cut#{} {}-{}ms: duration {}ms < min {}ms, kept for extension", number,
                                        givenStart, givenEnd, length, kMinCutMs));
    }
    if (length > kMaxCutMs) {
      // Only the end moves: 10000..130000 (120000 ms) becomes 10000..100000.
      end = start + kMaxCutMs;
      out.reasons.push_back(fmt::format("cut#{} {}-{}ms: duration {}ms > max {}ms, clamped to {}ms", number, givenStart,
                                        givenEnd, length, kMaxCutMs, kMaxCutMs));
    }
    // This runs after trimming, so a title made only of whitespace is also replaced.
    if (title.empty()) title = "Untitled context";
    out.kept.push_back({std::move(title), start, end, c.Description, c.Score, c.Reason});
  }
  SortByStartEnd(out.kept);
  return out;
}

bool overlapsWithKept(const ShortCandidate& c, const std::vector<ShortCandidate>& kept) {
  for (const auto& k : kept) {
    // Overlap is measured against the shorter cut. 0-40000 against 30000-60000 overlaps 10000 of
    // 30000, about 0.33, so it is no match. 0-40000 against 10000-40000 overlaps 30000 of 30000,
    // which is a match. Exactly half does not count.
    const int64_t overlap = std::min(c.EndMs, k.EndMs) - std::max(c.StartMs, k.StartMs);
    const int64_t shorter = std::min(c.EndMs - c.StartMs, k.EndMs - k.StartMs);
    if (overlap > 0 && shorter > 0 && static_cast<double>(overlap) / static_cast<double>(shorter) > 0.5) {
      return true;
    }
  }
  return false;
}

std::vector<ShortCandidate> deduplicateCuts(std::vector<ShortCandidate> cuts) {
  // Sorting first makes the earliest start win. Among cuts with equal starts the shorter one sorts
  // first, so it is kept before the longer one is tested.
  SortByStartEnd(cuts);
  std::vector<ShortCandidate> kept;
  for (auto& c : cuts) {
    if (!overlapsWithKept(c, kept)) kept.push_back(std::move(c));
  }
  return kept;
}

std::string truncateForLog(std::string_view text, long long n) {
  // A non-positive limit or a text that already fits is returned whole; "abcdef" with n=2 gives
  // "ab...(+4 bytes)".
  if (n <= 0 || static_cast<size_t>(n) >= text.size()) return std::string(text);
  return fmt::format("{}...(+{} bytes)", text.substr(0, static_cast<size_t>(n)), text.size() - static_cast<size_t>(n));
}

std::string maskBearer(std::string_view key) {
  std::string_view k = text::TrimDecodedSpace(key);
  if (k.empty()) return "Bearer ***";
  const size_t chars = CountCodePoints(k);
  // A key of more than eight code points shows only its first four and last four; a 12-character
  // key hides its middle 4.
  if (chars > 8) {
    const size_t head = CodePointOffset(k, 4);
    const size_t tail = CodePointOffset(k, chars - 4);
    return fmt::format("Bearer {}...{}", k.substr(0, head), k.substr(tail));
  }
  return "Bearer " + std::string(chars, '*');
}

}  // namespace brisklet::openai
