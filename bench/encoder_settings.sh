#!/usr/bin/env bash
# Compares x264 preset/CRF pairs for 1080x1920 short-form clips on generated media: encode CPU
# time and wall time, file size, and SSIM against the uncompressed 9:16 crop of the source.
# Candidates are interleaved round by round so a shared machine's load falls on all of them.
#   bench/encoder_settings.sh [rounds] [seconds]     (defaults: 2 rounds, 8 s clips)
set -euo pipefail
rounds=${1:-2}
secs=${2:-8}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
candidates=("fast 23" "faster 23" "veryfast 23" "veryfast 21" "superfast 23" "medium 23")
crop="scale=1080:1920:force_original_aspect_ratio=increase,crop=1080:1920:(in_w-1080)/2:0"

# Two kinds of picture: a busy moving pattern with camera-like grain, and a talking-head-like
# scene (a still frame with a slowly moving subject and light grain).
ffmpeg -hide_banner -loglevel error -y -f lavfi -i "testsrc2=size=1920x1080:rate=30:duration=$secs" \
  -vf "noise=alls=10:allf=t" -c:v libx264 -preset ultrafast -qp 0 "$work/busy.mkv"
ffmpeg -hide_banner -loglevel error -y -f lavfi -i "gradients=size=1920x1080:rate=30:duration=$secs:speed=0.02" \
  -f lavfi -i "color=c=0xd0a080:size=500x700:rate=30:duration=$secs" \
  -filter_complex "[0:v][1:v]overlay=x='700+60*sin(t)':y=300,noise=alls=4:allf=t" \
  -c:v libx264 -preset ultrafast -qp 0 "$work/talk.mkv"

declare -A cpu wall size ssim
for ((r = 1; r <= rounds; r++)); do
  for c in "${candidates[@]}"; do
    read -r preset crf <<<"$c"
    for src in busy talk; do
      out="$work/$src-$preset-$crf.mp4"
      t0=$(date +%s.%N)
      read -r u s < <( { /usr/bin/env time -f "%U %S" ffmpeg -hide_banner -loglevel error -y -i "$work/$src.mkv" \
        -vf "$crop" -c:v libx264 -preset "$preset" -crf "$crf" -pix_fmt yuv420p "$out" ; } 2>&1 | tail -1)
      t1=$(date +%s.%N)
      key="$preset/$crf/$src"
      cpu[$key]=$(echo "${cpu[$key]:-0} + $u + $s" | bc)
      wall[$key]=$(echo "${wall[$key]:-0} + $t1 - $t0" | bc)
      if [ "$r" -eq 1 ]; then
        size[$key]=$(stat -c %s "$out")
        ssim[$key]=$(ffmpeg -hide_banner -nostats -i "$out" -i "$work/$src.mkv" \
          -filter_complex "[1:v]$crop,format=yuv420p[ref];[0:v][ref]ssim" -f null - 2>&1 |
          sed -n 's/.*All:\([0-9.]*\).*/\1/p' | tail -1)
      fi
    done
  done
done
printf '%-14s %-6s %10s %10s %10s %8s\n' preset crf "cpu s" "wall s" "kbit/s" SSIM
for c in "${candidates[@]}"; do
  read -r preset crf <<<"$c"
  for src in busy talk; do
    key="$preset/$crf/$src"
    printf '%-14s %-6s %10.2f %10.2f %10.0f %8s  %s\n' "$preset" "$crf" \
      "$(echo "${cpu[$key]} / $rounds" | bc -l)" "$(echo "${wall[$key]} / $rounds" | bc -l)" \
      "$(echo "${size[$key]} * 8 / 1000 / $secs" | bc -l)" "${ssim[$key]}" "$src"
  done
done
