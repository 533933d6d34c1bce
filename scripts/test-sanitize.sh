#!/usr/bin/env bash
# Builds everything with AddressSanitizer and UndefinedBehaviorSanitizer (VORNIK_SANITIZE) and runs the whole
# suite, so that a memory error or undefined behaviour ends its test instead of passing unseen.
#   scripts/test-sanitize.sh [BUILD_DIR] [CTEST_ARGS...]    BUILD_DIR defaults to build-sanitize/
# Needs what ./test.sh installs; run that once first.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build-sanitize}
shift || true

cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVORNIK_SANITIZE=ON -DVORNIK_BUILD_BENCH=OFF >/dev/null
cmake --build "$build" -j2

# The programs the tests start (vornik-standin, vornik-send, vornik-sender) inherit these too.
export ASAN_OPTIONS=halt_on_error=1:abort_on_error=0:detect_stack_use_after_return=1:strict_string_checks=1
export UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1

# LeakSanitizer stops the process it checks, which a container without ptrace rights refuses: there, the leak
# check is left out rather than failing every test.
probe=$(ASAN_OPTIONS=$ASAN_OPTIONS:detect_leaks=1 "$build/tools/vornik-send" --version 2>&1 || true)
if grep -q 'LeakSanitizer' <<<"$probe"; then
  echo "test-sanitize: LeakSanitizer cannot run here; checking without leak detection" >&2
  ASAN_OPTIONS=$ASAN_OPTIONS:detect_leaks=0
else
  ASAN_OPTIONS=$ASAN_OPTIONS:detect_leaks=1
fi

cd "$build"
QT_QPA_PLATFORM=offscreen ctest --output-on-failure -j2 "$@"
