#!/bin/sh
# A throw-away PostgreSQL server for one test run.
#
#   pgserver.sh start DIR [PORT]   makes a new cluster in DIR/data and starts it; waits until it answers
#   pgserver.sh stop DIR           stops the server and removes DIR; harmless when nothing runs
#
# The server listens on a Unix socket in DIR only (host=DIR, port PORT, default 5432: with the socket in a
# folder of its own the port only names the socket file). Anyone who reaches the socket is trusted, so the
# socket is open to the server's own user only (and root). Nothing it writes is worth keeping: it never
# waits for the disk.
#
# PostgreSQL refuses to run as root. Under root (CI) the cluster and the server belong to the postgres
# system user the package creates; otherwise to the calling user.
set -u

fail() {
  printf 'pgserver: %s\n' "$*" >&2
  exit 1
}

# The last lines of a log, on one line, so that a failure stays one line in the test output.
last_lines() {
  [ -f "$1" ] || return 0
  tail -n 5 "$1" | tr '\n' ' ' | sed 's/ *$//'
}

[ $# -ge 2 ] || fail "usage: pgserver.sh start DIR [PORT] | stop DIR"
action=$1
dir=$2
port=${3:-5432}
case $dir in
  /*) ;;
  *) dir=$(pwd)/$dir ;;
esac
dir=${dir%/}
[ -n "$dir" ] || fail "refusing to use / as the server's folder"
# Marks a folder as this script's, so that stop never removes anything else.
marker=$dir/.vellora-pgserver

if [ "$(id -u)" -eq 0 ]; then
  id postgres >/dev/null 2>&1 ||
    fail "running as root, the server needs the postgres system user, which the postgresql package creates (make deps)"
  as_server() { runuser -u postgres -- "$@"; }
else
  as_server() { "$@"; }
fi

bindir=/usr/lib/postgresql/15/bin
if [ ! -x "$bindir/initdb" ] && command -v pg_config >/dev/null 2>&1; then
  bindir=$(pg_config --bindir)
fi

stop_server() {
  [ -e "$dir" ] || return 0
  [ -f "$marker" ] || fail "$dir is not a test server's folder; leaving it alone"
  if [ -f "$dir/data/postmaster.pid" ]; then
    as_server "$bindir/pg_ctl" -D "$dir/data" -m immediate -w -t 30 stop >/dev/null 2>&1
    # pg_ctl fails when the server had died already; it only matters if one still runs.
    if as_server "$bindir/pg_ctl" -D "$dir/data" status >/dev/null 2>&1; then
      fail "the PostgreSQL server in $dir/data did not stop: $(last_lines "$dir/server.log")"
    fi
  fi
  rm -rf "$dir" || fail "could not remove $dir"
}

start_server() {
  [ -x "$bindir/initdb" ] ||
    fail "no PostgreSQL server programs (initdb) in $bindir: install the postgresql package (make deps)"
  # A server left behind by an interrupted run goes first.
  stop_server
  # The socket's path must fit the system's limit of 107 bytes.
  socket=$dir/.s.PGSQL.$port
  [ ${#socket} -le 107 ] ||
    fail "the server's socket path $socket is longer than 107 bytes: use a shorter build folder"

  mkdir -p "$dir" && : >"$marker" || fail "could not create $dir"
  if [ "$(id -u)" -eq 0 ]; then
    chown postgres: "$dir" && chmod 755 "$dir" || fail "could not give $dir to the postgres user"
  fi
  as_server test -w "$dir" ||
    fail "the server's user cannot write to $dir: a folder above it is closed to it (use a build folder outside /root)"
  cd "$dir" || fail "could not enter $dir"

  as_server "$bindir/initdb" -D "$dir/data" -U postgres -E UTF8 --locale=C.UTF-8 \
    --auth-local=trust --auth-host=reject --no-sync >"$dir/initdb.log" 2>&1 ||
    fail "initdb could not make a cluster in $dir/data: $(last_lines "$dir/initdb.log")"
  printf 'local all all trust\n' >"$dir/data/pg_hba.conf" || fail "could not write $dir/data/pg_hba.conf"
  # Single quotes inside a setting's value are doubled.
  quoted_dir=$(printf '%s' "$dir" | sed "s/'/''/g")
  cat >>"$dir/data/postgresql.conf" <<EOF || fail "could not write $dir/data/postgresql.conf"

# A test run's server: a socket in its own folder, no network, and nothing kept through a crash.
listen_addresses = ''
port = $port
unix_socket_directories = '$quoted_dir'
unix_socket_permissions = 0700
fsync = off
synchronous_commit = off
full_page_writes = off
wal_level = minimal
max_wal_senders = 0
EOF

  as_server "$bindir/pg_ctl" -D "$dir/data" -l "$dir/server.log" -W start >/dev/null 2>&1 ||
    fail "pg_ctl could not start the PostgreSQL server in $dir/data: $(last_lines "$dir/server.log")"
  tries=0
  until "$bindir/pg_isready" -q -h "$dir" -p "$port" -U postgres -d postgres -t 1; do
    tries=$((tries + 1))
    if [ $tries -ge 300 ] || ! as_server "$bindir/pg_ctl" -D "$dir/data" status >/dev/null 2>&1; then
      fail "the PostgreSQL server in $dir/data did not start: $(last_lines "$dir/server.log")"
    fi
    sleep 0.1
  done
}

case $action in
  start) start_server ;;
  stop) stop_server ;;
  *) fail "usage: pgserver.sh start DIR [PORT] | stop DIR" ;;
esac
