#!/usr/bin/env bash
# Fails when a lower layer includes a higher one: platform <- store <- dispatch <- ui and tools. Only src/ui
# includes Qt, so that the store, the dispatch and the tools build and run without it.
#   layers_test.sh SOURCE_DIR      checks the tree
#   layers_test.sh --self-check    plants one violation of each rule in a scratch tree and checks that each is
#                                  caught, so that a broken pattern cannot pass everything unseen
set -uo pipefail

# The layers a layer may not include, by folder under src/.
declare -A forbidden=(
  [platform]="store dispatch ui"
  [store]="dispatch ui"
  [dispatch]="ui"
)
qt_include='^[[:space:]]*#[[:space:]]*include[[:space:]]*[<"](Qt[A-Za-z]*/|Q[A-Z][A-Za-z0-9]*[>"]|q[a-z0-9_]+\.h>)'

# Prints one line per offending include under SOURCE_DIR; the count of them is the exit status' cause.
check() {
  local root=$1 found=0 layer file line target
  local tools_headers=()
  for file in "$root"/tools/*.h; do [ -e "$file" ] && tools_headers+=("$(basename "$file")"); done
  for layer in "${!forbidden[@]}"; do
    [ -d "$root/src/$layer" ] || continue
    while IFS= read -r -d '' file; do
      while IFS= read -r line; do
        target=$(sed -E 's/^[[:space:]]*#[[:space:]]*include[[:space:]]*[<"]([^>"]*)[>"].*/\1/' <<<"${line#*:}")
        local why=""
        for higher in ${forbidden[$layer]}; do
          [[ $target == "$higher/"* ]] && why="includes the $higher layer"
        done
        [[ $target == tools/* || $target == *../* ]] && why="includes ${target} from outside src/$layer"
        if [[ $target != */* ]] && [ ! -e "$(dirname "$file")/$target" ]; then
          for header in "${tools_headers[@]}"; do [ "$header" = "$target" ] && why="includes the tools' $target"; done
        fi
        if grep -Eq "$qt_include" <<<"${line#*:}"; then why="includes Qt"; fi
        if [ -n "$why" ]; then
          echo "${file#"$root"/}:${line%%:*}: $why: ${line#*:}"
          found=$((found + 1))
        fi
      done < <(grep -nE '^[[:space:]]*#[[:space:]]*include' "$file")
    done < <(find "$root/src/$layer" -type f \( -name '*.h' -o -name '*.cpp' \) -print0)
  done
  return $((found > 0))
}

self_check() {
  local scratch failures=0
  scratch=$(mktemp -d)
  trap 'rm -rf "$scratch"' RETURN
  mkdir -p "$scratch"/src/{platform,store,dispatch,ui} "$scratch/tools"
  touch "$scratch/tools/journal.h"
  # One planted include per rule, each in a file of its own; and lines that are allowed.
  local planted=(
    "src/platform/a.cpp|#include \"store/text_file.h\""
    "src/platform/b.cpp|#include \"dispatch/outbox.h\""
    "src/platform/c.h|#  include \"ui/forms.h\""
    "src/store/d.cpp|#include \"dispatch/sent_log.h\""
    "src/store/e.cpp|#include \"ui/look.h\""
    "src/dispatch/f.cpp|#include \"ui/main_window.h\""
    "src/dispatch/g.cpp|#include \"journal.h\""
    "src/store/h.cpp|#include \"../../tools/delivery.h\""
    "src/platform/i.cpp|#include <QString>"
    "src/store/j.h|#include <QtCore/QString>"
    "src/dispatch/k.cpp|#include <qstring.h>"
  )
  printf '#include "platform/system.h"\n#include <queue>\n#include "store/cp1250.h"\n' >"$scratch/src/dispatch/fine.cpp"
  printf '#include "dispatch/outbox.h"\n#include <QWidget>\n' >"$scratch/src/ui/fine.cpp"
  local entry report
  for entry in "${planted[@]}"; do printf '%s\n' "${entry#*|}" >"$scratch/${entry%%|*}"; done
  report=$(check "$scratch")
  for entry in "${planted[@]}"; do
    if ! grep -q "^${entry%%|*}:1: " <<<"$report"; then
      echo "not caught: ${entry%%|*}: ${entry#*|}"
      failures=$((failures + 1))
    fi
  done
  if grep -q 'fine.cpp' <<<"$report"; then
    echo "allowed includes reported:"
    grep 'fine.cpp' <<<"$report"
    failures=$((failures + 1))
  fi
  return $((failures > 0))
}

case "${1:-}" in
  --self-check) self_check ;;
  "") echo "Usage: $0 SOURCE_DIR | --self-check" >&2; exit 64 ;;
  *) check "$1" ;;
esac
