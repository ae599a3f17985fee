#include "infrastructure/cuthistory/history_files.h"

#include <string>

namespace brisklet::cuthistory {

bool ValidHistoryFileName(std::string_view id, std::string_view suffix) {
  if (id.empty() || id.find('\0') != std::string_view::npos) return false;
  std::string name = std::string(id) + std::string(suffix);
  if (name.find("..") != std::string::npos) return false;
  // A bare name: its base name is itself (no separator of either kind).
  return name.find('/') == std::string::npos && name.find('\\') == std::string::npos;
}

}  // namespace brisklet::cuthistory
