/*
 * Workspace is the DirProvider handing out per-user folders; both of its data members are read
 * under mu_.
 */
#pragma once
// Per-user data folders below <baseRoot>/users/<key>.
#include <filesystem>
#include <shared_mutex>
#include <string>

#include "base/error.h"
#include "infrastructure/storedir/storedir.h"

namespace brisklet::userdata {

class Workspace : public storedir::DirProvider {
 public:
  Workspace(std::filesystem::path baseRoot, std::string userKey);
  std::string CurrentUserKey() const;
  Result<std::filesystem::path> UserRoot() const;
  // Creates the folder when it is missing.
  Result<std::filesystem::path> Subdir(const std::string& name) const override;
  std::filesystem::path ConfigPath() const;
  Result<std::filesystem::path> TempDir() const;
  std::filesystem::path TempDirOrEmpty() const;

 private:
  // Mutable so the const getters can take it shared.
  mutable std::shared_mutex mu_;
  std::filesystem::path baseRoot_;
  std::string userKey_;
};

}  // namespace brisklet::userdata
