#!/usr/bin/env bash
# Builds every fuzz target, build-fuzz/NAME for each fuzz/NAME.cpp, from the
# sources of natjoin (every wing of src/, all but main.cpp and
# options.cpp, the command line, and system_calls.cpp, the fault-injection
# seam), of the reference run (tests/reference/, all but its fixture check
# and its command line) and of the targets' support (fuzz/support/: the input generator, the
# speed paths' totals), with clang++, libFuzzer and the address and
# undefined-behaviour sanitizers, natjoin counting the speed paths it takes
# (NATJOIN_PATH_COUNTS), and fills
# build-fuzz/seeds with the seed corpus: the end-to-end fixtures' inputs,
# the examples and fuzz/seeds/.
#   fuzz/build.sh [OUT_DIR]      (default: build-fuzz at the top of the tree)
# NATJOIN_SRC names another folder to take natjoin's sources from (a copy of
# src/ with a planted fault, say). NATJOIN_FUZZ_FLAGS adds compiler flags,
# for instance -fno-sanitize=nonnull-attribute to look past a known finding.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
out=${1:-$root/build-fuzz}
src=$(cd "${NATJOIN_SRC:-$root/src}" && pwd)
# Every wing's folder is an include folder, as in the build.
wings=("$src"/*/)
wings=("${wings[@]%/}")
mkdir -p "$out/obj" "$out/seeds"
rm -f "$out"/obj/*.o

flags=(-std=c++20 -g -O1 -fno-omit-frame-pointer
       -fsanitize=address,undefined -fno-sanitize-recover=all -DNATJOIN_PATH_COUNTS
       ${NATJOIN_FUZZ_FLAGS:-})
objects=() pids=()
# The reference and the support are built without coverage: their branches
# would add to the work per input and steer the fuzzer by paths of their
# own, not natjoin's.
compile() {  # SOURCE OBJECT COVERAGE INCLUDE...
  local source=$1 object=$2 coverage=$3; shift 3
  clang++ "${flags[@]}" $coverage "${@/#/-I}" -c "$source" -o "$object" & pids+=($!)
  if [ ${#pids[@]} = 2 ]; then  # two compilers at a time
    wait "${pids[0]}"; wait "${pids[1]}"; pids=()
  fi
}
for source in "$src"/*/*.cpp; do
  # system_calls.cpp is the fault-injection build's seam, built only with
  # NATJOIN_FAULTS.
  case $(basename "$source") in main.cpp|options.cpp|system_calls.cpp) continue;; esac
  objects+=("$out/obj/natjoin.$(basename "$source" .cpp).o")
  compile "$source" "${objects[-1]}" -fsanitize=fuzzer-no-link "${wings[@]}"
done
for source in "$root"/tests/reference/*.cpp; do
  case $(basename "$source") in check_fixture.cpp|run_reference.cpp) continue;; esac
  objects+=("$out/obj/reference.$(basename "$source" .cpp).o")
  compile "$source" "${objects[-1]}" "" "$root/tests/reference"
done
for source in "$root"/fuzz/support/*.cpp; do
  objects+=("$out/obj/support.$(basename "$source" .cpp).o")
  compile "$source" "${objects[-1]}" "" "$root/fuzz/support" "${wings[@]}"
done
targets=()
for source in "$root"/fuzz/*.cpp; do
  targets+=("$(basename "$source" .cpp)")
  compile "$source" "$out/obj/target.${targets[-1]}.o" -fsanitize=fuzzer-no-link \
    "${wings[@]}" "$root/tests/reference" "$root/fuzz/support"
done
for pid in "${pids[@]}"; do wait "$pid"; done
for target in "${targets[@]}"; do
  clang++ "${flags[@]}" -fsanitize=fuzzer "$out/obj/target.$target.o" "${objects[@]}" \
    -o "$out/$target"
done

rm -f "$out"/seeds/*
for seed in "$root"/tests/data/*.in "$root"/examples/*.txt "$root"/fuzz/seeds/*; do
  [ -f "$seed" ] && cp "$seed" "$out/seeds/"
done
echo "built ${targets[*]} in $out from $src with $(ls "$out/seeds" | wc -l) seeds"
