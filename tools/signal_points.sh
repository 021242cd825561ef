#!/usr/bin/env bash
# Every signal that ends the process, SIGKILL among them, sent at POINTS
# random points (20 by default) of a 4000 x 3000 conversion, for each of
# the three writers: nothing may be left behind, and the output must be the
# old file or the complete new one (the new one exactly when the run ended
# 0). At a terminal (tmux) each of them must give the terminal back. ctest
# tries a dozen points a writer and the commoner signals at the terminal;
# this is the long run.
#
#   tools/signal_points.sh [POINTS] [BUILD_DIR]
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
points="${1:-20}"
build="${2:-$root/build}"
cmake --build "$build" -j"${JOBS:-$(nproc)}" --target pavo test_e2e >/dev/null
PAVO_SIGNAL_POINTS="$points" "$build/tests/test_e2e" --gtest_filter='WholeFiles.ASignalAnywhere*:TerminalInTmux.SignalsThatEndTheRunGiveTheTerminalBack'
