/*
 * Serves an already opened file over HTTP with conditional requests and byte ranges.
 * ServeFileContent evaluates If-Match and If-Unmodified-Since (412), then If-None-Match and
 * If-Modified-Since (304), then If-Range, which decides whether Range counts, and finally
 * ParseByteRanges. The answer is built as a Body of literal texts and file slices that the library
 * pulls through a content provider, with WriteFrom reading the file by pread in chunks. The Body
 * owns the descriptor through a shared FileHandle, so the file stays open until streaming ends.
 */
#include "net/file_response.h"

#include <unistd.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <memory>
#include <random>

#include <fmt/format.h>
#include <httplib.h>

#include "text/text.h"

namespace brisklet::net {
namespace {

// A multipart boundary: random hex, so a file's bytes are very unlikely to contain it.
std::string BoundaryToken() {
  // Each thread seeds its own generator once, so no lock is needed; two 64-bit draws give 32 hex
  // digits.
  static thread_local std::mt19937_64 gen{std::random_device{}()};
  return fmt::format("{:016x}{:016x}", gen(), gen());
}

constexpr std::array<const char*, 7> kDays = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
constexpr std::array<const char*, 12> kMonths = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                                 "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
// Each content-provider call reads at most this many bytes of a file slice.
constexpr size_t kChunk = 64 * 1024;
// What HTTP headers allow around their values: spaces and tabs only.
constexpr std::string_view kHeaderSpace = " \t";

// A non-negative decimal integer with an optional leading sign, as strconv.ParseInt reads it.
std::optional<int64_t> ParseInt64(std::string_view s) {
  // Examples: "+12" gives 12, "-3" gives -3 (callers reject it), "", "+" and "1x" give nothing,
  // and a value beyond int64 fails in from_chars.
  if (!s.empty() && s.front() == '+') s.remove_prefix(1);
  if (s.empty()) return std::nullopt;
  bool neg = s.front() == '-';
  if (neg) s.remove_prefix(1);
  int64_t v = 0;
  auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
  if (ec != std::errc() || p != s.data() + s.size() || s.empty()) return std::nullopt;
  return neg ? -v : v;
}

int MonthIndex(const char* m) {
  for (size_t i = 0; i < kMonths.size(); ++i) {
    // Compares the first three characters; -1 for an unknown name makes MakeTime reject the date.
    if (std::strncmp(m, kMonths[i], 3) == 0) return static_cast<int>(i);
  }
  return -1;
}

std::optional<std::time_t> MakeTime(int year, int month, int day, int h, int mi, int s) {
  if (month < 0 || day < 1 || day > 31 || h < 0 || h > 23 || mi < 0 || mi > 59 || s < 0 || s > 60) return std::nullopt;
  std::tm tm{};
  tm.tm_year = year - 1900;
  tm.tm_mon = month;
  tm.tm_mday = day;
  tm.tm_hour = h;
  tm.tm_min = mi;
  tm.tm_sec = s;
  return timegm(&tm);
}

// None: the header is absent or unusable and is ignored; True or False: whether its condition
// holds.
enum class Cond { None, True, False };

bool IsGetOrHead(const httplib::Request& req) { return req.method == "GET" || req.method == "HEAD"; }

// Whether a comma-separated entity-tag list holds "*".
bool ListHasStar(std::string_view v) {
  size_t pos = 0;
  // Using <= also examines the piece after a trailing comma; "a, *" holds the star once trimmed.
  while (pos <= v.size()) {
    size_t end = v.find(',', pos);
    if (end == std::string_view::npos) end = v.size();
    if (text::TrimChars(v.substr(pos, end - pos), kHeaderSpace) == "*") return true;
    pos = end + 1;
  }
  return false;
}

// No entity tag is sent for files, so only "*" can match an If-Match list.
Cond CheckIfMatch(const httplib::Request& req) {
  std::string v = req.get_header_value("If-Match");
  if (text::TrimChars(v, kHeaderSpace).empty()) return Cond::None;
  // Any list without "*" fails, which leads to 412.
  return ListHasStar(v) ? Cond::True : Cond::False;
}

Cond CheckIfUnmodifiedSince(const httplib::Request& req, std::optional<std::time_t> mod) {
  std::string v = req.get_header_value("If-Unmodified-Since");
  // Consulted only when If-Match is absent; an unparsable date is ignored.
  if (v.empty() || !mod) return Cond::None;
  auto t = ParseHTTPDate(v);
  if (!t) return Cond::None;
  return *mod <= *t ? Cond::True : Cond::False;
}

Cond CheckIfNoneMatch(const httplib::Request& req) {
  std::string v = req.get_header_value("If-None-Match");
  if (text::TrimChars(v, kHeaderSpace).empty()) return Cond::None;
  // The file exists, so "*" matches it and the condition fails; no other tag can match.
  return ListHasStar(v) ? Cond::False : Cond::True;
}

Cond CheckIfModifiedSince(const httplib::Request& req, std::optional<std::time_t> mod) {
  if (!IsGetOrHead(req) || !mod) return Cond::None;
  std::string v = req.get_header_value("If-Modified-Since");
  if (v.empty()) return Cond::None;
  auto t = ParseHTTPDate(v);
  if (!t) return Cond::None;
  // Example: a file last modified in the very second given counts as not modified, giving 304.
  return *mod <= *t ? Cond::False : Cond::True;
}

Cond CheckIfRange(const httplib::Request& req, std::optional<std::time_t> mod) {
  if (!IsGetOrHead(req)) return Cond::None;
  std::string v = std::string(text::TrimChars(req.get_header_value("If-Range"), kHeaderSpace));
  if (v.empty()) return Cond::None;
  // An entity tag in If-Range can never match, so the Range header is then ignored and the whole
  // file sent.
  if (v.front() == '"' || v.starts_with("W/")) return Cond::False;  // no entity tag to match
  auto t = ParseHTTPDate(v);
  if (!t || !mod) return Cond::False;
  // The date must equal the modification time exactly for the range to be honoured.
  return *t == *mod ? Cond::True : Cond::False;
}

void WriteNotModified(httplib::Response& res) {
  // Only the content headers go; Last-Modified, set earlier, stays on the 304.
  res.headers.erase("Content-Type");
  res.headers.erase("Content-Length");
  res.status = 304;
}

struct FileHandle {
  int fd;
  explicit FileHandle(int f) : fd(f) {}
  ~FileHandle() {
    if (fd >= 0) ::close(fd);
  }
  FileHandle(const FileHandle&) = delete;
  FileHandle& operator=(const FileHandle&) = delete;
};

// The response body as literal texts and file slices, streamed in order.
struct Body {
  struct Piece {
    // A piece is a file slice when length is positive, otherwise literal text; an empty text gives
    // a zero-size piece.
    std::string text;  // used when length is 0
    int64_t offset = 0;
    int64_t length = 0;
    int64_t Size() const { return length > 0 ? length : static_cast<int64_t>(text.size()); }
  };
  std::shared_ptr<FileHandle> file;
  std::vector<Piece> pieces;
  std::string buffer;

