#!/usr/bin/env python3
"""Turns the built interface folder into a C++ source with one byte array per file."""
import os, sys

dist, out = sys.argv[1], sys.argv[2]
files = []
if os.path.isdir(dist):
    for root, _, names in os.walk(dist):
        for n in sorted(names):
            full = os.path.join(root, n)
            files.append((os.path.relpath(full, dist).replace(os.sep, "/"), full))
files.sort()
lines = ['#include "net/embedded_assets.h"', "namespace brisklet::assets {", "namespace {"]
for i, (_, full) in enumerate(files):
    data = open(full, "rb").read()
    body = ",".join(str(b) for b in data) or "0"
    lines.append(f"const unsigned char f{i}[] = {{{body}}};")
lines.append("}  // namespace")
lines.append("const std::vector<EmbeddedFile>& Files() {")
lines.append("  static const std::vector<EmbeddedFile> files = {")
for i, (rel, full) in enumerate(files):
    size = os.path.getsize(full)
    lines.append(f'    {{"{rel}", std::string_view(reinterpret_cast<const char*>(f{i}), {size})}},')
lines.append("  };")
lines.append("  return files;")
lines.append("}")
lines.append("}  // namespace brisklet::assets")
tmp = out + ".tmp"
with open(tmp, "w") as f:
    f.write("\n".join(lines) + "\n")
os.replace(tmp, out)
