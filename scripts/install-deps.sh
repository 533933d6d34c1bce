#!/usr/bin/env bash
# Installs the Debian packages the project builds, tests and runs with. Quick when everything is there.
#   install-deps.sh           what building and running need
#   install-deps.sh --tests   also what only the tests need (Samba, SSH and FUSE for the network-share tests)
#   install-deps.sh --windows what the Windows side's cross build and its run under Wine need, alone
# The project never needs a system service: the tests start their own daemons on private configurations. So
# no daemon a package brings is started during the install, and whatever the install enabled is disabled
# again, on systemd and on SysV init alike, so that nothing comes up at the next boot either.
# VORNIK_SKIP_INSTALL=1 skips it all, for a packager or a machine whose packages are managed otherwise.
set -euo pipefail

if [ "${VORNIK_SKIP_INSTALL:-}" = 1 ]; then exit 0; fi

packages=(
  cmake g++ make pkg-config
  qt6-base-dev qt6-base-dev-tools qt6-translations-l10n libqt6svg6 libgl-dev
  fonts-wine fontconfig
  xvfb xauth x11-utils
)
# GoogleTest and Google Benchmark, Gammu's SMS daemon for the end-to-end run, Samba, SSH and FUSE for the
# network-share tests, and the desktop entry's validator for the package test.
test_packages=(
  libgtest-dev libgmock-dev googletest libbenchmark-dev
  gammu-smsd
  samba smbclient smbnetfs sshfs openssh-server fuse3
  desktop-file-utils
)

# MinGW-w64 (with the POSIX threads the standard library's threads need), GoogleTest's sources to build for
# Windows, and Wine to run the result.
windows_packages=(cmake make g++-mingw-w64-x86-64-posix googletest wine wine64)

case "${1:-}" in
  "") ;;
  --tests) packages+=("${test_packages[@]}") ;;
  --windows) packages=("${windows_packages[@]}") ;;
  *) echo "Usage: $0 [--tests | --windows]" >&2; exit 64 ;;
esac

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

SUDO=""
if [ "$(id -u)" -ne 0 ]; then
  if ! command -v sudo >/dev/null 2>&1; then
    echo "Missing packages, and neither root nor sudo here: as root run  apt-get install ${missing[*]}  (or set VORNIK_SKIP_INSTALL=1)." >&2
    exit 1
  fi
  SUDO="sudo"
fi

# What starts at boot: the systemd units linked into a *.wants folder and the SysV scripts with a start link.
enabled_services() {
  local link
  for link in /etc/systemd/system/*.wants/* /etc/rc[2-5].d/S*; do
    [ -L "$link" ] || continue
    case "$link" in
      /etc/systemd/*) echo "unit ${link##*/}" ;;
      *) echo "script $(basename "$link" | sed 's/^S[0-9]*//')" ;;
    esac
  done | sort -u
}

policy=/usr/sbin/policy-rc.d
saved_policy="$policy.install-deps-saved"
log="${TMPDIR:-/tmp}/vornik-install-deps.log"
keep_log=""
cleanup() {
  # Whatever policy was there before (or none) is back, also when the install failed half-way.
  if [ -e "$saved_policy" ]; then
    $SUDO mv -f "$saved_policy" "$policy"
  else
    $SUDO rm -f "$policy"
  fi
  [ -n "$keep_log" ] || rm -f "$log"
}

before="$(enabled_services)"
if [ -e "$policy" ]; then $SUDO mv -f "$policy" "$saved_policy"; fi
trap cleanup EXIT
# Exit code 101 tells invoke-rc.d and deb-systemd-invoke that no service may be started or restarted now.
printf '#!/bin/sh\nexit 101\n' | $SUDO tee "$policy" >/dev/null
$SUDO chmod 755 "$policy"

echo "Installing ${#missing[@]} Debian packages (a few minutes the first time): ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
# The install's own chatter goes to a log, which stays only when something failed.
if ! { $SUDO apt-get update -qq && $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"; } \
  >"$log" 2>&1; then
  keep_log=1
  echo "Installing the packages failed: $(grep -E '^(E|W):' "$log" | tail -n 1)  (the whole log: $log)" >&2
  exit 1
fi

after="$(enabled_services)"
comm -13 <(printf '%s\n' "$before") <(printf '%s\n' "$after") | while read -r kind name; do
  [ -n "$name" ] || continue
  if [ "$kind" = unit ]; then
    # deb-systemd-helper also records the choice, so that a later upgrade of the package keeps it disabled.
    $SUDO deb-systemd-helper disable "$name" >>"$log" 2>&1 || true
    $SUDO find /etc/systemd/system -path '*.wants/*' -name "$name" -type l -delete
  else
    $SUDO update-rc.d "$name" disable >>"$log" 2>&1 || true
  fi
done
left="$(comm -13 <(printf '%s\n' "$before") <(enabled_services))"
if [ -n "$left" ]; then
  echo "Could not disable the services the install enabled: $left" >&2
  exit 1
fi
