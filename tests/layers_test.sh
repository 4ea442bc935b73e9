#!/bin/bash
# tools/check-layers fails on what it is there to find: an include that
# runs up the order, a library outside its room, and a header of the
# program's that nothing in the file uses. Each is planted in a copy of
# the tree; the tree itself passes.
set -u
src=$(cd "$(dirname "$0")/.." && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*"; exit 1; }

"$src/tools/check-layers" || fail "the tree itself does not pass"
plant() {  # FILE LINE WORDS [LAYERS]: the words the check must say; LAYERS, a
           # sed script for the copy's tools/layers
  rm -rf "$work/tree"
  mkdir "$work/tree"
  (cd "$src" && for d in tools $(sed 's/#.*//' tools/layers | awk 'NF {print $1}') tests fuzz; do
     cp -r "$d" "$work/tree/"; done)
  sed -i "0,/^#include \"/s||$2\n&|" "$work/tree/$1"
  [ -n "${4:-}" ] && sed -i "$4" "$work/tree/tools/layers"
  out=$("$work/tree/tools/check-layers" "$work/tree") && fail "$1 with $2 passed"
  grep -qF "$3" <<<"$out" || fail "$1 with $2: $out"
}
plant label/label.cpp '#include "editor/editor.h"' 'editor/ is above label/'
plant label/text.cpp '#include <nlohmann/json.hpp>' 'nlohmann is for exchange/ alone'
plant exchange/playlist.cpp '#include "files/dos_name.h"' \
  'exchange/playlist.cpp: #include "files/dos_name.h": nothing it declares is used here'
# A pure folder may not draw, whatever the order says: screen/ is planted
# in a copy whose order puts it below the pure folders, so that only the
# mark can catch it.
plant files/label_file.cpp '#include "screen/message.h"' 'files/ is pure and screen/ is not' \
  '/^screen /d; /^printers /a screen'
plant printout/print_layout.cpp '#include "screen/message.h"' 'screen/ is above printout/'

echo "ok"
