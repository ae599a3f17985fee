/*
 * Scores how well a span of transcript words should work as a short. Judge measures the span's
 * hook, ending, pace, loudness spread and filler share and turns each into a term. Score weights
 * those terms into 0-100, and ReasonCodes turns the same judgement into comma-separated codes. The
 * span must be non-empty and lie within the timeline's words.
 */
#include "infrastructure/cutscore/score.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <iterator>
#include <vector>

#include "text/spoken_words.h"
#include "text/text.h"

namespace brisklet::cutscore {

namespace {

// The words are compared after NormalizeWord, so both the accented and the plain spellings of
// "ninguém" are listed.
constexpr std::string_view kClaims[] = {"never",  "always",   "best",  "worst",   "secret",  "mistake", "truth",
                                        "nobody", "everyone", "must",  "only",    "biggest", "wrong",   "nunca",
                                        "sempre", "melhor",   "pior",  "segredo", "erro",    "verdade", "ninguém",
                                        "todos",  "único",    "maior", "errado",  "ninguem"};

template <size_t N>
bool In(const std::string_view (&set)[N], std::string_view w) {
  return std::find(std::begin(set), std::end(set), w) != std::end(set);
}

Hook HookOf(const cutbounds::Timeline& t, cutbounds::WordSpan span) {
  // Only the sentence holding the span's first word is examined, cut short at the span's end. For
  // "Nobody saw 3 of them." the digit wins over the claim, giving Number.
  const size_t sentenceEnd = std::min(span.last, t.sentences[t.sentenceOf[span.first]].last);
  std::string_view lastText = text::TrimSpace(t.words[sentenceEnd].Text);
  // A question is decided by the sentence's last word alone and takes precedence over numbers and
  // claims.
  if (lastText.ends_with('?')) return Hook::Question;
  bool number = false, claim = false;
  for (size_t i = span.first; i <= sentenceEnd; ++i) {
    const std::string& text = t.words[i].Text;
    number = number || std::any_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
    claim = claim || In(kClaims, text::NormalizeWord(text));
  }
  return number ? Hook::Number : claim ? Hook::Claim : Hook::None;
}

double HookTerm(Hook h) {
  switch (h) {
    case Hook::Question:
      return 1;
    case Hook::Number:
      return 0.8;
    case Hook::Claim:
      return 0.7;
    case Hook::None:
      break;
  }
  return 0;
}

// The word at i is a filler in the transcript's language, given the silence around it.
bool IsFillerAt(const cutbounds::Timeline& t, size_t i) {
  const auto& w = t.words;
  // The gaps are the silences, in ms, before and after the word. At either end of the transcript a
  // gap counts as 0.
  const int64_t before = i == 0 ? 0 : w[i].StartMs - w[i - 1].EndMs;
  const int64_t after = i + 1 >= w.size() ? 0 : w[i + 1].StartMs - w[i].EndMs;
  return text::IsFiller(text::FindFiller(t.language, w[i].Text), before, after);
}

double PaceTerm(double wps) {
  // For example, 1.5 words a second gives 0.5, and 4.25 gives (5 - 4.25) / 1.5 = 0.5.
  if (wps >= 2.0 && wps <= 3.5) return 1;
  if (wps < 2.0) return std::clamp((wps - 1.0) / 1.0, 0.0, 1.0);
  return std::clamp((5.0 - wps) / 1.5, 0.0, 1.0);
}

}  // namespace

Judgement Judge(const cutbounds::Timeline& t, cutbounds::WordSpan span, const cutbounds::Rules& rules,
                std::optional<double> loudnessSpreadDb) {
  Judgement j;
  j.hook = HookOf(t, span);
  j.terms.hook = HookTerm(j.hook);
  j.terms.ending = text::EndsSentence(t.words[span.last].Text) ? 1 : 0;
  const size_t count = span.last - span.first + 1;
  // Pace uses the padded clip length. A zero length gives 0 words a second and so a pace of 0.
  const double seconds = static_cast<double>(cutbounds::PaddedLength(t, span, rules)) / 1000.0;
  j.wordsPerSecond = seconds > 0 ? static_cast<double>(count) / seconds : 0;
  j.terms.pace = PaceTerm(j.wordsPerSecond);
  // For example, a spread of 3 dB gives 0.5.
  if (loudnessSpreadDb) j.terms.loudness = std::clamp(*loudnessSpreadDb / 6.0, 0.0, 1.0);
  size_t fillers = 0;
  for (size_t i = span.first; i <= span.last; ++i) fillers += IsFillerAt(t, i) ? 1 : 0;
  j.fillerShare = static_cast<double>(fillers) / static_cast<double>(count);
  // A filler share of 10% gives 0.5, and 20% or more gives 0.
  j.terms.filler = std::max(0.0, 1.0 - 5.0 * j.fillerShare);
  return j;
}

int Score(const Terms& x) {
  // For example, all four terms at 1 without loudness give 85 / 85 = 100. With loudness measured
  // as 0, the result is 85 / 100 = 85.
  double sum = 30 * x.hook + 25 * x.ending + 20 * x.pace + 10 * x.filler;
  double weights = 85;
  if (x.loudness) {
    sum += 15 * *x.loudness;
    weights += 15;
  }
  return static_cast<int>(std::lround(100.0 * sum / weights));
}

std::string ReasonCodes(const Judgement& j) {
  // One decimal, the way the interface shows it.
  auto withValue = [](std::string_view code, double value, int decimals) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "=%.*f", decimals, value);
    return std::string(code) + buf;
  };
  std::vector<std::string> codes;
  switch (j.hook) {
    case Hook::Question:
      codes.emplace_back("opensWithQuestion");
      break;
    case Hook::Number:
      codes.emplace_back("opensWithNumber");
      break;
    case Hook::Claim:
      codes.emplace_back("opensWithClaim");
      break;
    case Hook::None:
      codes.emplace_back("noHook");
      break;
  }
  codes.emplace_back(j.terms.ending > 0 ? "endsOnFullSentence" : "endsMidThought");
  // The pace term is 1 only from 2.0 to 3.5, so a term below 1 means slow under 2.0 and rushed
  // otherwise.
  const std::string_view pace = j.terms.pace >= 1 ? "goodPace" : j.wordsPerSecond < 2.0 ? "slowPace" : "rushedPace";
  codes.push_back(withValue(pace, j.wordsPerSecond, 1));
  if (j.terms.loudness) codes.emplace_back(*j.terms.loudness >= 0.5 ? "expressiveVoice" : "flatVoice");
  // For example, a filler share of 0.08 adds "fillerWords=8".
  if (j.fillerShare >= 0.05) codes.push_back(withValue("fillerWords", 100.0 * j.fillerShare, 0));
  std::string out;
  // The codes are joined with commas and no spaces.
  for (const auto& c : codes) out += (out.empty() ? "" : ",") + c;
  return out;
}

}  // namespace brisklet::cutscore
