#!/usr/bin/env bash
# Checks the conventions: clang-format on every C++ file, clang-tidy on the program's sources
# (needs the build's compile_commands.json), the rooms' include graph, ESLint on the interface.
set -euo pipefail
build=${1:-build}
jobs=${JOBS:-$(nproc)}
cd "$(dirname "$0")/.."

mapfile -t cxx < <(git ls-files 'src/*.cpp' 'src/*.h' 'tests/*.cpp' 'tests/*.h' 'bench/*.cpp')
echo "clang-format: ${#cxx[@]} files"
clang-format --dry-run --Werror "${cxx[@]}"

mapfile -t units < <(git ls-files 'src/*.cpp')
echo "clang-tidy: ${#units[@]} sources"
# A source whose exact input (flags, code and every header it includes) already passed is skipped.
python3 scripts/tidy_cached.py "$build" "$jobs" "${units[@]}"

echo "include graph: rooms of src/"
python3 scripts/room_graph.py

echo "eslint: frontend"
(cd frontend && npm run lint --silent)
