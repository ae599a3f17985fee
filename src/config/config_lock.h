#pragma once
// The lock every read-modify-write of the configuration files holds, so two processes saving
// settings at once (the app and a batch run) never drop each other's change.
#include <filesystem>

#include "base/error.h"
#include "base/file_lock.h"

namespace brisklet::config {

// "<machine file's folder>/.config.lock", held exclusively until the returned lock goes.
Result<FileLock> LockConfigFiles(const std::filesystem::path& machinePath);

}  // namespace brisklet::config
