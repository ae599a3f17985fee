/*
 * Cleans a user's glossary and applies it to a transcript's words. NormaliseGlossary collapses
 * whitespace, drops entries that repeat one another ignoring ASCII case and enforces the size and
 * count limits; GlossaryEdits matches entries against runs of one to three words by a key of
 * letters and digits and proposes replacements that keep each run's outer punctuation;
 * GlossaryPrompt joins entries into a comma list. Matching goes left to right, tries the longest
 * run first and consumes a matched run whole.
 */
#include "app/transcription/transcriptedit/glossary.h"

#include <cctype>
#include <unordered_map>
#include <unordered_set>

#include <fmt/format.h>

#include "text/text.h"

namespace brisklet::transcriptedit {

namespace {

constexpr size_t kMaxRunWords = 3;
// A key joined from several words needs at least 5 bytes, so short words cannot combine into an
// entry's key.
constexpr size_t kMinJoinedKey = 5;

// Every ASCII byte that is not a letter or digit counts, spaces and control bytes included; bytes
// of 0x80 and above never do.
bool isAsciiPunct(unsigned char c) { return c < 0x80 && !std::isalnum(c); }

// Letters and digits of s with A-Z lowered; bytes of other scripts kept as they are.
std::string matchKey(std::string_view s) {
  std::string out;
  for (unsigned char c : s) {
    if (isAsciiPunct(c)) continue;
    out += static_cast<char>(c < 0x80 ? std::tolower(c) : c);
  }
  return out;
}

std::string_view leadingPunct(std::string_view s) {
  size_t i = 0;
  while (i < s.size() && isAsciiPunct(static_cast<unsigned char>(s[i]))) ++i;
  return s.substr(0, i);
}

std::string_view trailingPunct(std::string_view s) {
  size_t i = s.size();
  while (i > 0 && isAsciiPunct(static_cast<unsigned char>(s[i - 1]))) --i;
  return s.substr(i);
}

}  // namespace

Result<std::vector<std::string>> NormaliseGlossary(const std::vector<std::string>& entries) {
  std::vector<std::string> out;
  std::unordered_set<std::string> seen;
  for (const auto& raw : entries) {
    std::string entry;
    // Whitespace runs collapse to single spaces: "  Foo   Bar " becomes "Foo Bar", and the byte
    // limit applies to that result.
    for (const auto& field : text::UnicodeFields(raw)) entry += (entry.empty() ? "" : " ") + field;
    if (entry.empty()) continue;
    if (entry.size() > kMaxGlossaryEntryBytes) {
      return Failf("glossary: an entry is longer than {} characters", kMaxGlossaryEntryBytes);
    }
    // The first spelling is kept: "foo bar" after "Foo Bar" is dropped.
    if (!seen.insert(text::ToLowerAscii(entry)).second) continue;
    out.push_back(std::move(entry));
  }
  // The count is checked after blanks and duplicates are dropped.
  if (out.size() > kMaxGlossaryEntries) return Failf("glossary: more than {} entries", kMaxGlossaryEntries);
  return out;
}

std::vector<WordEdit> GlossaryEdits(const std::vector<entity::Word>& words, const std::vector<std::string>& glossary) {
  std::unordered_map<std::string, const std::string*> byKey;
  for (const auto& entry : glossary) {
    // An entry starting or ending in punctuation ("C++") would meet the punctuation a word keeps
    // around it; such entries only serve as prompt words.
    std::string key = matchKey(entry);
    if (key.size() < 2 || isAsciiPunct(static_cast<unsigned char>(entry.front())) ||
        isAsciiPunct(static_cast<unsigned char>(entry.back()))) {
      continue;
    }
    // emplace keeps the first entry for a key: "Foo-Bar" and "FooBar" both key "foobar", and the
    // earlier one wins.
    byKey.emplace(std::move(key), &entry);
  }
  std::vector<WordEdit> edits;
  if (byKey.empty()) return edits;
  for (size_t i = 0; i < words.size();) {
    size_t matched = 0;
    const std::string* entry = nullptr;
    std::string key;
    std::vector<std::string> keys;  // key of the run of 1, 2, 3 words
    // Keys accumulate across the run: words "foo" and "bar," give "foo" then "foobar".
    for (size_t k = 0; k < kMaxRunWords && i + k < words.size(); ++k) {
      std::string part = matchKey(words[i + k].Text);
      if (part.empty()) break;  // a run never crosses a word of punctuation only
      key += part;
      keys.push_back(key);
    }
    // Longest run first; a one-word match only needs the 2-byte key the entry already has.
    for (size_t k = keys.size(); k > 0 && !entry; --k) {
      auto it = byKey.find(keys[k - 1]);
      if (it == byKey.end() || (k > 1 && keys[k - 1].size() < kMinJoinedKey)) continue;
      entry = it->second;
      matched = k;
    }
    if (!entry) {
      ++i;
      continue;
    }
    std::string before;
    for (size_t k = 0; k < matched; ++k) before += (k ? " " : "") + words[i + k].Text;
    // Words "(foo" and "bar)." with entry "FooBar" give "(FooBar).", spanning indexes i to i+2.
    std::string after =
        fmt::format("{}{}{}", leadingPunct(words[i].Text), *entry, trailingPunct(words[i + matched - 1].Text));
    // When the replacement equals the words already there, no edit is made, yet the run is still
    // consumed.
    if (after != before) edits.push_back({static_cast<int64_t>(i), static_cast<int64_t>(i + matched), after});
    i += matched;
  }
  return edits;
}

std::string GlossaryPrompt(const std::vector<std::string>& glossary) {
  std::string out;
  for (const auto& entry : glossary) {
    // Blank entries are skipped; repeats are not removed here.
    if (text::TrimSpace(entry).empty()) continue;
    if (!out.empty()) out += ", ";
    out += entry;
  }
  return out;
}

}  // namespace brisklet::transcriptedit
