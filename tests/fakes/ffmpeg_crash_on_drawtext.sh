#!/bin/sh
# Stand-in for ffmpeg that behaves like the real program except when it draws captions: when any
# argument (or a filter script named by -filter_script:v or -filter_complex_script) holds a
# drawtext filter, it dies by SIGSEGV, as a real ffmpeg does when a font crashes the text renderer.
prev=""
for a in "$@"; do
  case "$a" in
    *drawtext*) kill -SEGV $$ ;;
  esac
  if { [ "$prev" = "-filter_script:v" ] || [ "$prev" = "-filter_complex_script" ]; } &&
    grep -q drawtext "$a" 2>/dev/null; then
    kill -SEGV $$
  fi
  prev="$a"
done
exec "${BRISKLET_REAL_FFMPEG:-ffmpeg}" "$@"
