#!/bin/sh
# Runs every benchmark of a bench build; each prints its figures and anchors.
set -eu
build="${1:-build-bench}"
cd "$build"
for b in bench/bench_*; do
  [ -f "$b" ] && [ -x "$b" ] || continue
  echo "== $(basename "$b")"
  "./$b"
done