  int64_t Size() const {
    int64_t n = 0;
    for (const auto& p : pieces) n += p.Size();
    return n;
  }

  // Writes the next stretch starting at body offset `at`; false on a read or write failure.
  bool WriteFrom(int64_t at, httplib::DataSink& sink) {
    // Subtracts each piece's size from at until it lands inside one, then writes from there to
    // that piece's end, or one chunk of a file slice; the library calls again with the advanced
    // offset. Example: pieces of 10 and 100 bytes with at 15 read the second slice from 5 bytes
    // past its offset.
    for (const auto& p : pieces) {
      int64_t size = p.Size();
      if (at >= size) {
        at -= size;
        continue;
      }
      if (p.length == 0) return sink.write(p.text.data() + at, static_cast<size_t>(size - at));
      size_t want = static_cast<size_t>(std::min<int64_t>(size - at, kChunk));
      buffer.resize(kChunk);
      ssize_t n = ::pread(file->fd, buffer.data(), want, p.offset + at);
      if (n <= 0) return false;  // file shrank or failed under us: end the connection
      return sink.write(buffer.data(), static_cast<size_t>(n));
    }
    return false;
  }
};

void SendBody(httplib::Response& res, std::shared_ptr<Body> body, const std::string& contentType) {
  int64_t size = body->Size();
  // An empty body is set as plain content rather than through a provider.
  if (size == 0) {
    res.set_content("", contentType);
    return;
  }
  // The provider's lambda holds the body, and with it the file, for as long as the library
  // streams.
  res.set_content_provider(static_cast<size_t>(size), contentType,
                           [body](size_t offset, size_t, httplib::DataSink& sink) {
                             return body->WriteFrom(static_cast<int64_t>(offset), sink);
                           });
}

std::string ContentRange(const ByteRange& r, int64_t size) {
  // Example: start 0, length 500, size 1000 gives "bytes 0-499/1000".
  return fmt::format("bytes {}-{}/{}", r.start, r.start + r.length - 1, size);
}

}  // namespace

// Fills out with satisfiable ranges in request order; returns Invalid for any malformed part,
// NoOverlap when parts were given but none overlaps the file. With size 1000: "bytes=0-499" gives
// {0,500}, "bytes=-200" gives {800,200}, "bytes=900-" gives {900,100}, "bytes=500-2000" is clipped
// to {500,500}, "bytes=1000-" alone is NoOverlap and "bytes=5-3" is Invalid.
RangeError ParseByteRanges(std::string_view header, int64_t size, std::vector<ByteRange>& out) {
  out.clear();
  if (header.empty()) return RangeError::None;
  constexpr std::string_view kPrefix = "bytes=";
  if (!header.starts_with(kPrefix)) return RangeError::Invalid;
  bool noOverlap = false;
  std::string_view rest = header.substr(kPrefix.size());
  while (true) {
    size_t comma = rest.find(',');
    std::string_view part = text::TrimChars(rest.substr(0, comma), kHeaderSpace);
    // Empty parts, as in "bytes=0-1,,5-6", are skipped.
    if (!part.empty()) {
      size_t dash = part.find('-');
      if (dash == std::string_view::npos) return RangeError::Invalid;
      std::string_view startText = text::TrimChars(part.substr(0, dash), kHeaderSpace);
      std::string_view endText = text::TrimChars(part.substr(dash + 1), kHeaderSpace);
      ByteRange r;
      if (startText.empty()) {
        // Suffix range: the last N bytes.
        if (endText.empty() || endText.front() == '-') return RangeError::Invalid;
        auto n = ParseInt64(endText);
        if (!n || *n < 0) return RangeError::Invalid;
        if (*n == 0 || size == 0) {
          noOverlap = true;
        } else {
          int64_t len = std::min(*n, size);
          out.push_back({size - len, len});
        }
      } else {
        auto start = ParseInt64(startText);
        if (!start || *start < 0) return RangeError::Invalid;
        if (*start >= size) {
          // An unsatisfiable part is dropped; it only matters when no other part is satisfiable.
          noOverlap = true;
        } else {
          r.start = *start;
          if (endText.empty()) {
            r.length = size - r.start;
          } else {
            auto end = ParseInt64(endText);
            if (!end || r.start > *end) return RangeError::Invalid;
            r.length = std::min(*end, size - 1) - r.start + 1;
          }
          out.push_back(r);
        }
      }
    }
    if (comma == std::string_view::npos) break;
    rest = rest.substr(comma + 1);
  }
  if (noOverlap && out.empty()) return RangeError::NoOverlap;
  return RangeError::None;
}

std::string FormatHTTPDate(std::time_t t) {
  std::tm tm{};
  // gmtime_r writes into the local tm rather than shared storage; 0 gives "Thu, 01 Jan 1970
  // 00:00:00 GMT".
  gmtime_r(&t, &tm);
  return fmt::format("{}, {:02d} {} {:04d} {:02d}:{:02d}:{:02d} GMT", kDays[static_cast<size_t>(tm.tm_wday)],
                     tm.tm_mday, kMonths[static_cast<size_t>(tm.tm_mon)], tm.tm_year + 1900, tm.tm_hour, tm.tm_min,
                     tm.tm_sec);
}

std::optional<std::time_t> ParseHTTPDate(std::string_view s) {
  // Tries the three date forms in turn; %n must reach the end of the trimmed text, so trailing
  // characters reject a form.
  std::string text(text::TrimChars(s, kHeaderSpace));
  char mon[4] = {0};
  char wd[16] = {0};
  int day = 0, year = 0, h = 0, mi = 0, sec = 0, n = 0;
  // IMF-fixdate: Sun, 06 Nov 1994 08:49:37 GMT
  if (std::sscanf(text.c_str(), "%3s, %d %3s %d %d:%d:%d GMT%n", wd, &day, mon, &year, &h, &mi, &sec, &n) == 7 &&
      static_cast<size_t>(n) == text.size()) {
    return MakeTime(year, MonthIndex(mon), day, h, mi, sec);
  }
  // RFC 850: Sunday, 06-Nov-94 08:49:37 GMT
  n = 0;
  if (std::sscanf(text.c_str(), "%15[^,], %d-%3s-%d %d:%d:%d GMT%n", wd, &day, mon, &year, &h, &mi, &sec, &n) == 7 &&
      static_cast<size_t>(n) == text.size()) {
    // Two-digit years: 94 reads as 1994, 05 as 2005.
    if (year < 100) year += year >= 69 ? 1900 : 2000;
    return MakeTime(year, MonthIndex(mon), day, h, mi, sec);
  }
  // asctime: Sun Nov  6 08:49:37 1994
  n = 0;
  if (std::sscanf(text.c_str(), "%3s %3s %d %d:%d:%d %d%n", wd, mon, &day, &h, &mi, &sec, &year, &n) == 7 &&
      static_cast<size_t>(n) == text.size()) {
    return MakeTime(year, MonthIndex(mon), day, h, mi, sec);
  }
  return std::nullopt;
}

std::string AttachmentDisposition(std::string_view fileName) {
  // Builds a quoted fallback name of printable ASCII, with quote and backslash turned to '_',
  // beside a percent-encoded UTF-8 name. Example: a"b.txt gives filename="a_b.txt" and a%22b.txt.
  std::string ascii, encoded;
  for (unsigned char c : fileName) {
    const bool printable = c >= 0x20 && c < 0x7f;
    ascii.push_back(printable && c != '"' && c != '\\' ? static_cast<char>(c) : '_');
    // RFC 5987 attr-char: letters, digits and !#$&+-.^_`|~ stay; every other byte is encoded.
    if (std::isalnum(c) || (c != 0 && std::strchr("!#$&+-.^_`|~", c) != nullptr)) {
      encoded.push_back(static_cast<char>(c));
    } else {
      encoded += fmt::format("%{:02X}", c);
    }
  }
  // An empty name falls back to "download" in the quoted form; the encoded form stays empty.
  if (ascii.empty()) ascii = "download";
  return fmt::format("attachment; filename=\"{}\"; filename*=UTF-8''{}", ascii, encoded);
}

void WriteHTTPError(httplib::Response& res, int status, std::string_view message) {
  res.status = status;
  // Content headers left from earlier steps are removed so they do not describe the error text.
  res.headers.erase("Content-Type");
  res.headers.erase("Content-Length");
  res.set_header("X-Content-Type-Options", "nosniff");
  res.set_content(std::string(message) + "\n", "text/plain; charset=utf-8");
}

void ServeFileContent(const httplib::Request& req, httplib::Response& res, int fd, const struct stat& st,
                      const std::string& contentType) {
  // The body takes ownership of fd at once, so every return below closes it once the body is
  // released.
  auto body = std::make_shared<Body>();
  body->file = std::make_shared<FileHandle>(fd);
  // The library would otherwise apply its own range handling on top of ours. The request object
  // is the server's own mutable value; only its parsed ranges are dropped.
  const_cast<httplib::Request&>(req).ranges.clear();

  // A modification time of 0 or earlier leaves mod empty: no Last-Modified, and every date
  // condition reads as None.
  std::optional<std::time_t> mod;
  if (st.st_mtim.tv_sec > 0) mod = st.st_mtim.tv_sec;  // seconds precision, as HTTP dates carry
  if (mod) res.set_header("Last-Modified", FormatHTTPDate(*mod));

  Cond ch = CheckIfMatch(req);
  if (ch == Cond::None) ch = CheckIfUnmodifiedSince(req, mod);
  if (ch == Cond::False) {
    res.status = 412;
    return;
  }
  // A failed If-None-Match gives 304 to GET and HEAD and 412 to other methods; If-Modified-Since
  // is consulted only when If-None-Match is absent.
  switch (CheckIfNoneMatch(req)) {
    case Cond::False:
      if (IsGetOrHead(req)) {
        WriteNotModified(res);
      } else {
        res.status = 412;
      }
      return;
    case Cond::None:
      if (CheckIfModifiedSince(req, mod) == Cond::False) {
        WriteNotModified(res);
        return;
      }
      break;
    case Cond::True:
      break;
  }

  std::string rangeHeader = req.get_header_value("Range");
  // A failed If-Range drops the Range header, so the full file is sent with 200.
  if (!rangeHeader.empty() && CheckIfRange(req, mod) == Cond::False) rangeHeader.clear();

  const int64_t size = st.st_size;
  res.set_header("Accept-Ranges", "bytes");
  std::vector<ByteRange> ranges;
  switch (ParseByteRanges(rangeHeader, size, ranges)) {
    case RangeError::Invalid:
      WriteHTTPError(res, 416, "invalid range");
      return;
    case RangeError::NoOverlap:
      if (size != 0) {
        res.set_header("Content-Range", fmt::format("bytes */{}", size));
        WriteHTTPError(res, 416, "invalid range: failed to overlap");
        return;
      }
      ranges.clear();  // an empty file answers 200 whatever the range
      break;
    case RangeError::None:
      break;
  }
  // Many overlapping ranges would make the answer larger than the file: send the file instead.
  int64_t total = 0;
  for (const auto& r : ranges) total += r.length;
  // Example: size 100 with "bytes=0-99,0-99" totals 200, so the whole file goes out as 200.
  if (total > size) ranges.clear();

  if (ranges.empty()) {
    res.status = 200;
    body->pieces.push_back({"", 0, size});
    SendBody(res, body, contentType);
    return;
  }
  res.status = 206;
  // A single range is sent bare with its own Content-Range header, not as multipart.
  if (ranges.size() == 1) {
    res.set_header("Content-Range", ContentRange(ranges[0], size));
    body->pieces.push_back({"", ranges[0].start, ranges[0].length});
    SendBody(res, body, contentType);
    return;
  }
  std::string boundary = BoundaryToken();
  for (size_t i = 0; i < ranges.size(); ++i) {
    // Each part is a CRLF (except before the first), the boundary line, its Content-Range and
    // Content-Type, a blank line, then the slice; the closing boundary follows the last slice.
    body->pieces.push_back({fmt::format("{}--{}\r\nContent-Range: {}\r\nContent-Type: {}\r\n\r\n", i == 0 ? "" : "\r\n",
                                        boundary, ContentRange(ranges[i], size), contentType)});
    body->pieces.push_back({"", ranges[i].start, ranges[i].length});
  }
  body->pieces.push_back({fmt::format("\r\n--{}--\r\n", boundary)});
  SendBody(res, body, "multipart/byteranges; boundary=" + boundary);
}

}  // namespace brisklet::net
