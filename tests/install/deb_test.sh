#!/usr/bin/env bash
# Builds the Debian package from the build folder, unpacks it into a scratch root and checks that a desktop and
# a reader of manual pages find there what they look for: the three programs, the desktop entry and the icon it
# names, the manual pages, and the example unit of the stand-in (an example only: nothing of the package
# enables a service).
#   deb_test.sh CPACK BUILD_DIR
set -euo pipefail

cpack=$1
build=$2
scratch="$(mktemp -d)"
trap 'rm -rf "$scratch"' EXIT

failures=0
fail() {
  echo "FAIL: $*" >&2
  failures=$((failures + 1))
}
# Runs a checker that must say nothing on standard error, and fails with what it said.
quiet() {
  local what=$1
  shift
  local said
  if ! said="$("$@" 2>&1 >/dev/null)" || [ -n "$said" ]; then
    fail "$what: $said"
  fi
}

# The package goes to the scratch folder, so that the test leaves the build folder as it was.
if ! "$cpack" -G DEB --config "$build/CPackConfig.cmake" -B "$scratch/out" >"$scratch/cpack.log" 2>&1; then
  cat "$scratch/cpack.log" >&2
  echo "FAIL: cpack could not build the package" >&2
  exit 1
fi
shopt -s nullglob
debs=("$scratch"/out/*.deb)
if [ ${#debs[@]} -ne 1 ]; then
  echo "FAIL: expected one .deb, got: ${debs[*]:-none}" >&2
  exit 1
fi
deb=${debs[0]}
echo "Package: ${deb##*/}"

# The control fields.
field() { dpkg-deb -f "$deb" "$1"; }
[ "$(field Package)" = vornik-sender ] || fail "package name is '$(field Package)'"
[ -n "$(field Maintainer)" ] || fail "no maintainer"
[ -n "$(field Description)" ] || fail "no description"
depends="$(field Depends)"
echo "Depends: $depends"
# The Qt widgets library, Tahoma for the windows, Qt's Hungarian texts and the SVG plugins for the icon.
for package in libqt6widgets6 fonts-wine qt6-translations-l10n libqt6svg6; do
  grep -Eq "(^|, )$package( |,|$)" <<<"$depends" || fail "Depends lacks $package"
done

# The files, where a desktop looks for them.
root="$scratch/root"
dpkg-deb -x "$deb" "$root"
for program in vornik-sender vornik-send vornik-standin; do
  [ -f "$root/usr/bin/$program" ] && [ -x "$root/usr/bin/$program" ] || fail "no program usr/bin/$program"
done
# The tools still run once stripped and moved.
for tool in vornik-send vornik-standin; do
  "$root/usr/bin/$tool" --help >/dev/null || fail "$tool --help failed"
done

desktop="$root/usr/share/applications/vornik-sender.desktop"
icon="$root/usr/share/icons/hicolor/scalable/apps/vornik-sender.svg"
service="$root/usr/share/doc/vornik-sender/examples/vornik-standin.service"
for file in "$desktop" "$icon" "$service" \
            "$root"/usr/share/man/man1/{vornik-sender,vornik-send,vornik-standin}.1; do
  [ -f "$file" ] || fail "missing ${file#"$root"}"
done
# Nothing outside /usr: no unit in a system folder, nothing under /etc.
outside="$(dpkg-deb -c "$deb" | awk '{print $6}' | grep -Ev '^\./(usr(/.*)?)?$' || true)"
[ -z "$outside" ] || fail "files outside /usr: $outside"

# The desktop entry: valid, and naming what the package holds.
if command -v desktop-file-validate >/dev/null; then
  # Hints (such as the entry being in two main categories, Office and Network, on purpose) are no fault.
  if ! said="$(desktop-file-validate "$desktop" 2>&1)" || grep -Eq ': (error|warning):' <<<"$said"; then
    fail "desktop-file-validate: $said"
  fi
else
  fail "desktop-file-validate is missing: run scripts/install-deps.sh --tests"
fi
key() { sed -n "s/^$1=//p" "$desktop"; }
exec_line="$(key Exec)"
[ -x "$root/usr/bin/${exec_line%% *}" ] || fail "Exec runs '${exec_line%% *}', which the package does not hold"
[ "$exec_line" = "vornik-sender --desktop" ] || fail "Exec is '$exec_line', not the start in the data folder"
[ -f "$root/usr/share/icons/hicolor/scalable/apps/$(key Icon).svg" ] || fail "no icon for Icon=$(key Icon)"
[ "$(key Name)" = VornikSender ] || fail "Name is '$(key Name)'"
[ "$(key 'Name\[hu\]')" = VornikSender ] || fail "Name[hu] is '$(key 'Name\[hu\]')'"
[ "$(key GenericName)" = "SMS sender" ] || fail "GenericName is '$(key GenericName)'"
[ "$(key 'GenericName\[hu\]')" = "SMS küldő" ] || fail "GenericName[hu] is '$(key 'GenericName\[hu\]')'"
[ -n "$(key Comment)" ] && [ -n "$(key 'Comment\[hu\]')" ] || fail "a Comment is missing"
[ "$(key Categories)" = "Office;Network;" ] || fail "Categories is '$(key Categories)'"
[ "$(key Terminal)" = false ] || fail "Terminal is '$(key Terminal)'"

# The icon is an SVG document.
grep -q '<svg' "$icon" || fail "the icon is no SVG"
if command -v xmllint >/dev/null; then
  quiet "the icon is not well-formed" xmllint --noout "$icon"
fi

# The manual pages render without a warning.
for page in "$root"/usr/share/man/man1/*.1; do
  if command -v groff >/dev/null; then
    quiet "groff on ${page##*/}" env LC_ALL=C.UTF-8 groff -man -Tutf8 -ww -z "$page"
  fi
  if command -v man >/dev/null; then
    quiet "man on ${page##*/}" env LC_ALL=C.UTF-8 MANROFFSEQ= MANWIDTH=80 man --warnings -E UTF-8 -l -Tutf8 -Z "$page"
  fi
done

# The example unit: the hardening asked of it, and, where systemd's checker is there, a valid unit for the
# program as the package holds it.
for line in 'User=vornik' 'Restart=on-failure' 'NoNewPrivileges=yes' 'ProtectSystem=strict' \
            'ReadWritePaths=/srv/vornik' 'ExecStart=/usr/bin/vornik-standin /srv/vornik/outbox'; do
  grep -qxF "$line" "$service" || fail "the example unit lacks '$line'"
done
if command -v systemd-analyze >/dev/null; then
  mkdir "$scratch/unit"
  sed "s#/usr/bin/vornik-standin#$root/usr/bin/vornik-standin#" "$service" >"$scratch/unit/vornik-standin.service"
  quiet "systemd-analyze verify" systemd-analyze verify --man=no "$scratch/unit/vornik-standin.service"
fi

if [ "$failures" -ne 0 ]; then
  echo "$failures failed" >&2
  exit 1
fi
echo "The package holds everything where the desktop expects it."
