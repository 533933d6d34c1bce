#!/usr/bin/env bash
# Builds the program and the stand-in SMS server, starts the stand-in on the demo outbox, and starts the
# program with the demo working folder ./demo (kept between runs) as its start directory. The stand-in stops
# when the program ends. Without a display, the program runs on a virtual one (Xvfb).
set -euo pipefail
cd "$(dirname "$0")"
root="$PWD"
./scripts/install-deps.sh
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j2 --target vornik-sender vornik-standin vornik-send

demo="$root/demo"
mkdir -p "$demo/outbox"
"$root/build/tools/vornik-standin" "$demo/outbox" --journal "$demo/journal.jsonl" >"$demo/standin.log" 2>&1 &
standin=$!
trap 'kill "$standin" 2>/dev/null; wait "$standin" 2>/dev/null || true' EXIT

cat <<INFO
Start directory:  $demo
Demo outbox:      $demo/outbox        (type this path when the program asks for the outbox)
Delivered:        $demo/journal.jsonl (one line per message the stand-in server took)
Stand-in's log:   $demo/standin.log
INFO

cd "$demo"
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  echo "No display: running on a virtual X display (xvfb-run)."
  xvfb-run -a -s "-screen 0 1280x800x24" "$root/build/src/ui/vornik-sender"
else
  "$root/build/src/ui/vornik-sender"
fi
