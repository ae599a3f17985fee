# Sourced by the batch scripts: generated talks and a whisper-cli stand-in configured as the app's
# recogniser, all under $WORK, with HOME and XDG_CONFIG_HOME pointing there.
# Needs BUILD (the build folder) and WORK (an empty scratch folder).

export HOME="$WORK/home" XDG_CONFIG_HOME="$WORK/config"
mkdir -p "$HOME" "$XDG_CONFIG_HOME/brisklet" "$WORK/videos"

# make_talk NAME FREQ: a 24 s 320x240 video with a tone of FREQ Hz.
make_talk() {
  ffmpeg -hide_banner -loglevel error -y -f lavfi -i "testsrc=size=320x240:rate=10:duration=24" \
    -f lavfi -i "sine=frequency=$2:duration=24" -c:v libx264 -preset ultrafast -pix_fmt yuv420p \
    -c:a aac -shortest "$WORK/videos/$1"
}

# The stand-in's speech: eight sentences over the 24 s, the same for every talk.
write_recogniser() {
  echo model > "$WORK/model.bin"
  python3 - "$WORK/model.bin.script.json" <<'PY'
import json, sys
lines = ["Welcome to the show.", "Today we bake bread at home.", "You need flour, water and salt.",
         "Mix them for ten minutes.", "Let the dough rest overnight.", "Bake it hot in the morning.",
         "The crust should sing when it cools.", "That is all for today."]
segments = [{"from": i * 3000, "to": i * 3000 + 2800, "text": " " + t} for i, t in enumerate(lines)]
json.dump({"language": "en", "segments": segments}, open(sys.argv[1], "w"))
PY
  printf '{"whisper_cli_path": "%s", "whisper_model_path": "%s"}' \
    "$BUILD/tests/fakes/fake_whisper_cli" "$WORK/model.bin" > "$XDG_CONFIG_HOME/brisklet/config.json"
}

# json_get FILE EXPRESSION: a Python expression over the parsed file `d`.
json_get() { python3 -c "import json,sys; d=json.load(open(sys.argv[1])); print($2)" "$1"; }
