#!/usr/bin/env bash
# Builds PAVO and runs it. Without arguments it converts the bundled sample
# picture in a batch run; with arguments they are PAVO's own command line.
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
"$here/tools/setup.sh"
cmake -S "$here" -B "$here/build" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$here/build" -j"$(nproc)" --target pavo >/dev/null
exec "$here/build/pavo" "$@"
