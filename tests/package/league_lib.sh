# The league's tests in namespaces (league_binkd.sh, league_hubs.sh) source
# this: the programs under test, a board's two namespaces and the commands
# run there, and binkd as its service runs it. The sourcing script has set
# work (its folder, with ns a private bind mount in it), say, fail and
# board_ns K (the name of board K's network namespace).

# Every process in the network namespaces named is one the test started
# there (binkd and its sessions, binkd's account's swaps, a vde switch or a
# wirefilter): each is sent SIGNAL, then waited for, 5 s at most; 1 when some
# are left.
signal_namespaces() {
  local signal=$1 ns pids left
  shift
  for ns in "$@"; do
    [ -e "/run/netns/$ns" ] || continue
    pids=$(ip netns pids "$ns")
    [ -z "$pids" ] || kill "-$signal" $pids 2>/dev/null
  done
  for _ in $(seq 50); do
    left=
    for ns in "$@"; do
      [ ! -e "/run/netns/$ns" ] || [ -z "$(ip netns pids "$ns")" ] || left=1
    done
    [ -n "$left" ] || return 0
    sleep 0.1
  done
  return 1
}

# Ends every process of nodes NODES (a list of K for board_ns) and of the
# bridge's namespace BRIDGE, then removes their namespaces, the nodes' mount
# namespaces and the work folder.
remove_league() {
  set +e
  local k namespaces=
  for k in $1; do namespaces="$namespaces $(board_ns "$k")"; done
  signal_namespaces TERM $namespaces "$2" || signal_namespaces KILL $namespaces "$2"
  wait 2>/dev/null
  for k in $1; do
    [ ! -e "$work/ns/mount$k" ] || umount "$work/ns/mount$k" 2>/dev/null
    ip netns del "$(board_ns "$k")" 2>/dev/null
  done
  ip netns del "$2" 2>/dev/null
  umount "$work/ns" 2>/dev/null
  rm -rf "$work"
}

# The programs under test from PROGRAMS (the Debian packages, or a folder
# holding cinderlattice and cinderlattice-maint) into work/bin, and the
# units that start them: the night's (night_unit) and the path unit's
# service (league_unit).
take_programs() {
  mkdir -p "$work/bin"
  case $1 in
  *.deb)
    for deb in "$@"; do dpkg-deb -x "$deb" "$work/package"; done
    cp "$work/package/usr/bin/cinderlattice" "$work/package/usr/bin/cinderlattice-maint" "$work/bin/"
    night_unit=$(find "$work/package" -name 'cinderlattice-maint@.service' -exec cat {} +)
    league_unit=$(find "$work/package" -name 'cinderlattice-league@.service' -exec cat {} +)
    ;;
  *)
    cp "$1/cinderlattice" "$1/cinderlattice-maint" "$work/bin/"
    night_unit=$(cat "$src/packaging/systemd/cinderlattice-maint@.service.in")
    league_unit=$(cat "$src/packaging/systemd/cinderlattice-league@.service.in")
    ;;
  esac
  chmod 755 "$work/bin"/*
}

# A section of a document of this tree, from its heading to the next.
section() { awk -v heading="## $2" '/^## / { inside = $0 == heading } inside' "$1"; }

# A board's commands run in its two namespaces, with a clean environment;
# as an account, with its groups, as cron and the service give them.
on() {
  local k=$1
  shift
  nsenter --net="/run/netns/$(board_ns "$k")" --mount="$work/ns/mount$k" -- \
    env -i PATH=/usr/local/bin:/usr/bin:/bin:/usr/sbin:/sbin LANG=C.UTF-8 "$@"
}
as() {
  local k=$1 account=$2
  shift 2
  on "$k" setpriv --reuid="$account" --regid="$account" --init-groups "$@"
}
# crontab as the guide uses it, its table a file in the board's /var. A
# new table replaces the old once read whole, as crontab's does, so that
# a pipe from crontab -l to crontab - reads the old one.
crontab_shim='crontab() {
  [ "$1" = -u ] || return 2
  case $3 in
  -l) cat "/var/spool/cron/crontabs/$2" 2>/dev/null || { echo "no crontab for $2" >&2; return 1; } ;;
  -) mkdir -p /var/spool/cron/crontabs && cat >"/var/spool/cron/crontabs/.$2.new" &&
    mv "/var/spool/cron/crontabs/.$2.new" "/var/spool/cron/crontabs/$2" ;;
  *) return 2 ;;
  esac
}'

# Board K's own files and its mount namespace, kept open at work/ns/mountK:
# a copy of /etc whose hosts has the lines HOSTS too, a /var of root's with
# what installing binkd made there, /run, /srv and /tmp, the programs as
# /usr/local/bin. The system log stays the machine's own: a socket there is
# covered.
own_files() {
  local k=$1 hosts=$2 b=$work/board$1 folder
  install -d -o root -g root -m 755 "$b/var" "$b/var/spool"
  mkdir -p "$b/var/tmp" "$b/var/log" "$b/run/lock" "$b/srv" "$b/tmp"
  chmod 1777 "$b/var/tmp" "$b/run/lock" "$b/tmp"
  cp -a /etc "$b/etc"
  echo "$hosts" >>"$b/etc/hosts"
  for folder in /var/spool/ftn /var/spool/ftn/inb /var/spool/ftn/outb /var/log/binkd; do
    install -d -o "$(stat -c %U "$folder")" -g "$(stat -c %G "$folder")" -m "$(stat -c %a "$folder")" "$b$folder"
  done
  ln -s ../run "$b/var/run"
  touch "$work/ns/mount$k"
  unshare --mount="$work/ns/mount$k" --propagation private sh -ec "
    mount --bind '$b/etc' /etc
    mount --bind '$b/var' /var
    mount --bind '$b/srv' /srv
    mount --bind '$b/run' /run
    [ ! -S /dev/log ] || mount --bind /dev/null /dev/log
    mount --bind '$work/bin' /usr/local/bin
    mount --bind '$b/tmp' /tmp  # last: it may hide the folders bound above"
}

# binkd as Debian's service runs it: its unit, command line and account.
binkd_unit=$(cat /lib/systemd/system/binkd.service)
binkd_command=$(sed -n 's/^ExecStart=//p' <<<"$binkd_unit")
binkd_account=$(sed -n 's/^User=//p' <<<"$binkd_unit")
start_binkd() {
  local k=$1
  as "$k" ftn binkd -d /etc/binkd/binkd.cfg >"$work/board$k.config" 2>&1 ||
    fail "board $k: binkd refuses the guide's configuration: $(tail -n 3 "$work/board$k.config")"
  # A bound on its life, should this script be killed before its trap runs
  # (binkd_life seconds, 900 unless the script says).
  as "$k" ftn timeout "${binkd_life:-900}" $binkd_command >>"$work/board$k.binkd" 2>&1 &
}
listening() {
  local k=$1
  for _ in $(seq 100); do
    [ -z "$(on "$k" ss -Hltn 'sport = :24554')" ] || return 0
    sleep 0.1
  done
  fail "board $k: binkd does not listen: $(cat "$work/board$k.binkd")"
}
# Every process in the board's network namespace is its binkd's (a
# session may end before it is told to).
stop_binkd() {
  local ns pids
  ns=$(board_ns "$1")
  pids=$(ip netns pids "$ns")
  [ -z "$pids" ] || kill $pids 2>/dev/null || true
  for _ in $(seq 100); do
    [ -n "$(ip netns pids "$ns")" ] || return 0
    sleep 0.1
  done
  fail "board $1: binkd did not stop"
}
