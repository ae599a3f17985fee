#pragma once
// The interface files built into the binary (index.html, the bundle, styles, fonts).
#include <string_view>
#include <vector>

namespace brisklet::assets {

struct EmbeddedFile {
  std::string_view path;  // relative to the interface root, e.g. "index.html", "assets/index.js"
  std::string_view data;
};

const std::vector<EmbeddedFile>& Files();

}  // namespace brisklet::assets
