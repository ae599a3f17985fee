// The program's full JSON result: "result.language", and "transcription" segments with
// "offsets" {from,to} in ms, "text" and sub-word "tokens" ({text, offsets, p}). Token texts carry
// a leading space or the word-start mark U+2581 when they begin a word; special tokens look like
// "<|endoftext|>" or "[_BEG_]".
#include <string>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "base/json_fields.h"
#include "infrastructure/whisper/transcriber.h"
#include "text/text.h"

namespace brisklet::whisper {

namespace {

using nlohmann::json;

constexpr std::string_view kWordMark = "\xE2\x96\x81";  // U+2581 LOWER ONE EIGHTH BLOCK

// Trimmed first, so a marker with a leading space still counts; both the opening and the closing
// pair must be present, so text such as "<|a" stays an ordinary token.
bool isSpecial(std::string_view text) {
  auto t = text::TrimSpace(text);
  return (t.starts_with("<|") && t.ends_with("|>")) || (t.starts_with("[_") && t.ends_with("]"));
}

// Punctuation that sticks to the word before it without changing its confidence.
bool isPunctuationOnly(std::string_view piece) {
  // An empty piece is not punctuation, so a token that shrank to nothing after stripping still
  // takes part in the confidence minimum.
  if (piece.empty()) return false;
  size_t i = 0;
  while (i < piece.size()) {
    unsigned char c = static_cast<unsigned char>(piece[i]);
    // ASCII bytes must each be in the list. A byte at or above 0x80 must begin one of the three
    // 3-byte sequences. For example, "?!" gives true, while "a." and any other non-ASCII character
    // give false.
    if (c < 0x80) {
      if (std::string_view("!\"'(),-.:;?[]{}").find(static_cast<char>(c)) == std::string_view::npos) return false;
      ++i;
      continue;
    }
    // – (U+2013), — (U+2014), … (U+2026)
    std::string_view rest = piece.substr(i);
    if (rest.starts_with("\xE2\x80\x93") || rest.starts_with("\xE2\x80\x94") || rest.starts_with("\xE2\x80\xA6")) {
      i += 3;
      continue;
    }
    return false;
  }
  return true;
}

// Readers that fail like a typed decoder: a member of the wrong type is an error, null is empty.
const json* member(const json& obj, const char* key) { return jsonfield::Find(obj, key); }

::brisklet::Result<std::string> str(const json& obj, const char* key) {
  const json* v = member(obj, key);
  if (!v) return std::string();
  // For example, {"text": 5} fails with "cannot unmarshal number into field text of type string";
  // an absent member gives "" with no error.
  if (!v->is_string()) return Failf("cannot unmarshal {} into field {} of type string", v->type_name(), key);
  return v->get<std::string>();
}

::brisklet::Result<int64_t> integer(const json& obj, const char* key) {
  const json* v = member(obj, key);
  if (!v) return int64_t{0};
  // Uses dump() so the message shows the value itself. For example, "from": 1.5 is a float, not an
  // integer, and fails with "cannot unmarshal 1.5 into field from of type int64".
  if (!v->is_number_integer()) return Failf("cannot unmarshal {} into field {} of type int64", v->dump(), key);
  return v->get<int64_t>();
}

::brisklet::Result<double> number(const json& obj, const char* key) {
  const json* v = member(obj, key);
  if (!v) return 0.0;
  // Accepts both integer and float JSON numbers, so "p": 1 reads as 1.0.
  if (!v->is_number()) return Failf("cannot unmarshal {} into field {} of type float64", v->type_name(), key);
  return v->get<double>();
}

::brisklet::Result<const json*> objectOrNull(const json& obj, const char* key) {
  const json* v = member(obj, key);
  // An absent member gives a null pointer with no error, so callers check the Result first and
  // then the pointer.
  if (v && !v->is_object()) return Failf("cannot unmarshal {} into field {} of type object", v->type_name(), key);
  return v;
}

::brisklet::Result<const json*> arrayOrNull(const json& obj, const char* key) {
  const json* v = member(obj, key);
  if (v && !v->is_array()) return Failf("cannot unmarshal {} into field {} of type array", v->type_name(), key);
  return v;
}

// offsets.from / offsets.to of a segment or token.
Status readOffsets(const json& obj, int64_t& from, int64_t& to) {
  auto off = objectOrNull(obj, "offsets");
  if (!off) return std::unexpected(off.error());
  // Zeroed only once the offsets member has passed its type check; a missing offsets object leaves
  // both at 0.
  from = to = 0;
  if (!*off) return Ok();
  auto f = integer(**off, "from");
  if (!f) return std::unexpected(f.error());
  auto t = integer(**off, "to");
  if (!t) return std::unexpected(t.error());
  // Both are assigned only after both reads succeed, so a bad "to" leaves the pair at zero rather
  // than half-updated.
  from = *f;
  to = *t;
  return Ok();
}

// Trims the pending word and keeps it only if text remains; cur is reset either way, so the next
// token opens a fresh word.
void finishWord(std::vector<Word>& out, std::optional<Word>& cur) {
  if (!cur) return;
  std::string_view t = text::TrimSpace(cur->Text);
  if (!t.empty()) {
    cur->Text = std::string(t);
    out.push_back(std::move(*cur));
  }
  cur.reset();
}

}  // namespace

// Example: " Hel"(0-100, p .9), "lo"(100-200, p .6), ","(200-210, p .1), " world" gives "Hello,"
// spanning 0-210 with confidence .6, then "world". The comma extends the end time but does not
// lower the confidence.
std::vector<Word> mergeTokens(const std::vector<Token>& tokens, int64_t segFromMs, int64_t segToMs) {
  std::vector<Word> words;
  std::optional<Word> cur;
  for (const auto& tok : tokens) {
    // Skipped without closing the open word, so a word interrupted by a special token keeps
    // growing.
    if (tok.Text.empty() || isSpecial(tok.Text)) continue;
    std::string_view text = tok.Text;
    // Whether the token starts a word is decided before the mark and the spaces are stripped from
    // the text.
    bool startsWord = text.starts_with(' ') || text.starts_with(kWordMark);
    if (text.size() > 2 && text.starts_with(kWordMark)) text.remove_prefix(kWordMark.size());
    while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
    std::string_view piece = text;

    // A continuation token with no open word (the first real token lacking a start mark) falls
    // through and opens a word itself.
    if (cur && !startsWord) {
      cur->Text.append(piece);
      cur->EndMs = tok.ToMs;
      // Confidence ends as the lowest positive P of the non-punctuation pieces; 0 means unset, so
      // tokens with P of 0 never lower it.
      if (!isPunctuationOnly(piece) && tok.P > 0 && (cur->Confidence == 0 || tok.P < cur->Confidence)) {
        cur->Confidence = tok.P;
      }
      continue;
    }
    finishWord(words, cur);
    cur = Word{std::string(piece), tok.FromMs, tok.ToMs, tok.P};
  }
  finishWord(words, cur);
  // If every token was special or blank, one empty word spanning the segment's offsets is returned
  // instead of none.
  if (!tokens.empty() && words.empty()) words.push_back(Word{"", segFromMs, segToMs, 0});
  return words;
}

::brisklet::Result<Result> parseResultJSON(std::string_view text) {
  // Keeps the error but replaces its text with "whisper: parse output json: " followed by the
  // original text.
  auto fail = [](const Error& e) { return Fail(e.WithText(fmt::format("whisper: parse output json: {}", e.Text()))); };
  // The program's output is repaired first. Parsing runs with exceptions off, so malformed input
  // yields a discarded value instead of throwing.
  json doc = json::parse(RepairResultJSON(text), nullptr, false);
  if (doc.is_discarded()) return fail(Error("invalid JSON document"));
  if (!doc.is_object()) return fail(Error(fmt::format("cannot unmarshal {} into a result object", doc.type_name())));

  Result out;
  // A missing "result" leaves Language empty; a missing "transcription" returns only the language.
  auto result = objectOrNull(doc, "result");
  if (!result) return fail(result.error());
  if (*result) {
    auto lang = str(**result, "language");
    if (!lang) return fail(lang.error());
    out.Language = std::string(text::TrimSpace(*lang));
  }
  auto segments = arrayOrNull(doc, "transcription");
  if (!segments) return fail(segments.error());
  if (!*segments) return out;

  for (const json& seg : **segments) {
    // Null entries pass this check; any other non-object entry fails the whole parse, not just
    // this segment.
    if (!seg.is_object() && !seg.is_null()) return fail(Error("cannot unmarshal a segment that is not an object"));
    int64_t from = 0, to = 0;
    if (auto st = readOffsets(seg, from, to); !st) return fail(st.error());
    auto segText = str(seg, "text");
    if (!segText) return fail(segText.error());
    auto toks = arrayOrNull(seg, "tokens");
    if (!toks) return fail(toks.error());
    std::vector<Token> tokens;
    if (*toks) {
      for (const json& t : **toks) {
        if (!t.is_object() && !t.is_null()) return fail(Error("cannot unmarshal a token that is not an object"));
        Token tok;
        auto tt = str(t, "text");
        if (!tt) return fail(tt.error());
        tok.Text = *tt;
        if (auto st = readOffsets(t, tok.FromMs, tok.ToMs); !st) return fail(st.error());
        auto p = number(t, "p");
        if (!p) return fail(p.error());
        tok.P = *p;
        tokens.push_back(std::move(tok));
      }
    }
    std::string_view trimmed = text::TrimSpace(*segText);
    // A segment whose text is blank is dropped together with its tokens, even if those tokens hold
    // words.
    if (trimmed.empty()) continue;
    out.Phrases.push_back(Phrase{RestoreTokenBytes(trimmed), from, to});
    for (auto& w : mergeTokens(tokens, from, to)) {
      // Bytes are restored after merging, so the bytes of one character split across several
      // tokens are joined before anything non-UTF-8 becomes U+FFFD.
      w.Text = RestoreTokenBytes(w.Text);
      out.Words.push_back(std::move(w));
    }
  }
  return out;
}

}  // namespace brisklet::whisper
