#!/usr/bin/env bash
# Builds the program and starts it in the demo working folder ./demo (kept between runs). Without a display,
# it runs on a virtual one (Xvfb).
set -euo pipefail
cd "$(dirname "$0")"
./scripts/install-deps.sh
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j2 --target vornik-sender

demo="$PWD/demo"
mkdir -p "$demo/outbox"
echo "Start directory: $demo"
echo "Demo outbox:     $demo/outbox"

cd "$demo"
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  echo "No display: running on a virtual X display (xvfb-run)."
  exec xvfb-run -a -s "-screen 0 1280x800x24" "$OLDPWD/build/src/ui/vornik-sender"
fi
exec "$OLDPWD/build/src/ui/vornik-sender"
