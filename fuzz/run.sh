#!/usr/bin/env bash
# Builds the libFuzzer targets with clang (AddressSanitizer and UndefinedBehaviorSanitizer on every
# layer, libFuzzer on the target) and runs one: fuzz/run.sh NAME [libFuzzer options...], for example
# fuzz/run.sh filter_fuzz -runs=10000000. The corpus lives in build-fuzz/corpus/NAME.
set -euo pipefail
cd "$(dirname "$0")/.."
name=${1:?usage: fuzz/run.sh NAME [libFuzzer options]}
shift
command -v clang++ >/dev/null || { apt-get update -qq; DEBIAN_FRONTEND=noninteractive apt-get install -y -qq clang libclang-rt-14-dev; }
build=build-fuzz
CXX=clang++ CC=clang cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVYN_SANITIZE=ON \
  -DVYN_TESTS=OFF -DVYN_FUZZ=ON >/dev/null
cmake --build "$build" --target "$name" -j "$(nproc)"
mkdir -p "$build/corpus/$name"
exec "$build/fuzz/$name" "$build/corpus/$name" "$@"
