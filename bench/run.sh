#!/bin/sh
# Runs every benchmark of a bench build; each prints its figures and anchors. The server benchmark gets a
# throw-away PostgreSQL server of its own (tests/support/pgserver.sh), stopped again at the end.
set -eu
build="${1:-build-bench}"
here=$(cd "$(dirname "$0")" && pwd)
cd "$build"
server="$(pwd)/pgbench"
if sh "$here/../tests/support/pgserver.sh" start "$server" 5433; then
  trap 'sh "$here/../tests/support/pgserver.sh" stop "$server"' EXIT
  VELLORA_BENCH_POSTGRES="host=$server port=5433 user=postgres dbname=postgres"
  export VELLORA_BENCH_POSTGRES
fi
for b in bench/bench_*; do
  [ -f "$b" ] && [ -x "$b" ] || continue
  echo "== $(basename "$b")"
  "./$b"
done
