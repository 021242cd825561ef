#!/usr/bin/env bash
# Builds PAVO and runs it. Without arguments it converts the bundled sample
# picture (build/SAMPLE.TGA, our own artwork) in a batch run for the VGA+
# 640x480 256-colour mode and saves it as a GIF beside it. With arguments,
# they are PAVO's own command line, run in the current directory.
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
"$here/tools/setup.sh"
cmake -S "$here" -B "$here/build" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$here/build" -j"$(nproc)" --target pavo >/dev/null
if [ "$#" -eq 0 ]; then
  cd "$here/build"
  rm -f SAMPLE.gif
  ./pavo SAMPLE.TGA M9 F3
  echo
  if [ -s SAMPLE.gif ]; then
    echo "PAVO converted $here/build/SAMPLE.TGA into $here/build/SAMPLE.gif"
  else
    echo "PAVO wrote no $here/build/SAMPLE.gif" >&2
    exit 1
  fi
  exit 0
fi
exec "$here/build/pavo" "$@"
