#!/usr/bin/env bash
# Builds the Windows side (the layers below the windows, vornik-send and their unit tests) with Debian's
# MinGW-w64 in build-windows/ and runs it under Wine, in a Wine prefix of its own that is removed afterwards:
# the unit tests through ctest, then vornik-send on a Wine drive letter that stands for a network share.
# Installs what is missing first (as root or with sudo; VORNIK_SKIP_INSTALL=1 skips that).
set -euo pipefail
cd "$(dirname "$0")/.."

packages=(cmake make g++-mingw-w64-x86-64-posix googletest wine wine64)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ] && [ "${VORNIK_SKIP_INSTALL:-}" != 1 ]; then
  if [ "$(id -u)" -eq 0 ]; then SUDO=""
  elif command -v sudo >/dev/null 2>&1; then SUDO="sudo"
  else
    echo "Missing packages, and neither root nor sudo here: as root run  apt-get install ${missing[*]}" >&2
    exit 1
  fi
  log="${TMPDIR:-/tmp}/vornik-test-windows-install.log"
  echo "Installing ${#missing[@]} Debian packages (a few minutes the first time): ${missing[*]}"
  # None of these packages brings a service; the policy says "start nothing" all the same, and goes again.
  policy=/usr/sbin/policy-rc.d
  made_policy=""
  if [ ! -e "$policy" ]; then
    printf '#!/bin/sh\nexit 101\n' | $SUDO tee "$policy" >/dev/null
    $SUDO chmod 755 "$policy"
    made_policy=1
    trap '$SUDO rm -f "$policy"' EXIT
  fi
  if ! { $SUDO apt-get update -qq && $SUDO env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq \
      --no-install-recommends "${missing[@]}"; } >"$log" 2>&1; then
    echo "Installing the packages failed: $(grep -E '^(E|W):' "$log" | tail -n 1)  (the whole log: $log)" >&2
    exit 1
  fi
  if [ -n "$made_policy" ]; then
    $SUDO rm -f "$policy"
    trap - EXIT
  fi
  rm -f "$log"
fi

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
