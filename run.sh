#!/usr/bin/env bash
# Builds the program and starts it.
set -euo pipefail
cd "$(dirname "$0")"
echo "The windows are not built yet: run ./test.sh to build and test the file operations." >&2
exit 1
