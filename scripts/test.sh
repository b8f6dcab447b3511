#!/usr/bin/env bash
# Installs what is missing, builds with warnings as errors and runs every test; then builds and
# runs them again under AddressSanitizer and UndefinedBehaviorSanitizer.
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
cd "$here"
bash scripts/deps.sh
jobs=$(nproc)

bash scripts/build.sh build-test -DLUMARIST_WERROR=ON
(cd build-test && ctest -j"$jobs" --output-on-failure)

if [ "${LUMARIST_SKIP_SANITIZERS:-0}" != 1 ]; then
  bash scripts/build.sh build-asan -DLUMARIST_WERROR=ON -DLUMARIST_SANITIZE=ON -DCMAKE_BUILD_TYPE=Debug
  (cd build-asan && ASAN_OPTIONS=detect_leaks=1 LSAN_OPTIONS=suppressions="$here/tests/lsan.supp" \
     UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
     ctest -j"$jobs" --output-on-failure)
fi

if [ "${LUMARIST_SKIP_FUZZ:-0}" != 1 ]; then
  bash scripts/fuzz.sh
fi
