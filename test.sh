#!/usr/bin/env bash
# Installs what is missing, builds everything and runs every test.
set -euo pipefail
cd "$(dirname "$0")"
./scripts/install-deps.sh --tests
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j2
cd build
QT_QPA_PLATFORM=offscreen ctest --output-on-failure -j2
# The Windows side under Wine, where MinGW-w64 and Wine are installed (scripts/test-windows.sh installs them
# on its own; here they are not pulled in, being large).
cd ..
if dpkg-query -W -f='${Status}\n' g++-mingw-w64-x86-64-posix googletest wine wine64 2>/dev/null |
   grep -c 'install ok installed' | grep -qx 4; then
  VORNIK_SKIP_INSTALL=1 ./scripts/test-windows.sh
fi
