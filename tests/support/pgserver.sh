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

# The folder the server keeps its files and its socket in: DIR itself or, when the postgres user cannot
# enter DIR (a build folder under /root), a private folder under /tmp that DIR links to. Clients name DIR
# either way.
home_of() {
  if [ -L "$dir" ]; then readlink "$dir"; else printf '%s' "$dir"; fi
}

stop_server() {
  [ -e "$dir" ] || [ -L "$dir" ] || return 0
  home=$(home_of)
  # A link whose private folder is gone (a cleared /tmp) has nothing left to stop.
  if [ -L "$dir" ] && [ ! -e "$home" ]; then
    rm -f "$dir" || fail "could not remove $dir"
    return 0
  fi
  # The mark of a folder this script made, so that stop never removes anything else.
  [ -f "$home/.vellora-pgserver" ] || fail "$dir is not a test server's folder; leaving it alone"
  if [ -f "$home/data/postmaster.pid" ]; then
    as_server "$bindir/pg_ctl" -D "$home/data" -m immediate -w -t 30 stop >/dev/null 2>&1
    # pg_ctl fails when the server had died already; it only matters if one still runs.
    if as_server "$bindir/pg_ctl" -D "$home/data" status >/dev/null 2>&1; then
      fail "the PostgreSQL server in $home/data did not stop: $(last_lines "$home/server.log")"
    fi
  fi
  rm -rf "$home" || fail "could not remove $home"
  if [ -L "$dir" ]; then
    rm -f "$dir" || fail "could not remove $dir"
  fi
}

start_server() {
  [ -x "$bindir/initdb" ] ||
    fail "no PostgreSQL server programs (initdb) in $bindir: install the postgresql package (make deps)"
  # A server left behind by an interrupted run goes first.
  stop_server
  # A socket's path must fit the system's limit of 107 bytes.
  socket=$dir/.s.PGSQL.$port
  [ ${#socket} -le 107 ] ||
    fail "the server's socket path $socket is longer than 107 bytes: use a shorter build folder"

  parent=$(dirname "$dir")
  mkdir -p "$parent" || fail "could not create $parent"
  if as_server test -x "$parent"; then
    home=$dir
    mkdir "$home" || fail "could not create $home"
  else
    home=$(mktemp -d "${TMPDIR:-/tmp}/vellora-pgserver.XXXXXX") || fail "could not create a folder for the server"
    ln -s "$home" "$dir" || fail "could not link $dir to $home"
  fi
  : >"$home/.vellora-pgserver" || fail "could not write to $home"
  if [ "$(id -u)" -eq 0 ]; then
    chown postgres: "$home" && chmod 755 "$home" || fail "could not give $home to the postgres user"
  fi
  as_server test -w "$home" || fail "the server's user cannot write to $home"
  cd "$home" || fail "could not enter $home"

  as_server "$bindir/initdb" -D "$home/data" -U postgres -E UTF8 --locale=C.UTF-8 \
    --auth-local=trust --auth-host=reject --no-sync >"$home/initdb.log" 2>&1 ||
    fail "initdb could not make a cluster in $home/data: $(last_lines "$home/initdb.log")"
  # Members of vellora_password_clerks must give a password (the tests of the password prompt); everyone
  # else is trusted.
  printf 'local all +vellora_password_clerks scram-sha-256\nlocal all all trust\n' >"$home/data/pg_hba.conf" ||
    fail "could not write $home/data/pg_hba.conf"
  # Single quotes inside a setting's value are doubled.
  quoted_home=$(printf '%s' "$home" | sed "s/'/''/g")
  cat >>"$home/data/postgresql.conf" <<EOF || fail "could not write $home/data/postgresql.conf"

# A test run's server: a socket in its own folder, no network, and nothing kept through a crash.
listen_addresses = ''
port = $port
unix_socket_directories = '$quoted_home'
unix_socket_permissions = 0700
fsync = off
synchronous_commit = off
full_page_writes = off
wal_level = minimal
max_wal_senders = 0
EOF

  # pg_ctl waits until the server has started or has given up; a server that never answers is stopped
  # again, so that a failed start leaves nothing running.
  if ! as_server "$bindir/pg_ctl" -D "$home/data" -l "$home/server.log" -w -t 60 start >/dev/null 2>&1 ||
    ! "$bindir/pg_isready" -q -h "$dir" -p "$port" -U postgres -d postgres -t 10; then
    as_server "$bindir/pg_ctl" -D "$home/data" -m immediate -w stop >/dev/null 2>&1
    fail "the PostgreSQL server in $home/data did not start: $(last_lines "$home/server.log")"
  fi
}

case $action in
  start) start_server ;;
  stop) stop_server ;;
  *) fail "usage: pgserver.sh start DIR [PORT] | stop DIR" ;;
esac
