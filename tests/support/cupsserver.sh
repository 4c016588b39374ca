#!/bin/sh
# A throw-away CUPS scheduler for one test run.
#
#   cupsserver.sh start DIR PPD   starts a scheduler on the Unix socket DIR/cups.sock with two queues, and
#                                 waits until it answers
#   cupsserver.sh stop DIR        stops the scheduler and removes DIR; harmless when nothing runs
#
# The queues use the driver file PPD and write each job to a file (FileDevice), so a test reads what a
# printer would have printed:
#   vellora-micr     DIR/out/vellora-micr.pdf, with an office's everyday defaults that move a check:
#                    landscape, two-sided, two copies, scaled to fit the 0.25 in margins
#   vellora-broken   a file in a folder that does not exist: every job fails
#   vellora-closed   a queue that accepts no jobs
# Clients reach it with CUPS_SERVER=DIR/cups.sock. It listens on no network port.
set -u

fail() {
  printf 'cupsserver: %s\n' "$*" >&2
  exit 1
}

last_lines() {
  [ -f "$1" ] || return 0
  tail -n 5 "$1" | tr '\n' ' ' | sed 's/ *$//'
}

[ $# -ge 2 ] || fail "usage: cupsserver.sh start DIR PPD | stop DIR"
action=$1
dir=$2
case $dir in
  /*) ;;
  *) dir=$(pwd)/$dir ;;
esac
dir=${dir%/}
[ -n "$dir" ] || fail "refusing to use / as the scheduler's folder"

# The scheduler's files live in a private folder under /tmp that DIR links to: under root its filters
# run as the lp user, who must reach them whatever the build folder's permissions.
home_of() {
  if [ -L "$dir" ]; then readlink "$dir"; else printf '%s' "$dir"; fi
}

stop_server() {
  [ -e "$dir" ] || [ -L "$dir" ] || return 0
  home=$(home_of)
  if [ -L "$dir" ] && [ ! -e "$home" ]; then
    rm -f "$dir" || fail "could not remove $dir"
    return 0
  fi
  # The mark of a folder this script made, so that stop never removes anything else.
  [ -f "$home/.vellora-cupsserver" ] || fail "$dir is not a test scheduler's folder; leaving it alone"
  if [ -f "$home/cupsd.pid" ]; then
    pid=$(cat "$home/cupsd.pid")
    if [ -n "$pid" ] && kill -0 "$pid" 2>/dev/null; then
      kill "$pid" 2>/dev/null
      waited=0
      while kill -0 "$pid" 2>/dev/null && [ $waited -lt 50 ]; do
        sleep 0.1
        waited=$((waited + 1))
      done
      kill -0 "$pid" 2>/dev/null && kill -9 "$pid" 2>/dev/null
    fi
  fi
  rm -rf "$home" || fail "could not remove $home"
  if [ -L "$dir" ]; then
    rm -f "$dir" || fail "could not remove $dir"
  fi
}

start_server() {
  ppd=$1
  command -v cupsd >/dev/null 2>&1 || [ -x /usr/sbin/cupsd ] ||
    fail "no CUPS scheduler (cupsd): install the cups, cups-client and cups-filters packages (make deps)"
  [ -x /usr/lib/cups/filter/pdftopdf ] || fail "no pdftopdf filter: install the cups-filters package (make deps)"
  [ -f "$ppd" ] || fail "no driver file $ppd"
  PATH=$PATH:/usr/sbin
  stop_server
  parent=$(dirname "$dir")
  mkdir -p "$parent" || fail "could not create $parent"
  home=$(mktemp -d "${TMPDIR:-/tmp}/vellora-cups.XXXXXX") || fail "could not create a folder for the scheduler"
  ln -s "$home" "$dir" || fail "could not link $dir to $home"
  : >"$home/.vellora-cupsserver" || fail "could not write to $home"
  chmod 755 "$home"
  mkdir -p "$home/spool" "$home/cache" "$home/state" "$home/log" "$home/out" "$home/ppd" "$home/tmp" ||
    fail "could not create the scheduler's folders in $home"
  chmod 1777 "$home/tmp"
  socket=$home/cups.sock
  [ ${#socket} -le 107 ] || fail "the scheduler's socket path $socket is longer than 107 bytes"

  # Not under root the scheduler runs as the calling user, whose group may change its queues.
  group=
  if [ "$(id -u)" -ne 0 ]; then
    group="SystemGroup $(id -gn)"
  fi
  cat >"$home/cups-files.conf" <<EOF || fail "could not write $home/cups-files.conf"
ServerRoot $home
RequestRoot $home/spool
TempDir $home/tmp
CacheDir $home/cache
StateDir $home/state
DataDir /usr/share/cups
ServerBin /usr/lib/cups
DocumentRoot /usr/share/cups/doc-root
AccessLog $home/log/access_log
ErrorLog $home/log/error_log
PageLog $home/log/page_log
Printcap $home/printcap
FileDevice Yes
$group
EOF
  cat >"$home/cupsd.conf" <<EOF || fail "could not write $home/cupsd.conf"
Listen $socket
Browsing No
WebInterface No
LogLevel info
DefaultAuthType None
<Location />
Order allow,deny
Allow all
</Location>
EOF
  cupsd -t -c "$home/cupsd.conf" -s "$home/cups-files.conf" >"$home/log/check.log" 2>&1 ||
    fail "the scheduler's configuration is refused: $(last_lines "$home/log/check.log")"
  cupsd -f -c "$home/cupsd.conf" -s "$home/cups-files.conf" </dev/null >"$home/log/cupsd.out" 2>&1 &
  echo $! >"$home/cupsd.pid"
  waited=0
  until CUPS_SERVER=$socket lpstat -r 2>/dev/null | grep -q "is running"; do
    waited=$((waited + 1))
    if [ $waited -gt 100 ] || ! kill -0 "$(cat "$home/cupsd.pid")" 2>/dev/null; then
      stop_server
      fail "the CUPS scheduler in $home did not start"
    fi
    sleep 0.1
  done

  CUPS_SERVER=$socket lpadmin -p vellora-micr -E -v "file://$home/out/vellora-micr.pdf" -P "$ppd" \
    -o orientation-requested-default=4 -o sides-default=two-sided-long-edge -o copies-default=2 \
    -o print-scaling-default=fit -o printer-error-policy=abort-job >"$home/log/lpadmin.log" 2>&1 &&
    CUPS_SERVER=$socket lpadmin -p vellora-broken -E -v "file://$home/missing/vellora-broken.pdf" -P "$ppd" \
      -o printer-error-policy=abort-job >>"$home/log/lpadmin.log" 2>&1 &&
    CUPS_SERVER=$socket lpadmin -p vellora-closed -E -v "file://$home/out/vellora-closed.pdf" -P "$ppd" \
      >>"$home/log/lpadmin.log" 2>&1 &&
    CUPS_SERVER=$socket cupsreject -r "closed for the test" vellora-closed >>"$home/log/lpadmin.log" 2>&1 ||
    {
      msg=$(last_lines "$home/log/lpadmin.log")
      stop_server
      fail "the test queues could not be added: $msg"
    }
}

case $action in
  start)
    [ $# -ge 3 ] || fail "usage: cupsserver.sh start DIR PPD"
    start_server "$3"
    ;;
  stop) stop_server ;;
  *) fail "usage: cupsserver.sh start DIR PPD | stop DIR" ;;
esac
