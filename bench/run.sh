#!/usr/bin/env bash
# Builds a release with the benchmarks and runs every bench/*_bench program (or the ones named:
# bench/run.sh index_bench). Each program prints its Google Benchmark table and then one line per
# engine/reference pair: the ratio and its target. Results worth keeping go to bench/RESULTS.md.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/packages.sh
vyn_install_packages

build=build-bench
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DVYN_SANITIZE=OFF -DVYN_TESTS=OFF -DVYN_BENCH=ON >/dev/null
cmake --build "$build" -j "$(nproc)"

programs=("$@")
if [ ${#programs[@]} -eq 0 ]; then
  for source in bench/*_bench.cpp; do programs+=("$(basename "${source%.cpp}")"); done
fi
echo "# $(date -u '+%Y-%m-%d %H:%M UTC'), $(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2 | xargs), $(nproc) cores"
for program in "${programs[@]}"; do
  echo "## $program"
  "$build/bench/$program" ${VYN_BENCH_ARGS:-}
done
