#!/usr/bin/env bash
# make demo and make on a machine without GoogleTest: the build configures
# without it, offers no test targets, and make demo asks for the three
# programs it runs and nothing else. Configures a scratch build; compiles
# nothing.
#
#   tests/install/programs_only_build_test.sh SOURCE_DIR
set -eu
src=$(cd "$1" && pwd)
unset MAKEFLAGS MFLAGS MAKELEVEL MAKEOVERRIDES
scratch=$(mktemp -d "${TMPDIR:-/tmp}/tallix-nogtest.XXXXXX")
trap 'rm -rf "$scratch"' EXIT
fail() {
  echo "FAIL: $*" >&2
  exit 1
}

cmake -S "$src" -B "$scratch" -DCMAKE_DISABLE_FIND_PACKAGE_GTest=ON >"$scratch/configure.log" 2>&1 ||
  { cat "$scratch/configure.log" >&2; fail "the build does not configure without GoogleTest"; }
grep -q '^TALLIX_TESTS_ENABLED:INTERNAL=OFF' "$scratch/CMakeCache.txt" || fail "tests enabled without GoogleTest"
targets=$(cmake --build "$scratch" --target help)
echo "$targets" | grep -q 'programs' || fail "no programs target: $targets"
echo "$targets" | grep -Eq '_tests$|gtest' && fail "test targets without GoogleTest: $targets"

# What make demo would build: the three programs, never the whole tree.
plan=$(cd "$src" && make -n demo BUILD="$scratch")
echo "$plan" | grep -q -- '--programs' || fail "make demo checks the test suite's packages: $plan"
echo "$plan" | grep -qx "cmake --build $scratch --target tallix tallixcfg pcbview -j [0-9]*" ||
  fail "make demo builds more than it runs: $plan"
echo "Without GoogleTest the programs build and make demo builds only them."
