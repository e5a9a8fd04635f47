#!/usr/bin/env bash
# Configures and builds a sanitizer build folder from the same CMakeLists, with clang:
#   sanitizer-build.sh address DIR   core unit tests and fuzz targets, ASan + UBSan
#   sanitizer-build.sh thread DIR    core unit tests, ThreadSanitizer
# Only what the sanitizer runs use is built, never the windowed app. Light optimisation and
# line tables only: enough for readable reports at a fraction of a full debug build's time.
set -euo pipefail
kind="$1"
dir="$2"
root="$(cd "$(dirname "$0")/.." && pwd)"
fuzz=OFF
targets=(core_tests orvane-headless)
if [ "$kind" = address ]; then
  fuzz=ON
  targets+=($(cd "$root/tests/fuzz" && ls *_fuzz.cpp | sed 's/\.cpp$//'))
fi
flags="-O1 -gline-tables-only"
cmake -S "$root" -B "$dir" -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_C_FLAGS_RELWITHDEBINFO="$flags" \
  -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="$flags" -DORVANE_BUILD_APP=OFF \
  -DORVANE_SANITIZE="$kind" -DORVANE_FUZZ="$fuzz" >/dev/null
cmake --build "$dir" -j "${JOBS:-2}" --target "${targets[@]}"
