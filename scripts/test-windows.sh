#!/usr/bin/env bash
# Builds the Windows side (the layers below the windows, vornik-send and their unit tests) with Debian's
# MinGW-w64 in build-windows/ and runs it under Wine, in a Wine prefix of its own that is removed afterwards:
# the unit tests through ctest, then vornik-send on a Wine drive letter that stands for a network share.
# Installs what is missing first (as root or with sudo; VORNIK_SKIP_INSTALL=1 skips that).
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/install-deps.sh --windows

cmake -S . -B build-windows -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build-windows -j2

# A scratch prefix; Wine's own chatter is off, and Mono and Gecko are not offered (no console program here
# needs them).
scratch="$(mktemp -d "${TMPDIR:-/tmp}/vornik-wine.XXXXXX")"
export WINEPREFIX="$scratch/prefix" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
cleanup() {
  wineserver -k >/dev/null 2>&1 || true
  rm -rf "$scratch"
}
trap cleanup EXIT
echo "Creating a Wine prefix (half a minute)"
wineboot --init >/dev/null 2>&1
wineserver -w

# One test at a time: two Wine processes that start at once may each start a server, and the loser's connection
# is reset in the middle of its test.
(cd build-windows && ctest --output-on-failure -j1)

# The outbox on a share: drive S: of the prefix stands for the server's exported folder. A program sends
# to S:\Outbox\ from its start directory on C:, and the message must arrive there whole.
share="$scratch/share"
mkdir -p "$share/Outbox" "$WINEPREFIX/drive_c/sms"
ln -s "$share" "$WINEPREFIX/dosdevices/s:"
: >"$share/Outbox/outbox.\$\$\$"
printf 'S:\\Outbox\\\r\n41\r\n' >"$WINEPREFIX/drive_c/sms/sendcfg.txt"
status=0
wine build-windows/tools/vornik-send.exe --dir 'C:\sms' --to "+36 30 123 4567" "Holnap 9-kor." || status=$?
station="$(wine cmd /c 'echo %COMPUTERNAME%' | tr -d '\r')"
if [ "$status" -ne 0 ] || [ "$(cd "$share/Outbox" && echo *.txt)" != "${station}42.txt" ] ||
   ! cmp -s "$share/Outbox/${station}42.txt" <(printf '+36301234567\r\nHolnap 9-kor.\r\n') ||
   ! cmp -s "$WINEPREFIX/drive_c/sms/sendcfg.txt" <(printf 'S:\\Outbox\\\r\n42\r\n'); then
  echo "vornik-send under Wine: exit $status, outbox: $(ls "$share/Outbox" | tr '\n' ' ')" >&2
  exit 1
fi
# Without the server's marker nothing is written, and the exit code says why.
rm "$share/Outbox/outbox.\$\$\$" "$share/Outbox/${station}42.txt"
status=0
wine build-windows/tools/vornik-send.exe --dir 'C:\sms' --to "+36 30 123 4567" "Holnap." >/dev/null 2>&1 || status=$?
if [ "$status" -ne 2 ] || [ -n "$(ls "$share/Outbox")" ]; then
  echo "vornik-send under Wine without the server: exit $status, outbox: $(ls "$share/Outbox")" >&2
  exit 1
fi
echo "vornik-send under Wine: a message placed on drive S: (a share), and refused without the server"
