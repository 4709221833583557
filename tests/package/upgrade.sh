#!/usr/bin/env bash
# upgrade.sh BASE OLD NEW...: the earlier package of one piece, OLD, upgraded
# with apt to the packages NEW (the maintenance's and the companion's) on a
# fresh minimal Debian 12 with merged /usr, under a booted systemd, with the
# night's timer enabled as the README enables it. BASE is a root made by
# debian_root.sh (copied, not changed). The new packages are offered by an
# apt repository on the machine, as an archive offers them. apt-get upgrade
# alone keeps the earlier package back, whole, for the upgrade brings in a
# package that was not installed; apt upgrade then brings both programs, the
# units stay where they were, in the package of the earlier name, and the
# enabled timer stays enabled and set, and starts the night of the new
# programs when it elapses. Needs root.
set -euo pipefail
base=$1
old=$(realpath "$2")
shift 2
src=$(cd "$(dirname "$0")/../.." && pwd)
work=$(mktemp -d)
root=$work/root
machine=upgrade-${work##*.}
. "$src/tests/package/nspawn.sh"
inside_env=(DEBIAN_FRONTEND=noninteractive)

fail() {
  echo "upgrade.sh: $*" >&2
  if [ -n "$init" ]; then inside journalctl --no-pager -n 30 >&2 || true; fi
  exit 1
}
trap 'stop; rm -rf "$work"' EXIT

# The README's and the guide's blocks, as systemd_live.sh reads them.
. "$src/tests/package/doc_block.sh"
readme=$src/README.md
account_commands=$(doc_block "$src/docs/guide/setting-up.md" 'sh machine' 'useradd')
escape_command=$(doc_block "$readme" 'sh machine' 'systemd-escape --path' | sed -n '/^systemd-escape/{s/ *#.*//;p}')
options_commands=$(doc_block "$readme" 'sh machine' '--publish=/var' | grep -v '^systemd-escape' | grep -v '^systemctl enable')
enable_command=$(doc_block "$readme" 'sh machine' 'systemctl enable' | grep '^systemctl enable')
folder_commands=$(doc_block "$readme" 'sh machine' 'chgrp')
for what in account_commands escape_command options_commands enable_command folder_commands; do
  [ -n "${!what}" ] || fail "no $what found in the README or the guide"
done
game=$(grep -m1 -oE '/[^ ]+' <<<"$escape_command")
account=$(grep -oE 'useradd [^;]* ([a-z]+)$' <<<"$account_commands" | awk '{print $NF}' || true)
account=${account:-bbs}

cp -a "$base" "$root"
[ -L "$root/lib" ] && [ "$(readlink "$root/lib")" = usr/lib ] || fail "the fresh machine's /usr is not merged"
cp "$old" "$root/root/"
# The new packages in an apt repository of the machine's own.
mkdir "$root/root/repo"
cp "$@" "$root/root/repo/"
(cd "$root/root/repo" && dpkg-scanpackages -m . >Packages 2>/dev/null)
printf '%s\n' "$account_commands" >"$root/root/account.sh"
systemd-nspawn -q -D "$root" --register=no --keep-unit -M "$machine" </dev/null sh -ec "
  apt-get update -q >/dev/null
  DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends systemd systemd-sysv dbus >/dev/null
  apt-get install -y -q /root/$(basename "$old") >/dev/null
  sh -e /root/account.sh
  setpriv --reuid=$account --regid=$account --init-groups cinderlattice sample $game --records 30 --seed 7 >/dev/null
  echo 'deb [trusted=yes] file:/root/repo ./' >/etc/apt/sources.list.d/cinderlattice.list" 2>&1 |
  grep -v '^debconf: ' || true
[ -f "$root$game/User.dat" ] || fail "the machine could not be prepared"

boot
instance=$(inside sh -c "$escape_command")
service=cinderlattice-maint@$instance.service
timer=cinderlattice-maint@$instance.timer
inside sh -ec "$folder_commands"
inside sh -ec "$options_commands"
inside sh -ec "$enable_command"
units="cinderlattice-maint@.service cinderlattice-maint@.timer cinderlattice-league@.service cinderlattice-league@.path"
version() { inside dpkg-query -W -f '${Version}' "$1" 2>/dev/null || true; }
timer_set() {
  [ "$(inside systemctl is-enabled "$timer")" = enabled ] && [ "$(inside systemctl is-active "$timer")" = active ] &&
    [ -n "$(inside systemctl show -P NextElapseUSecRealtime "$timer")" ]
}
timer_set || fail "the earlier package's timer is not enabled and set"
earlier=$(version cinderlattice-maint)
echo "upgrade.sh: the earlier package, $earlier, with $timer enabled"

inside apt-get update -q >/dev/null 2>&1 || fail "apt cannot read the repository"
inside apt-get upgrade -y -q >"$work/upgrade.log" 2>&1 || fail "apt-get upgrade failed: $(cat "$work/upgrade.log")"
[ "$(version cinderlattice-maint)" = "$earlier" ] && [ -z "$(version cinderlattice-maint-core)" ] ||
  fail "apt-get upgrade did not keep the earlier package back: $(cat "$work/upgrade.log")"
grep -q 'kept back' "$work/upgrade.log" || fail "apt-get upgrade does not say it kept the package back"
for unit in $units; do [ -f "$root/usr/lib/systemd/system/$unit" ] || fail "$unit went with apt-get upgrade"; done
timer_set || fail "apt-get upgrade stopped the timer"
echo "upgrade.sh: apt-get upgrade keeps the earlier package back, whole"

inside apt upgrade -y -q >"$work/upgrade.log" 2>&1 || fail "apt upgrade failed: $(cat "$work/upgrade.log")"
new=$(dpkg-deb -f "$1" Version)
[ "$(version cinderlattice-maint)" = "$new" ] && [ "$(version cinderlattice-maint-core)" = "$new" ] ||
  fail "apt upgrade did not bring both packages of $new: $(cat "$work/upgrade.log")"
for program in cinderlattice cinderlattice-maint; do
  [ -x "$root/usr/bin/$program" ] || fail "/usr/bin/$program went in the upgrade"
done
for unit in $units; do
  [ -f "$root/usr/lib/systemd/system/$unit" ] || fail "$unit went in the upgrade"
  owner=$(inside dpkg-query -S "/usr/lib/systemd/system/$unit" | cut -d: -f1)
  [ "$owner" = cinderlattice-maint ] || fail "$unit belongs to $owner"
done
inside dpkg --verify cinderlattice-maint cinderlattice-maint-core || fail "the upgraded packages' files differ"
timer_set || fail "after the upgrade the timer is not enabled and set"
echo "upgrade.sh: apt upgrade brings both programs of $new; the units stay in /usr/lib/systemd/system, the timer set"

# The timer elapses: moved to every few seconds by a drop-in, it starts the
# night, which the new programs run whole.
[ "$(inside systemctl show -P ExecMainExitTimestampMonotonic "$service")" = 0 ] || fail "the night ran before its time"
inside sh -ec "mkdir -p /etc/systemd/system/$timer.d
  printf '[Timer]\nOnCalendar=\nOnCalendar=*:*:0/5\nAccuracySec=1s\n' >/etc/systemd/system/$timer.d/soon.conf
  systemctl daemon-reload && systemctl restart $timer"
ran() { [ "$(inside systemctl show -P ExecMainExitTimestampMonotonic "$service")" != 0 ]; }
for _ in $(seq 150); do ran && break; sleep 0.2; done
ran || fail "the timer did not start the night"
[ "$(inside systemctl show -P ExecMainStatus "$service")" = 0 ] || fail "the night the timer started failed"
[ -f "$root$game/SCORES.TXT" ] && [ -f "$root$game/history.sqlite" ] || fail "the night wrote no bulletins or history"
echo "upgrade.sh: the timer, when it elapses, starts the night, which runs whole"
