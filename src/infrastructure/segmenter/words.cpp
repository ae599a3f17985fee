/*
 * Splits text into lower-cased letter-and-digit pieces, keeps the content words among them, scores
 * sentence endings and shortens titles by code point. ForEachPiece does the scanning and passes
 * each piece through a plain function pointer and a user pointer. The header's ForEachContentWord
 * template fills those with a thunk that drops short pieces and stop words before calling its own
 * callable. contentWords collects the surviving words into a set. The stop set is built once on
 * first use and shared by every later call.
 */
#include "infrastructure/segmenter/words.h"

#include <cstdint>

#include <unicode/uchar.h>

#include "text/spoken_words.h"
#include "text/text.h"
#include "text/utf8.h"

namespace brisklet::segmenter {

namespace {

// ASCII is tested directly, so punctuation such as an apostrophe or hyphen splits a word. Other
// code points ask ICU, so accented letters and non-Latin digits count as word characters.
bool IsWordChar(uint32_t cp) {
  if (cp < 0x80) return (cp >= 'a' && cp <= 'z') || (cp >= 'A' && cp <= 'Z') || (cp >= '0' && cp <= '9');
  return u_isalpha(static_cast<UChar32>(cp)) || u_isdigit(static_cast<UChar32>(cp));
}

// Portuguese and English function words and fillers that never count as content.
const std::unordered_set<std::string_view>& StopWords() {
  // A function-local static is built on the first call and reused afterwards. Its string_view keys
  // point at string literals, so they stay valid for the whole program.
  static const std::unordered_set<std::string_view> set = {
      "ao",     "aos",     "com",      "da",        "das",       "de",     "dos",    "é",       "em",    "entre",
      "essa",   "esse",    "isso",     "já",        "mas",       "meu",    "minha",  "na",      "nas",   "não",
      "nos",    "os",      "ou",       "para",      "pelo",      "pelos",  "pela",   "pelas",   "por",   "que",
      "sem",    "ser",     "seu",      "seus",      "sua",       "suas",   "também", "te",      "tem",   "uma",
      "você",   "vocês",   "à",        "às",        "há",        "aqui",   "aquele", "aquela",  "este",  "esta",
      "nesta",  "neste",   "muito",    "mais",      "como",      "quando", "então",  "assim",   "tudo",  "ele",
      "ela",    "eles",    "elas",     "nós",       "porque",    "pois",   "ainda",  "depois",  "antes", "agora",
      "lá",     "só",      "até",      "bem",       "vai",       "vou",    "ter",    "a",       "an",    "and",
      "are",    "as",      "at",       "be",        "been",      "being",  "but",    "by",      "do",    "does",
      "did",    "e",       "eu",       "for",       "from",      "get",    "got",    "had",     "has",   "have",
      "he",     "her",     "here",     "him",       "his",       "how",    "i",      "if",      "in",    "is",
      "it",     "its",     "just",     "me",        "my",        "no",     "not",    "o",       "of",    "on",
      "or",     "our",     "out",      "se",        "she",       "so",     "some",   "that",    "the",   "their",
      "them",   "then",    "there",    "these",     "they",      "this",   "those",  "to",      "um",    "up",
      "us",     "was",     "we",       "were",      "what",      "when",   "which",  "who",     "will",  "with",
      "would",  "you",     "your",     "yeah",      "okay",      "ok",     "like",   "know",    "think", "going",
      "really", "right",   "very",     "also",      "about",     "into",   "than",   "through", "while", "before",
      "after",  "because", "actually", "basically", "literally",
  };
  return set;
}

}  // namespace

// Only lower-case input matches, because every entry is lower-case; ForEachPiece lower-cases each
// piece before the thunk asks.
bool IsStopWord(std::string_view lowerWord) { return StopWords().contains(lowerWord); }

namespace detail {

void ForEachPiece(std::string_view text, std::string& scratch, void (*fn)(void*, const std::string&), void* user) {
  // The caller's buffer is reused across pieces, so a long text allocates only while the longest
  // piece grows.
  scratch.clear();
  size_t i = 0;
  while (i < text.size()) {
    size_t len;
    uint32_t cp = utf8::Decode(text, i, len);
    // For example, "Olá, Mundo!" gives the pieces "olá" and "mundo". The comma, space and "!" each
    // end the current piece, and repeated separators emit nothing.
    if (IsWordChar(cp)) {
      if (cp < 0x80) {
        scratch += (cp >= 'A' && cp <= 'Z') ? static_cast<char>(cp - 'A' + 'a') : static_cast<char>(cp);
      } else {
        // ICU lower-cases the code point, which is then re-encoded as UTF-8, so the piece's byte
        // length may change.
        utf8::Append(scratch, static_cast<uint32_t>(u_tolower(static_cast<UChar32>(cp))));
      }
    } else if (!scratch.empty()) {
      fn(user, scratch);
      scratch.clear();
    }
    i += len;
  }
  // Emits a piece that runs to the end of the text, since no separator follows it to flush it.
  if (!scratch.empty()) fn(user, scratch);
}

}  // namespace detail

std::unordered_set<std::string> contentWords(std::string_view text) {
  std::unordered_set<std::string> out;
  // The set removes duplicates: "Data data DATA" gives the single word "data".
  ForEachContentWord(text, [&out](const std::string& w) { out.insert(w); });
  return out;
}

double punctScore(std::string_view text) { return text::EndsSentence(text) ? 1.0 : 0.0; }

// Counts code points rather than bytes, so a multi-byte character is never cut in half.
std::string TruncateTitle(std::string_view s, size_t maxChars) {
  size_t i = 0, n = 0;
  while (i < s.size() && n < maxChars) {
    size_t len;
    utf8::Decode(s, i, len);
    i += len;
    ++n;
  }
  // When the scan reached the end, the text already fits and is returned unchanged. For example,
  // "abc" with maxChars 3 stays "abc", while "abcdef" becomes "abc…". With maxChars 0, any
  // non-empty text becomes just "…".
  if (i >= s.size()) return std::string(s);
  return std::string(s.substr(0, i)) + "…";
}

}  // namespace brisklet::segmenter
