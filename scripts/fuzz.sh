#!/usr/bin/env bash
# Builds the libFuzzer targets (clang, ASan + UBSan) and runs each for a fixed number of inputs.
# Usage: scripts/fuzz.sh [runs per target]
set -euo pipefail
cd "$(dirname "$0")/.."

runs=${1:-100000}
cmake --preset fuzz
cmake --build --preset fuzz -j "$(nproc)"

# Targets that write files (the settings file is synced on every write) run far faster in memory.
scratch=/dev/shm
[[ -d $scratch && -w $scratch ]] || scratch=${TMPDIR:-/tmp}

# zxcvbn's search of every match takes some 2 ms an input, a hundred times the others' cost: a
# fortieth of the runs keeps it to seconds.
declare -A runs_divisor=([fuzz_password_strength]=40)

shopt -s nullglob
targets=(build/fuzz/fuzz/fuzz_*)
for target in "${targets[@]}"; do
  [[ -x $target && ! -d $target ]] || continue
  name=$(basename "$target")
  corpus=build/fuzz/corpus/$name
  mkdir -p "$corpus"
  seeds=()
  [[ -d fuzz/seeds/${name#fuzz_} ]] && seeds=("fuzz/seeds/${name#fuzz_}")
  target_runs=$((runs / ${runs_divisor[$name]:-1}))
  echo "== $name: $target_runs runs"
  TMPDIR=$scratch "$target" -runs="$target_runs" -seed=1 -max_len=8192 "$corpus" "${seeds[@]}" 2>&1 | tail -n 3
done
echo "fuzzing: ${#targets[@]} targets, $runs runs each (fewer for the slow ones above), no finding"
