#pragma once
// Serving an open file over HTTP with the standard conditional and byte-range semantics:
// Last-Modified, If-Match / If-Unmodified-Since (412), If-None-Match / If-Modified-Since (304),
// If-Range, single ranges (206 + Content-Range), several ranges (206 multipart/byteranges),
// unsatisfiable ranges (416). The content is streamed from the file, never loaded whole.
#include <sys/stat.h>

#include <cstdint>
#include <ctime>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace httplib {
struct Request;
struct Response;
}  // namespace httplib

namespace brisklet::net {

struct ByteRange {
  int64_t start = 0;
  int64_t length = 0;
  bool operator==(const ByteRange&) const = default;
};

enum class RangeError { None, Invalid, NoOverlap };

// Parses a Range header value against a resource of `size` bytes. An empty header gives no ranges.
RangeError ParseByteRanges(std::string_view header, int64_t size, std::vector<ByteRange>& out);

// "Mon, 02 Jan 2006 15:04:05 GMT" (locale independent).
std::string FormatHTTPDate(std::time_t t);
// Accepts the three HTTP date forms (IMF-fixdate, RFC 850, asctime); nullopt otherwise.
std::optional<std::time_t> ParseHTTPDate(std::string_view s);

// Content-Disposition value that makes a browser save the file under its own name:
// attachment; filename="<ASCII form>"; filename*=UTF-8''<percent-encoded name>. Quotes,
// backslashes, control and non-ASCII bytes never reach the quoted form.
std::string AttachmentDisposition(std::string_view fileName);

// Plain-text error answer: the message and a line break.
void WriteHTTPError(httplib::Response& res, int status, std::string_view message);

// Answers req from the open file descriptor fd (ownership taken: closed when the response is done)
// whose stat is st. contentType is sent for the whole file and for each part of a multipart answer.
void ServeFileContent(const httplib::Request& req, httplib::Response& res, int fd, const struct stat& st,
                      const std::string& contentType);

}  // namespace brisklet::net
