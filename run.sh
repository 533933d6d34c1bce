#!/usr/bin/env bash
# Builds the program and the stand-in SMS server, starts the stand-in on the demo outbox, and starts the
# program with the demo working folder ./demo (kept between runs) as its start directory. The stand-in stops
# when the program ends. Without a display, the program runs on a virtual one (Xvfb), and this says so.
set -euo pipefail
cd "$(dirname "$0")"
root="$PWD"
./scripts/install-deps.sh
# Only what running needs: no test framework is built or required here.
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVORNIK_BUILD_TESTS=OFF -DVORNIK_BUILD_BENCH=OFF >/dev/null
cmake --build build -j2 --target vornik-sender vornik-standin vornik-send

demo="$root/demo"
mkdir -p "$demo/outbox"

# A first run gets a few contacts, a group "Iroda" and the demo outbox, so that everything can be tried at
# once; a phonebook that is already there is the user's and stays as it is. The files are Windows-1250.
if [ ! -e "$demo/phbook.txt" ]; then
  printf 'Kiss Anna;+36301234567\r\nNagy B\351la;+36209876543\r\nSzab\363 \311va;+36701112233\r\nT\363th G\341bor;+36305556677\r\n' \
    >"$demo/phbook.txt"
  [ -e "$demo/grpnames.grp" ] || printf 'Iroda\r\n' >"$demo/grpnames.grp"
  [ -e "$demo/Iroda.grp" ] || printf 'Kiss Anna;+36301234567\r\nNagy B\351la;+36209876543\r\n' >"$demo/Iroda.grp"
  [ -e "$demo/sendcfg.txt" ] || printf '%s\\\r\n0\r\n' "$demo/outbox" >"$demo/sendcfg.txt"
  echo "Seeded the demo folder with four contacts, the group \"Iroda\" and the demo outbox."
fi

pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  for pid in "${pids[@]}"; do wait "$pid" 2>/dev/null || true; done
}
trap cleanup EXIT
trap 'exit 130' INT TERM

"$root/build/tools/vornik-standin" "$demo/outbox" --journal "$demo/journal.jsonl" >"$demo/standin.log" 2>&1 &
pids+=($!)

cat <<INFO
Start directory:  $demo
Demo outbox:      $demo/outbox        (stored in demo/sendcfg.txt; "Beállítás" > "Outbox" changes it)
Delivered:        $demo/journal.jsonl (one line per message the stand-in server took)
Stand-in's log:   $demo/standin.log
From a script:    build/tools/vornik-send --dir demo --group Iroda "Holnap szünet."
INFO

if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  # The first display number nobody uses.
  n=99
  while [ -e "/tmp/.X$n-lock" ] || [ -e "/tmp/.X11-unix/X$n" ]; do n=$((n + 1)); done
  Xvfb ":$n" -screen 0 1280x800x24 -nolisten tcp >"$demo/xvfb.log" 2>&1 &
  pids+=($!)
  export DISPLAY=":$n"
  for _ in $(seq 50); do [ -e "/tmp/.X11-unix/X$n" ] && break; sleep 0.1; done
  echo
  echo "There is no display here, so the program runs on the virtual display $DISPLAY, where nobody can see"
  echo "its window."
  if command -v x11vnc >/dev/null 2>&1; then
    x11vnc -display "$DISPLAY" -localhost -forever -nopw -quiet -rfbport 5900 >"$demo/vnc.log" 2>&1 &
    pids+=($!)
    echo "To see it, point a VNC viewer at 127.0.0.1:5900 (from another computer: ssh -L 5900:127.0.0.1:5900)."
  else
    echo "To see it, run ./run.sh on a desktop, or install x11vnc (apt-get install x11vnc) and run it again to"
    echo "watch it with a VNC viewer."
  fi
  echo "Press Ctrl-C to stop it."
fi

cd "$demo"
"$root/build/src/ui/vornik-sender" &
pids+=($!)
echo "VornikSender is running (process $!)."
wait "$!" || true
