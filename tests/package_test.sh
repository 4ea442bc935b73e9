#!/usr/bin/env bash
# The Debian package as a user gets it: built with tools/package, unpacked
# into a temporary root, run from there; lintian finds no error in it.
# Usage: tests/package_test.sh ZENTROV_HEADLESS
set -euo pipefail
top=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
headless=$1
fail() { echo "FAIL: $*" >&2; exit 1; }

deb=$("$top/tools/package")
[ -f "$deb" ] || fail "no package built"
case $(basename "$deb") in zentrov_1.0.0-1_*.deb) ;; *) fail "package named $(basename "$deb")" ;; esac
root=$(mktemp -d)
work=$(mktemp -d)
trap 'rm -rf "$root" "$work"' EXIT
dpkg-deb -x "$deb" "$root"

# The files, where a Debian system has them.
for f in usr/bin/zentrov usr/share/zentrov/zentrov.hlp usr/share/man/man1/zentrov.1.gz \
         usr/share/bash-completion/completions/zentrov usr/share/doc/zentrov/copyright \
         usr/share/doc/zentrov/changelog.Debian.gz usr/share/applications/zentrov.desktop; do
  [ -f "$root/$f" ] || fail "$f is not in the package"
done
file "$root/usr/bin/zentrov" | grep -q ', stripped' || fail "the binary is not stripped"
# Printing, rendering and audio tags are modules beside it: the binary
# itself needs none of their libraries.
for m in zentrov-commands.so zentrov-render.so zentrov-cups.so zentrov-tags.so zentrov-text.so zentrov-preview.so; do
  ls "$root"/usr/lib/*/zentrov/$m >/dev/null 2>&1 || ls "$root"/usr/lib/zentrov/$m >/dev/null 2>&1 ||
    fail "$m is not in the package"
done
needed=$(readelf -d "$root/usr/bin/zentrov" | grep NEEDED)
# The C++ runtime is the one shared library the binary and its modules all
# use; the printing, tag and maths libraries are the modules' alone.
for lib in libcairo libcups libfontconfig libtag libm.so libcue libchafa libglib; do
  ! grep -q "$lib" <<<"$needed" || fail "the binary needs $lib: $needed"
done
grep -qx 'Terminal=true' "$root/usr/share/applications/zentrov.desktop" || fail "desktop entry"
dpkg-deb -f "$deb" Depends | grep -q 'libcups2' || fail "dependencies not computed: $(dpkg-deb -f "$deb" Depends)"
zcat "$root/usr/share/man/man1/zentrov.1.gz" | grep -q '^.SH COMMANDS' || fail "manual page"

# The program from the unpacked root.
[ "$("$root/usr/bin/zentrov" --version)" = "zentrov 1.00" ] || fail "--version"
printf '1. Blue Train 0000\n2. Moment'\''s Notice 0112\n' > "$work/a.txt"
(cd "$work" && "$root/usr/bin/zentrov" import --side-a a.txt -o TAPE.LBL) || fail "import"
text=$(cd "$work" && "$root/usr/bin/zentrov" export TAPE.LBL)
grep -q '^|  1. Blue Train             0000 ' <<<"$text" || fail "export text: $text"
(cd "$work" && "$root/usr/bin/zentrov" export TAPE.LBL -o tape.pdf) || fail "export pdf"
[ "$(head -c 5 "$work/tape.pdf")" = "%PDF-" ] || fail "no PDF"

# F1 shows help, the help file found as the installed program finds it:
# ../share/zentrov from the binary.
cp "$headless" "$root/usr/bin/zentrov-headless"
mkdir "$work/empty"
screen=$("$root/usr/bin/zentrov-headless" --dir "$work/empty" --installed Enter F1)
grep -q 'The Options item holds the settings of the program.' <<<"$screen" || fail "F1: $screen"

# lintian: errors fail; warnings are listed in the README.
# lintian leaves files of its own in TMPDIR: the test's folder takes them.
mkdir "$work/tmp"
report=$(TMPDIR="$work/tmp" lintian "$deb" 2>&1 || true)
echo "$report"
if grep -q '^E: ' <<<"$report"; then fail "lintian errors"; fi
echo "package ok: $deb"
