#!/usr/bin/env bash
# Builds the fuzz target build-fuzz/natjoin_fuzz from src/ (all but main.cpp)
# and fuzz/natjoin_fuzz.cpp with clang++, libFuzzer and the address and
# undefined-behaviour sanitizers, and fills build-fuzz/seeds with the seed
# corpus: the end-to-end fixtures' inputs and the examples.
#   fuzz/build.sh [OUT_DIR]      (default: build-fuzz at the top of the tree)
# NATJOIN_FUZZ_FLAGS adds compiler flags, for instance
# -fno-sanitize=nonnull-attribute to look past a known finding for others.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
out=${1:-$root/build-fuzz}
mkdir -p "$out/obj" "$out/seeds"

flags=(-std=c++20 -g -O1 -fno-omit-frame-pointer
       -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=all
       -I "$root/src" ${NATJOIN_FUZZ_FLAGS:-})
objects=() pids=()
for source in "$root"/src/*.cpp "$root"/fuzz/natjoin_fuzz.cpp; do
  [ "$(basename "$source")" = main.cpp ] && continue
  object=$out/obj/$(basename "$source" .cpp).o
  objects+=("$object")
  clang++ "${flags[@]}" -c "$source" -o "$object" & pids+=($!)
  if [ ${#pids[@]} = 2 ]; then  # two compilers at a time
    wait "${pids[0]}"; wait "${pids[1]}"; pids=()
  fi
done
for pid in "${pids[@]}"; do wait "$pid"; done
clang++ "${flags[@]}" "${objects[@]}" -o "$out/natjoin_fuzz"

rm -f "$out"/seeds/*
for seed in "$root"/tests/data/*.in "$root"/examples/*.txt; do
  [ -f "$seed" ] && cp "$seed" "$out/seeds/"
done
echo "built $out/natjoin_fuzz with $(ls "$out/seeds" | wc -l) seeds"
