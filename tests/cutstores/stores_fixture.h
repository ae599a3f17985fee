/*
 * Gives each test its own temporary workspace, made by mkdtemp, with a cut history index store and
 * a cut draft store built on it and both of their folders created, then deletes the whole tree in
 * TearDown. Write replaces a file's contents with the given bytes.
 */
#pragma once
// A private workspace with both stores, removed after each test.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "infrastructure/cutdraft/store.h"
#include "infrastructure/cuthistory/store.h"
#include "infrastructure/userdata/workspace.h"

namespace cutstest {

namespace fs = std::filesystem;

inline void Write(const fs::path& p, const std::string& text) { std::ofstream(p, std::ios::binary) << text; }

class WorkspaceFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string tmpl = (fs::temp_directory_path() / "brisklet-cutstores-XXXXXX").string();
    // mkdtemp fills in the XXXXXX in place, so tmpl has to be a writable buffer that lives until
    // the call returns.
    root = ::mkdtemp(tmpl.data());
    ws = std::make_shared<brisklet::userdata::Workspace>(root, "local");
    index = std::make_shared<brisklet::cuthistory::Store>(ws);
    drafts = std::make_shared<brisklet::cutdraft::Store>(ws);
    // Create both folders up front so tests can look into them.
    (void)ws->Subdir(brisklet::cuthistory::kFolder);
    (void)ws->Subdir(brisklet::cutdraft::kFolder);
  }
  void TearDown() override {
    std::error_code ec;
    // The error_code overload is used so that a failed removal cannot throw during teardown.
    fs::remove_all(root, ec);
  }

  fs::path root;
  std::shared_ptr<brisklet::userdata::Workspace> ws;
  std::shared_ptr<brisklet::cuthistory::Store> index;
  std::shared_ptr<brisklet::cutdraft::Store> drafts;
};

}  // namespace cutstest
