#pragma once
// The application version and the check for a newer release against the vendor's web service.
#include <chrono>
#include <cstdint>
#include <string>

#include "base/context.h"
#include "base/error.h"

namespace brisklet::update {

// The build's version, "0.0.0-dev" when the build left it blank.
std::string AppVersion();
// The build's service base address; empty disables the update check.
std::string ServiceBaseURL();

// The service's answer to a check.
struct CheckUpdateResponse {
  bool hasUpdate = false;
  std::string latestVersion;
  bool mandatory = false;
  std::string releaseNotes;
  std::string publishedAt;
  std::string downloadUrl;
  std::string checksum;
  int64_t size = 0;
  std::string minimumSupportedVersion;
};

// What the interface is told; all empty/false when there is no update or the check did not run.
struct UpdateInfo {
  bool hasUpdate = false;
  std::string latestVersion;
  bool mandatory = false;
  std::string downloadUrl;
  std::string releaseNotes;
  bool operator==(const UpdateInfo&) const = default;
};

// GET <base>/api/check-update?channel=stable&current_version=..&platform=.. (15 s client limit).
class Client {
 public:
  explicit Client(std::string baseURL) : baseURL_(std::move(baseURL)) {}
  Result<CheckUpdateResponse> CheckUpdate(const ContextPtr& ctx, const std::string& currentVersion,
                                          const std::string& platform) const;

 private:
  std::string baseURL_;
};

// The bound method's logic: never fails visibly, only logs and reports no update.
class UpdateChecker {
 public:
  explicit UpdateChecker(std::string baseURL = ServiceBaseURL(), std::string version = AppVersion(),
                         std::chrono::milliseconds limit = std::chrono::seconds(10))
      : baseURL_(std::move(baseURL)), version_(std::move(version)), limit_(limit) {}
  UpdateInfo CheckForUpdate(const ContextPtr& ctx) const;
  const std::string& Version() const { return version_; }

 private:
  std::string baseURL_;
  std::string version_;
  std::chrono::milliseconds limit_;
};

}  // namespace brisklet::update
