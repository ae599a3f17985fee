#!/usr/bin/env bash
# Checks the conventions: clang-format on every C++ file, clang-tidy on the program's sources
# (needs the build's compile_commands.json), ESLint on the interface.
set -euo pipefail
build=${1:-build}
jobs=${JOBS:-$(nproc)}
cd "$(dirname "$0")/.."

mapfile -t cxx < <(git ls-files 'src/*.cpp' 'src/*.h' 'tests/*.cpp' 'tests/*.h' 'bench/*.cpp')
echo "clang-format: ${#cxx[@]} files"
clang-format --dry-run --Werror "${cxx[@]}"

mapfile -t units < <(git ls-files 'src/*.cpp')
echo "clang-tidy: ${#units[@]} sources"
printf '%s\n' "${units[@]}" | xargs -P "$jobs" -n 4 clang-tidy-19 -p "$build" --quiet 2> >(grep -v -E "warnings generated|^Suppressed|Use -header-filter" >&2)

echo "eslint: frontend"
(cd frontend && npm run lint --silent)
