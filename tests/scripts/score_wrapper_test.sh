#!/usr/bin/env bash
# scripts/score's stamps: a call with nothing changed since the last build
# runs the program without the package check or the build; a changed or
# added source, a configured-again tree, a changed package list, a missing
# program or a failed build lead to a check and a build. Runs a copy of the
# script in a scratch tree whose scripts/setup and cmake only write what
# was asked of them to a log; the program they "build" echoes its
# arguments.
#
#   score_wrapper_test.sh REPOSITORY
set -euo pipefail
repo="$1"
scratch="$(mktemp -d "${TEST_TMPDIR:-${TMPDIR:-/tmp}}/score-wrapper.XXXXXX")"
trap 'rm -rf "$scratch"' EXIT
tree="$scratch/tree" bin="$scratch/bin" calls="$scratch/calls"
export DPKG_ADMINDIR="$scratch/dpkg"
mkdir -p "$tree/scripts" "$bin" "$DPKG_ADMINDIR"
cp "$repo/scripts/score" "$tree/scripts/score"
touch "$DPKG_ADMINDIR/status" "$tree/CMakeLists.txt" "$tree/scripts/xerces" \
  "$tree/scripts/xerces-source"
# The source folders the wrapper watches, as it lists them.
eval "$(sed -n '/^inputs=(/,/)/p' "$repo/scripts/score")"
for folder in "${inputs[@]}"; do
  [ -d "$repo/$folder" ] || continue
  mkdir -p "$tree/$folder"
  touch "$tree/$folder/part.cc"
done
cat >"$tree/scripts/setup" <<'SETUP'
echo "setup $*" >>"$CALLS"
SETUP
cat >"$bin/cmake" <<'CMAKE'
#!/usr/bin/env bash
set -e
if [ "$1" = --build ]; then
  echo "build" >>"$CALLS"
  [ ! -e "$FAIL_BUILD" ] || { echo "a compiler error"; exit 1; }
  printf '#!/bin/sh\necho "scored $*"\n' >"$2/ruleset-score"
  chmod +x "$2/ruleset-score"
  touch "$2/librulesetmodel.so"
else
  echo "configure" >>"$CALLS"
  touch "${4:?}/CMakeCache.txt"
fi
CMAKE
chmod +x "$bin/cmake"
export PATH="$bin:$PATH" CALLS="$calls" FAIL_BUILD="$scratch/fail"

failures=0
# Runs the wrapper with MODEL IN as arguments; checks its standard output
# (exactly the program's) and the steps it took against `want` (the log's
# lines joined by spaces, "" for none).
check() {
  local what="$1" want="$2" out got
  : >"$calls"
  out="$(bash "$tree/scripts/score" MODEL IN 2>"$scratch/stderr")"
  got="$(paste -s -d ' ' "$calls")"
  if [ "$out" != "scored MODEL IN" ] || [ "$got" != "$want" ]; then
    echo "FAIL $what: output '$out', steps '$got', wanted '$want'"
    failures=$((failures + 1))
  fi
}

check "a new tree" "setup score configure build"
check "nothing changed" ""
check "nothing changed, again" ""
echo "// edited" >>"$tree/host/part.cc"
check "a changed source" "setup score build"
check "built again after the change" ""
touch "$tree/cli/new.cc"
check "an added source" "setup score build"
rm "$tree/model/part.cc"
check "a removed source" "setup score build"
echo "# edited" >>"$tree/CMakeLists.txt"
check "a changed CMakeLists.txt" "setup score build"
echo "# edited" >>"$tree/scripts/xerces"
check "a changed Xerces-C build script" "setup score build"
touch "$tree/build/CMakeCache.txt"
check "the tree configured again" "setup score build"
touch "$DPKG_ADMINDIR/status"
check "a package installed or removed" "setup score build"
rm "$tree/build/ruleset-score"
check "the program removed" "setup score build"
# Files beside the sources that the program is not built from.
mkdir -p "$tree/docs" "$tree/tests"
touch "$tree/docs/notes.md" "$tree/tests/part_test.cc" "$tree/scores.csv"
check "other files changed" ""

# A failed build: its log on standard error, no output, and the next call
# builds again.
touch "$tree/csv/part.cc" "$FAIL_BUILD"
: >"$calls"
if out="$(bash "$tree/scripts/score" MODEL IN 2>"$scratch/stderr")"; then
  echo "FAIL a failed build: the wrapper succeeded"
  failures=$((failures + 1))
fi
if [ -n "$out" ] || ! grep -q "a compiler error" "$scratch/stderr" ||
   ! grep -q "score: the build failed" "$scratch/stderr"; then
  echo "FAIL a failed build: output '$out', standard error:"
  cat "$scratch/stderr"
  failures=$((failures + 1))
fi
rm "$FAIL_BUILD"
check "after a failed build" "setup score build"
check "after a failed build, built" ""

[ "$failures" -eq 0 ] || exit 1
echo "score wrapper: every case passed"
