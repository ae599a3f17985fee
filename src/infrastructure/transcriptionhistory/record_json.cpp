/*
 * Turns a transcription history record into its stored JSON text and back. EncodeRecord builds the
 * text by hand in a fixed member order: appendString writes the strings, goFloat the volume and
 * appendTimings the word and phrase arrays. DecodeRecord parses with nlohmann::json without
 * exceptions, then walks the members by lower-cased key. readString, readInt and readTimings leave
 * a field untouched on null and fail with a Go-style type error on a wrong type. ContentRevision
 * gives a revision to records stored without one, and PreviewText shares utf8Len to cut text by
 * code points.
 */
#include <charconv>
#include <cmath>
#include <string>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "infrastructure/transcriptionhistory/store.h"
#include "text/text.h"

namespace brisklet::transcriptionhistory {

namespace {

using entity::TranscriptionHistoryRecord;
using nlohmann::json;

// Length of the valid UTF-8 sequence at s[i], or 0 when it is not valid.
size_t utf8Len(std::string_view s, size_t i) {
  // The byte is read as unsigned so the range checks below also work where char is signed.
  unsigned char c = static_cast<unsigned char>(s[i]);
  // cont(k) checks that byte i+k exists and has the form 10xxxxxx, so a sequence cut off at the
  // end of the string counts as invalid.
  auto cont = [&](size_t k) { return i + k < s.size() && (static_cast<unsigned char>(s[i + k]) & 0xC0) == 0x80; };
  if (c < 0x80) return 1;
  // C0 and C1 are excluded because they could only start overlong two-byte forms of ASCII.
  if (c >= 0xC2 && c <= 0xDF) return cont(1) ? 2 : 0;
  if (c >= 0xE0 && c <= 0xEF) {
    if (!cont(1) || !cont(2)) return 0;
    unsigned char c1 = static_cast<unsigned char>(s[i + 1]);
    if ((c == 0xE0 && c1 < 0xA0) || (c == 0xED && c1 > 0x9F)) return 0;  // overlong, surrogates
    return 3;
  }
  if (c >= 0xF0 && c <= 0xF4) {
    if (!cont(1) || !cont(2) || !cont(3)) return 0;
    unsigned char c1 = static_cast<unsigned char>(s[i + 1]);
    // F0 with a second byte below 0x90 would be an overlong form, and F4 above 0x8F would go past
    // U+10FFFF.
    if ((c == 0xF0 && c1 < 0x90) || (c == 0xF4 && c1 > 0x8F)) return 0;
    return 4;
  }
  // Bytes 0x80–0xC1 and 0xF5–0xFF never start a valid sequence.
  return 0;
}

// A JSON string the way Go's encoder writes it with HTML escaping on.
void appendString(std::string& out, std::string_view s) {
  static constexpr char kHex[] = "0123456789abcdef";
  out += '"';
  for (size_t i = 0; i < s.size();) {
    unsigned char c = static_cast<unsigned char>(s[i]);
    if (c < 0x80) {
      switch (c) {
        case '"':
          out += "\\\"";
          break;
        case '\\':
          out += "\\\\";
          break;
        case '\n':
          out += "\\n";
          break;
        case '\r':
          out += "\\r";
          break;
        case '\t':
          out += "\\t";
          break;
        case '\b':
          out += "\\b";
          break;
        case '\f':
          out += "\\f";
          break;
        case '<':
        case '>':
        case '&':
          out += "\\u00";
          out += kHex[c >> 4];
          out += kHex[c & 15];
          break;
        default:
          if (c < 0x20) {
            out += "\\u00";
            out += kHex[c >> 4];
            out += kHex[c & 15];
          } else {
            out += static_cast<char>(c);
          }
      }
      ++i;
      continue;
    }
    size_t n = utf8Len(s, i);
    if (n == 0) {
      out += "\\ufffd";
      ++i;
      continue;
    }
    std::string_view seq = s.substr(i, n);
    // U+2028 and U+2029 (line and paragraph separator) are escaped instead of copied raw.
    if (seq == "\xE2\x80\xA8") {
      out += "\\u2028";
    } else if (seq == "\xE2\x80\xA9") {
      out += "\\u2029";
    } else {
      out += seq;
    }
    i += n;
  }
  out += '"';
}

// A float64 the way Go's encoder writes it: shortest form, exponent only outside [1e-6, 1e21).
std::string goFloat(double f) {
  char buf[64];
  double a = std::fabs(f);
  // Zero never takes the exponent form. For example, 0.5 gives fixed "0.5", while 1e-7 gives
  // scientific "1e-07", which the step below trims to "1e-7".
  bool exp = a != 0 && (a < 1e-6 || a >= 1e21);
  // With a format and no precision, to_chars gives the shortest text that reads back to the same
  // double.
  auto r = std::to_chars(buf, buf + sizeof buf, f, exp ? std::chars_format::scientific : std::chars_format::fixed);
  std::string s(buf, r.ptr);
  if (exp) {
    size_t n = s.size();
    // Only a negative exponent with a leading zero is trimmed; "1e+21" stays as it is.
    if (n >= 4 && s[n - 4] == 'e' && s[n - 3] == '-' && s[n - 2] == '0') s.erase(n - 2, 1);
  }
  return s;
}

// Writes words and phrases alike. An empty vector becomes null, and readTimings reads null back as
// an empty vector. Elements are indented four and six spaces because the array sits inside the
// two-space top-level object.
template <typename T>
void appendTimings(std::string& out, const std::vector<T>& items) {
  if (items.empty()) {
    out += "null";
    return;
  }
  out += "[\n";
  for (size_t i = 0; i < items.size(); ++i) {
    out += "    {\n      \"text\": ";
    appendString(out, items[i].Text);
    out += fmt::format(",\n      \"start_ms\": {},\n      \"end_ms\": {}", items[i].StartMs, items[i].EndMs);
    // The edited member exists only for item types that have the field, and is written only when
    // it is true.
    if constexpr (requires { items[i].Edited; }) {
      if (items[i].Edited) out += ",\n      \"edited\": true";
    }
    out += "\n    }";
    out += i + 1 < items.size() ? ",\n" : "\n";
  }
  out += "  ]";
}

// --- decoding with the strictness of a typed decoder ---

Error typeError(const json& v, std::string_view field, std::string_view type) {
  // Integers and floats are both reported as "number"; other kinds use nlohmann's type name, such
  // as "array".
  return Error(fmt::format("json: cannot unmarshal {} into Go struct field .{} of type {}",
                           v.is_number() ? "number" : v.type_name(), field, type));
}

// Null leaves out unchanged, so the field keeps whatever value it already had.
Status readString(const json& v, std::string_view field, std::string& out) {
  if (v.is_null()) return Ok();
  if (!v.is_string()) return Fail(typeError(v, field, "string"));
  out = v.get<std::string>();
  return Ok();
}

Status readInt(const json& v, std::string_view field, int64_t& out) {
  if (v.is_null()) return Ok();
  // Floats such as 1.5 are rejected; signed and unsigned integers both pass here.
  if (!v.is_number_integer()) return Fail(typeError(v, field, "int64"));
  // An unsigned value above INT64_MAX, such as 9223372036854775808, would not fit in int64_t, so
  // it is rejected.
  if (v.is_number_unsigned() && v.get<uint64_t>() > static_cast<uint64_t>(INT64_MAX)) {
    return Fail(typeError(v, field, "int64"));
  }
  out = v.get<int64_t>();
  return Ok();
}

// A null array clears out. A null element adds a default-constructed T. Object keys are
// lower-cased and unknown ones are ignored.
template <typename T>
Status readTimings(const json& v, std::string_view field, std::vector<T>& out) {
  if (v.is_null()) {
    out.clear();
    return Ok();
  }
  if (!v.is_array()) return Fail(typeError(v, field, "[]entity"));
  out.clear();
  for (const json& item : v) {
    T t;
    if (item.is_null()) {
      out.push_back(t);
      continue;
    }
    if (!item.is_object()) return Fail(typeError(item, field, "entity"));
    for (auto it = item.begin(); it != item.end(); ++it) {
      std::string k = text::ToLowerAscii(it.key());
      Status st = Ok();
      if (k == "text")
        st = readString(*it, "text", t.Text);
      else if (k == "start_ms")
        st = readInt(*it, "start_ms", t.StartMs);
      else if (k == "end_ms")
        st = readInt(*it, "end_ms", t.EndMs);
      else if constexpr (requires { t.Edited; }) {
        // "edited" is only recognised for types with that field; for other types the key is
        // ignored like any unknown one.
        if (k == "edited") {
          if (it->is_boolean())
            t.Edited = it->template get<bool>();
          else if (!it->is_null())
            st = Fail(typeError(*it, "edited", "bool"));
        }
      }
      // The first bad member aborts the whole decode; DecodeRecord then returns the error and
      // drops the partly filled record.
      if (!st) return st;
    }
    out.push_back(std::move(t));
  }
  return Ok();
}

}  // namespace

// Words are always written, as null when empty, while phrases are left out entirely when empty.
std::string EncodeRecord(const TranscriptionHistoryRecord& r) {
  std::string out = "{\n";
  auto str = [&](const char* key, const std::string& v, bool last = false) {
    out += fmt::format("  \"{}\": ", key);
    appendString(out, v);
    out += last ? "\n" : ",\n";
  };
  str("id", r.ID);
  str("source_file_path", r.SourceFilePath);
  str("created_at", r.CreatedAt.RFC3339Nano());
  str("full_text", r.FullText);
  out += "  \"words\": ";
  appendTimings(out, r.Words);
  out += ",\n";
  if (!r.Phrases.empty()) {
    out += "  \"phrases\": ";
    appendTimings(out, r.Phrases);
    out += ",\n";
  }
  str("language", r.Language);
  str("detected_language", r.DetectedLanguage);
  // duration_ms has no trailing comma because each optional member starts with ",\n", and "\n}\n"
  // closes whichever line came last.
  out += fmt::format("  \"duration_ms\": {}", r.DurationMs);
  // The optional tail: each member present only when set.
  auto optStr = [&](const char* key, const std::string& v) {
    if (v.empty()) return;
    out += fmt::format(",\n  \"{}\": ", key);
    appendString(out, v);
  };
  optStr("watermark_image_path", r.WatermarkImagePath);
  optStr("watermark_position", r.WatermarkPosition);
  optStr("cut_effect_start", r.CutEffectStart);
  optStr("cut_effect_end", r.CutEffectEnd);
  optStr("background_audio_path", r.BackgroundAudioPath);
  // The volume is left out when it is exactly zero.
  if (r.BackgroundAudioVolume != 0) out += ",\n  \"background_audio_volume\": " + goFloat(r.BackgroundAudioVolume);
  // The offset is written whenever it is set, even when it is 0, unlike the other optional
  // members.
  if (r.AudioStartOffsetMs) out += fmt::format(",\n  \"audio_start_offset_ms\": {}", *r.AudioStartOffsetMs);
  optStr("revision", r.Revision);
  out += "\n}\n";
  return out;
}

Result<TranscriptionHistoryRecord> DecodeRecord(std::string_view text) {
  // With exceptions off, a syntax error yields a discarded value instead of throwing.
  json doc = json::parse(text, nullptr, false);
  if (doc.is_discarded()) return Fail("invalid character in JSON history record");
  // A top-level array, for example, fails with "cannot unmarshal array into Go struct field . of
  // type entity.TranscriptionHistoryRecord".
  if (!doc.is_object()) return Fail(typeError(doc, "", "entity.TranscriptionHistoryRecord"));
  TranscriptionHistoryRecord r;
  for (auto it = doc.begin(); it != doc.end(); ++it) {
    // Keys are compared lower-cased, so "ID" matches too. When two members differ only by case,
    // both are read and the one visited later wins.
    const std::string k = text::ToLowerAscii(it.key());
    const json& v = *it;
    Status st = Ok();
    if (k == "id")
      st = readString(v, "id", r.ID);
    else if (k == "source_file_path")
      st = readString(v, k, r.SourceFilePath);
    else if (k == "created_at") {
      // A null created_at keeps the default timestamp; a string that fails to parse returns the
      // parser's own error.
      if (!v.is_null()) {
        if (!v.is_string()) return Fail(typeError(v, k, "time.Time"));
        auto ts = entity::Timestamp::Parse(v.get<std::string>());
        if (!ts) return std::unexpected(ts.error());
        r.CreatedAt = *ts;
      }
    } else if (k == "full_text")
      st = readString(v, k, r.FullText);
    else if (k == "words")
      st = readTimings(v, k, r.Words);
    else if (k == "phrases")
      st = readTimings(v, k, r.Phrases);
    else if (k == "language")
      st = readString(v, k, r.Language);
    else if (k == "detected_language")
      st = readString(v, k, r.DetectedLanguage);
    else if (k == "duration_ms")
      st = readInt(v, k, r.DurationMs);
    else if (k == "watermark_image_path")
      st = readString(v, k, r.WatermarkImagePath);
    else if (k == "watermark_position")
      st = readString(v, k, r.WatermarkPosition);
    else if (k == "cut_effect_start")
      st = readString(v, k, r.CutEffectStart);
    else if (k == "cut_effect_end")
      st = readString(v, k, r.CutEffectEnd);
    else if (k == "background_audio_path")
      st = readString(v, k, r.BackgroundAudioPath);
    else if (k == "background_audio_volume") {
      if (!v.is_null()) {
        if (!v.is_number()) return Fail(typeError(v, k, "float64"));
        r.BackgroundAudioVolume = v.get<double>();
      }
    } else if (k == "audio_start_offset_ms") {
      // Unlike the other members, an explicit null here resets the offset to unset.
      if (v.is_null()) {
        r.AudioStartOffsetMs.reset();
      } else {
        int64_t off = 0;
        st = readInt(v, k, off);
        // The offset is assigned only after a successful read, so a bad value leaves the record's
        // field as it was.
        if (st) r.AudioStartOffsetMs = off;
      }
    } else if (k == "revision")
      st = readString(v, k, r.Revision);
    if (!st) return std::unexpected(st.error());
  }
  // The revision is derived from the exact bytes, so an unchanged file always decodes to the same
  // revision. Such revisions start with "c", while Save writes revisions starting with "r".
  if (r.Revision.empty()) r.Revision = ContentRevision(text);
  return r;
}

std::string ContentRevision(std::string_view fileText) {
  // FNV-1a: stable across runs and builds, which is all a revision of an unchanged file needs.
  uint64_t h = 0xcbf29ce484222325ULL;
  for (unsigned char c : fileText) {
    h ^= c;
    h *= 0x100000001b3ULL;
  }
  // {:016x} zero-pads the hash to exactly 16 hexadecimal digits.
  return fmt::format("c{:016x}", h);
}

// Counts code points with utf8Len; each invalid byte counts as one.
std::string PreviewText(std::string_view s) {
  constexpr size_t kMax = 160;
  size_t count = 0, i = 0;
  while (i < s.size()) {
    // The check runs before the 161st code point is taken, so exactly 160 are kept. A text of
    // exactly 160 code points leaves the loop first and is returned whole.
    if (count == kMax) return std::string(s.substr(0, i)) + "\xE2\x80\xA6";
    size_t n = utf8Len(s, i);
    i += n == 0 ? 1 : n;
    ++count;
  }
  return std::string(s);
}

}  // namespace brisklet::transcriptionhistory
