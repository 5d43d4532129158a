#!/usr/bin/env bash
# Tries the program as a user would, on a virtual X server, and keeps what the
# screen shows: the main window before a merge, the VEV dialog after a file
# that is not a picture was chosen, and the main window after a merge.
# Fails when a window's caption is not the program's own.
#   scripts/screenshots.sh [output folder] [program]
set -euo pipefail

out=${1:-/tmp/vev-shots}
vev=${2:-$(dirname "$0")/../build/bin/vev}
work=$(mktemp -d)
mkdir -p "$out"

# A missing tool skips (77) on a developer's machine and fails under CI.
for tool in Xvfb xdotool import convert; do
  if ! command -v "$tool" >/dev/null; then
    echo "screenshots: $tool is missing (scripts/install-deps.sh)" >&2
    [ "${CI:-}" = true ] || [ "${CI:-}" = 1 ] && exit 1
    exit 77
  fi
done

pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  rm -rf "$work"
}
trap cleanup EXIT

# The first free display: the server writes its number to the pipe.
mkfifo "$work/display"
Xvfb -displayfd 3 -screen 0 1280x900x24 -nolisten tcp 3>"$work/display" >/dev/null 2>&1 &
pids+=($!)
read -r number <"$work/display"
export DISPLAY=:$number QT_QPA_PLATFORM=xcb XDG_RUNTIME_DIR=$work VEV_SETTINGS_FILE=$work/settings.sqlite
for _ in $(seq 50); do xdotool getmouselocation >/dev/null 2>&1 && break; sleep 0.1; done

# Two exposures of one scene, and a text file dressed as a photo.
convert -size 640x480 -seed 7 plasma:steelblue-orange -blur 0x2 "$work/scene.png"
convert "$work/scene.png" -evaluate multiply 0.45 -quality 92 "$work/dark.jpg"
convert "$work/scene.png" -evaluate multiply 1.6 -quality 92 "$work/light.jpg"
echo "shopping list: bread, milk" > "$work/notes.jpg"
head -c $(($(stat -c %s "$work/dark.jpg") * 3 / 10)) "$work/dark.jpg" >"$work/cut.jpg"

"$vev" >"$work/vev.log" 2>&1 &
pids+=($!)

window() {  # a visible window whose caption starts with $1
  local pattern
  pattern=$(printf '%s' "$1" | sed 's/[][().*^$?+{}|\\]/\\&/g')
  xdotool search --sync --onlyvisible --name "^$pattern" | head -1
}
expect_caption() {  # the window captioned exactly $1, as the desktop shows it
  local id name
  id=$(timeout 20 bash -c "$(declare -f window); window '$1'") || {
    echo "screenshots: no window captioned \"$1\" (the screen: $out/failure.png)" >&2
    import -window root "$out/failure.png"
    exit 1
  }
  # WM_NAME may hold the bare caption; the desktop shows _NET_WM_NAME.
  name=$(xdotool getwindowname "$id")
  if [ "$name" != "$1" ]; then
    echo "screenshots: the window is captioned \"$name\", not \"$1\"" >&2
    exit 1
  fi
  echo "$id"
}
wait_gone() {  # until no visible window's caption starts with $1
  local pattern
  pattern=$(printf '%s' "$1" | sed 's/[][().*^$?+{}|\\]/\\&/g')
  for _ in $(seq 200); do
    xdotool search --onlyvisible --name "^$pattern" >/dev/null 2>&1 || { sleep 0.3; return 0; }
    sleep 0.1
  done
  echo "screenshots: \"$1\" does not close" >&2
  exit 1
}
shot() { sleep 0.7; import -window root "$out/$1"; echo "screenshots: $out/$1"; }
click_at() { xdotool mousemove --window "$1" "$2" "$3" click 1; }
choose_file() {  # types $1 into the file dialog captioned $2
  local id
  id=$(expect_caption "$2")
  sleep 0.4
  xdotool windowfocus --sync "$id"
  xdotool type --delay 5 "$1"
  xdotool key Return
  wait_gone "$2"
}
answer_box() {  # presses Return in the message box captioned $1
  xdotool windowfocus --sync "$(expect_caption "$1")"
  xdotool key Return
  wait_gone "$1"
}

main=$(expect_caption "Dizozor Uzure Zodazovi Vavazi 0.1")
shot main-before-merge.png

# "VEV" at (8, 8), 75 x 25; the dialog's section items below a 5-pixel
# section and a 22-pixel header, 20 pixels each.
click_at "$main" 40 20
dialog=$(expect_caption "Dizozor Uzure Zodazovi Vavazi (VEV)")
click_at "$dialog" 100 37
choose_file "$work/notes.jpg" "Select dark image version"
expect_caption "Picture not loaded" >/dev/null
shot dialog-unusable-file.png
answer_box "Picture not loaded"

# The first 30 % of a photo: loaded, with a warning.
click_at "$dialog" 100 37
choose_file "$work/cut.jpg" "Select dark image version"
expect_caption "Damaged picture" >/dev/null
shot dialog-truncated-jpeg.png
answer_box "Damaged picture"

click_at "$dialog" 100 37
choose_file "$work/dark.jpg" "Select dark image version"
click_at "$dialog" 100 57
choose_file "$work/light.jpg" "Select light image version"
shot dialog-both-versions.png
# OK at (698, 4) on the 33-pixel button panel at the dialog's bottom.
click_at "$dialog" 735 511
sleep 1
shot main-after-merge.png
