#!/usr/bin/env bash
# make package's Debian package: built with CPack into a scratch folder, it
# must hold the programs, the manual pages, the copyright file, a changelog
# and the examples under /usr, depend on the wide-character curses library,
# recommend zip, and pass lintian without an error. Skips (77) where the Debian
# tools are missing.
#
#   tests/install/package_test.sh BUILD_DIR
set -eu
build=$(cd "$1" && pwd)
for tool in cpack dpkg-deb dpkg-shlibdeps; do
  command -v "$tool" >/dev/null 2>&1 || { echo "SKIP: $tool is not installed"; exit 77; }
done
out=$(mktemp -d "${TMPDIR:-/tmp}/tallix-package.XXXXXX")
trap 'rm -rf "$out"' EXIT
fail() {
  echo "FAIL: $*" >&2
  exit 1
}

(cd "$build" && cpack -G DEB -B "$out" >"$out/cpack.log" 2>&1) || { cat "$out/cpack.log" >&2; fail "cpack"; }
deb=$(ls "$out"/tallix_*.deb)

contents=$(dpkg-deb -c "$deb" | sed 's/ -> .*//' | awk '{ print $NF }')
for path in ./usr/bin/tallix ./usr/bin/tallix186 ./usr/bin/prepix ./usr/bin/tallixcfg \
  ./usr/bin/pcbview ./usr/share/man/man1/tallix.1.gz ./usr/share/man/man1/prepix.1.gz \
  ./usr/share/man/man1/tallixcfg.1.gz ./usr/share/man/man1/pcbview.1.gz \
  ./usr/share/man/man1/tallix186.1.gz ./usr/share/doc/tallix/copyright \
  ./usr/share/doc/tallix/changelog.gz \
  ./usr/share/tallix/examples/PKZIP './usr/share/tallix/examples/tallix@.service' \
  './usr/share/tallix/examples/tallix@.timer' './usr/share/tallix/examples/tallix-watch@.service'; do
  echo "$contents" | grep -qxF "$path" || fail "$path is not in the package: $contents"
done
# Nothing outside /usr, and nothing of the build or the tests.
echo "$contents" | grep -v '^\./usr/' | grep -vx '\./' && fail "files outside /usr: $contents"
echo "$contents" | grep -Eq 'test|\.a$|installed-files' && fail "build or test files in the package: $contents"
dpkg-deb -c "$deb" | grep -q '^-rwxr-xr-x .* \./usr/share/tallix/examples/PKZIP$' ||
  fail "the PKZIP wrapper is not executable"

info=$(dpkg-deb -f "$deb" Package Version Architecture Depends Recommends)
echo "$info" | grep -qx 'Package: tallix' || fail "package name: $info"
echo "$info" | grep -q '^Depends:.*libncursesw6' || fail "no libncursesw6 dependency: $info"
echo "$info" | grep -q '^Depends:.*libuuid1' || fail "no libuuid1 dependency: $info"
echo "$info" | grep -q '^Depends:.*libc6' || fail "no libc6 dependency: $info"
echo "$info" | grep -qx 'Recommends: zip' || fail "zip, which the default setup runs, is not recommended: $info"
dpkg-deb -I "$deb" >/dev/null || fail "dpkg-deb -I"
# Debian's own checker finds no error (where it is installed).
if command -v lintian >/dev/null 2>&1; then
  errors=$(lintian --allow-root "$deb" 2>&1 | grep '^E:' || true)
  [ -z "$errors" ] || fail "lintian: $errors"
fi
# Stripped, as a package's programs are.
dpkg-deb -x "$deb" "$out/root"
if command -v file >/dev/null 2>&1; then
  file "$out/root/usr/bin/tallix" | grep -q 'not stripped' && fail "tallix is not stripped"
fi
echo "The package holds what it should: $(basename "$deb")"
