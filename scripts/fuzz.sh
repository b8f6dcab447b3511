#!/usr/bin/env bash
# Builds the libFuzzer targets with clang and runs each for a bounded time
# (LUMARIST_FUZZ_SECONDS, 30 by default). Any crash, leak or hang fails the run.
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
cd "$here"
seconds=${LUMARIST_FUZZ_SECONDS:-30}
CC=clang CXX=clang++ bash scripts/build.sh build-fuzz -DLUMARIST_FUZZ=ON -DLUMARIST_TESTS=OFF \
  -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++
shopt -s nullglob
targets=(build-fuzz/tests/fuzz/*Fuzz)
if [ ${#targets[@]} -eq 0 ]; then
  echo "fuzz: no targets"
  exit 0
fi
for t in "${targets[@]}"; do
  name=$(basename "$t")
  corpus="build-fuzz/corpus/$name"
  mkdir -p "$corpus"
  seeds=()
  [ -d "tests/fuzz/seeds/$name" ] && seeds=("tests/fuzz/seeds/$name")
  run=$seconds
  # The saved-listing reader is small: a short run covers it.
  [ "$name" = SavedListingFuzz ] && [ "$run" -gt 20 ] && run=20
  echo "fuzz: $name for ${run}s"
  QT_QPA_PLATFORM=offscreen "$t" -max_total_time="$run" -timeout=10 -rss_limit_mb=2048 \
    -print_final_stats=0 -artifact_prefix="build-fuzz/$name-" "$corpus" "${seeds[@]}" 2>"build-fuzz/$name.log" \
    || { tail -50 "build-fuzz/$name.log"; echo "fuzz: $name FAILED"; exit 1; }
  echo "fuzz: $name ok ($(grep -c 'NEW' "build-fuzz/$name.log" || true) new inputs)"
done
