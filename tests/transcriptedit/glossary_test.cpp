/*
 * Checks glossary matching and cleaning: GlossaryEdits turns runs of transcript words that match
 * an entry into WordEdits carrying the entry's spelling, while NormaliseGlossary cleans and bounds
 * the entry list and GlossaryPrompt joins it into one line. Words are built back to back by a
 * helper, and edits are flattened into one string per case, so each expectation is a single
 * comparison.
 */
#include "app/transcription/transcriptedit/glossary.h"

#include <gtest/gtest.h>

using namespace brisklet;
using namespace brisklet::transcriptedit;

namespace {

// Each text becomes a 100 ms word right after the one before; braced initialisers are evaluated
// left to right, so a word's start is read before `at += 100` moves it to its end: {"a", "b"}
// gives 0-100 and 100-200.
std::vector<entity::Word> words(const std::vector<std::string>& texts) {
  std::vector<entity::Word> out;
  int64_t at = 0;
  for (const auto& t : texts) out.push_back({t, at, at += 100});
  return out;
}

// Writes each edit as "from-to text" joined by " | "; no edits give an empty string, and "2-3"
// covers word 2 alone.
std::string describe(const std::vector<WordEdit>& edits) {
  std::string out;
  for (const auto& e : edits)
    out += (out.empty() ? "" : " | ") + fmt::format("{}-{} {}", e.FromIndex, e.ToIndex, e.Text);
  return out;
}

TEST(GlossaryEdits, GivesTheEntrySpellingToMatchingRuns) {
  const std::vector<std::string> glossary = {"Brisklet", "OpenCV", "AI", "Node.js", "C++", "São Paulo"};
  struct Case {
    const char* name;
    std::vector<std::string> words;
    std::string want;
  };
  const std::vector<Case> cases = {
      {"one word in another case, punctuation kept", {"I", "love", "brisklet!"}, "2-3 Brisklet!"},
      {"a name split in two words is joined", {"(open", "CV)", "rocks"}, "0-2 (OpenCV)"},
      {"three words at most", {"brisk", "l", "et", "now"}, "0-3 Brisklet"},
      {"a short entry never joins two words", {"a", "i", "ai."}, "2-3 AI."},
      {"inner punctuation comes from the entry", {"try", "nodejs,", "today"}, "1-2 Node.js,"},
      {"an entry ending in punctuation is not matched", {"c", "and", "C"}, ""},
      {"an entry of several words keeps one word each", {"em", "sao", "paulo."}, ""},
      {"accented letters must match as written", {"em", "São", "paulo."}, "1-3 São Paulo."},
      {"a word spelled right gives no edit", {"Brisklet", "OpenCV."}, ""},
      {"longer words are not matched", {"brisklets", "openCVs"}, ""},
  };
  // An empty expected string means the words must produce no edit at all.
  for (const auto& c : cases) EXPECT_EQ(describe(GlossaryEdits(words(c.words), glossary)), c.want) << c.name;
}

TEST(NormaliseGlossary, CleansAndRefuses) {
  // Entries are trimmed, runs of white space become one space, blank entries go, and "brisklet" is
  // dropped as a repeat of "Brisklet" while "OpenCV" stays beside "Open CV".
  auto got = NormaliseGlossary({"  Brisklet ", "", "brisklet", "Open \t CV", "   ", "OpenCV"});
  ASSERT_TRUE(got);
  EXPECT_EQ(*got, (std::vector<std::string>{"Brisklet", "Open CV", "OpenCV"}));
  // A 101-character entry is refused, as is a list of 201 entries.
  EXPECT_FALSE(NormaliseGlossary({std::string(101, 'x')}));
  std::vector<std::string> many;
  for (int i = 0; i < 201; ++i) many.push_back("w" + std::to_string(i));
  auto tooMany = NormaliseGlossary(many);
  ASSERT_FALSE(tooMany);
  EXPECT_EQ(tooMany.error().Text(), "glossary: more than 200 entries");
  // Blank entries are left out of the prompt and the rest are joined with ", ".
  EXPECT_EQ(GlossaryPrompt({"Brisklet", " ", "OpenCV"}), "Brisklet, OpenCV");
}

}  // namespace
