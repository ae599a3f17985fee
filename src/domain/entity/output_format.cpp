/*
 * Resolves output format names against the kOutputFormats table. Names are trimmed of ASCII white
 * space and then matched exactly. A list becomes unique formats in first-seen order, or
 * kDefaultOutputFormat when no names are given.
 */
#include "domain/entity/output_format.h"

#include <algorithm>

#include <fmt/format.h>

namespace brisklet::entity {

namespace {
std::string_view trimBlanks(std::string_view s) {
  const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; };
  while (!s.empty() && blank(s.front())) s.remove_prefix(1);
  while (!s.empty() && blank(s.back())) s.remove_suffix(1);
  return s;
}
}  // namespace

std::string OutputFormatNames() {
  std::string out;
  for (const OutputFormat& f : kOutputFormats) {
    if (!out.empty()) out += ", ";
    out += f.Name;
  }
  return out;
}

Result<OutputFormat> FindOutputFormat(std::string_view name) {
  const std::string_view trimmed = trimBlanks(name);
  for (const OutputFormat& f : kOutputFormats) {
    if (f.Name == trimmed) return f;
  }
  // The error quotes the name as given, untrimmed.
  return Failf("unknown output format \"{}\" (known: {})", name, OutputFormatNames());
}

Result<std::vector<OutputFormat>> ParseOutputFormats(const std::vector<std::string>& names) {
  std::vector<OutputFormat> out;
  for (const std::string& n : names) {
    auto f = FindOutputFormat(n);
    // One unknown name fails the whole list.
    if (!f) return std::unexpected(f.error());
    // Duplicates such as "mp4" and " mp4" are kept once.
    if (std::find(out.begin(), out.end(), *f) == out.end()) out.push_back(*f);
  }
  // Because unknown names fail, this runs only for an empty input list.
  if (out.empty()) out.push_back(kDefaultOutputFormat);
  return out;
}

}  // namespace brisklet::entity
