#pragma once
// The folder provider the stores use: a folder name in, a path (created) or an error out.
#include <filesystem>
#include <string>

#include "base/error.h"

namespace brisklet::storedir {

class DirProvider {
 public:
  virtual ~DirProvider() = default;
  virtual Result<std::filesystem::path> Subdir(const std::string& name) const = 0;
};

}  // namespace brisklet::storedir
