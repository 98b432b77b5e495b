#!/usr/bin/env bash
# screenshots.sh <build dir> <out dir> [skopra options...]: starts skopra under Xvfb and saves a picture of every
# page, the background and numeric display property pages, a ribbon menu and the about box, to
# compare the look before and after a change (e.g. with `compare -metric AE a.png b.png null:`).
set -euo pipefail
dir=${1:?build dir}
out=${2:?out dir}
options=("${@:3}") # e.g. -lang=zh
app=$(realpath "$dir/src/app/skopra")
mkdir -p "$out"
out=$(realpath "$out")

if [ -z "${SKOPRA_SCREENSHOTS_INNER:-}" ]; then
    export SKOPRA_SCREENSHOTS_INNER=1
    exec xvfb-run -a -s "-screen 0 1280x800x24" "$0" "$@"
fi

export LC_ALL=C.UTF-8 QT_QPA_PLATFORM=xcb
home=$(mktemp -d)
trap 'kill "$pid" 2>/dev/null || true; rm -rf "$home"' EXIT
(cd "$home" && exec "$app" "${options[@]}") &
pid=$!
wid=$(xdotool search --sync --onlyvisible --name '^Skopra' | head -n1)
sleep 1

click() { # x y, relative to the main window
    xdotool mousemove --window "$wid" "$1" "$2" click 1
    sleep 0.6
}
shot() {
    xdotool mousemove 1270 790 # park the mouse where it hovers nothing
    sleep 0.4
    import -window root -crop 954x509+0+0 "$out/$1.png"
}

# The page tabs: 100 wide from x = 120, page 0 first.
shot edit
for page in 0:run 2:console 3:terminal 4:interface; do
    click $((170 + 100 * ${page%%:*})) 15
    shot "${page#*:}"
done
click 270 15 # back to the edit page
# "Hintergrund": the property panel of the worksheet background.
click 640 $((30 + 53 + 15))
shot background
# A numeric display from the "Analog/Digital" menu, then its property page.
click 150 $((30 + 18 + 15))
shot menu
click 185 90
sleep 0.6
click 20 $((120 + 10))
shot numericdisp
# The about box from "Extras".
click 939 14
xdotool key Down Down Return
sleep 0.8
import -window root "$out/about-full.png"
