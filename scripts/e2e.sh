#!/usr/bin/env bash
# End-to-end suites: the real binary in serve mode, driven through the bridge and in Chromium.
set -euo pipefail
bin=$(realpath "$1")
if [ -d tests/e2e ] && [ -f tests/e2e/run.sh ]; then
  BRISKLET_BIN="$bin" bash tests/e2e/run.sh
else
  echo "no end-to-end suites"
fi
