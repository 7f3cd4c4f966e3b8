#!/usr/bin/env bash
# Runs every end-to-end fixture (tests/data/NAME.in, checked by
# tests/run_fixture.sh) with natjoin under valgrind's memcheck: any invalid
# read or write, use of an uninitialised value or definite leak fails it.
#   tests/valgrind_fixtures.sh [NATJOIN]
# Without NATJOIN it builds build-valgrind/natjoin from src/ first: a debug
# build linked dynamically, since memcheck cannot watch the heap of a
# statically linked program.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
if [ $# -ge 1 ]; then
  natjoin=$(cd "$(dirname "$1")" && pwd)/$(basename "$1")
else
  mkdir -p "$root/build-valgrind"
  natjoin=$root/build-valgrind/natjoin
  sources=() includes=()
  for source in "$root"/src/*/*.cpp; do sources+=("$source"); done
  for wing in "$root"/src/*/; do includes+=(-I "$wing"); done
  # The version that --version prints is the CMake project's.
  version=$(sed -n 's/^project(natjoin VERSION \([0-9.]*\).*/\1/p' "$root/CMakeLists.txt")
  g++ -std=c++20 -g -O1 "${includes[@]}" -DNATJOIN_VERSION="\"$version\"" \
    "${sources[@]}" -o "$natjoin"
fi
if ! ldd "$natjoin" >/dev/null 2>&1; then
  echo "$natjoin is linked statically: memcheck would not see its heap" >&2
  exit 2
fi

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# run_fixture.sh runs this wrapper as if it were natjoin; valgrind's own
# report goes to a log so that the fixture's standard error stays exact.
cat > "$work/natjoin" <<WRAPPER
#!/usr/bin/env bash
exec valgrind -q --error-exitcode=1 --leak-check=full \\
  --errors-for-leak-kinds=definite --log-file="$work/valgrind.log" \\
  "$natjoin" "\$@"
WRAPPER
chmod +x "$work/natjoin"

passed=0 failed=0
for input in "$root"/tests/data/*.in; do
  name=$(basename "$input" .in)
  rm -f "$work/valgrind.log"
  if bash "$root/tests/run_fixture.sh" "$work/natjoin" "$root/tests/data" "$name" \
       > "$work/out" 2>&1 && ! [ -s "$work/valgrind.log" ]; then
    passed=$((passed + 1))
  else
    failed=$((failed + 1))
    echo "FAIL $name"
    cat "$work/out"
    [ -f "$work/valgrind.log" ] && cat "$work/valgrind.log"
  fi
done
echo "$passed passed, $failed failed"
[ "$failed" = 0 ]
