#!/usr/bin/env bash
# Starts the desktop window when a display exists, else the browser-facing serve mode.
set -euo pipefail
bin=$1
if [ -n "${DISPLAY:-}" ] || [ -n "${WAYLAND_DISPLAY:-}" ]; then
  exec "$bin"
else
  exec "$bin" serve
fi
