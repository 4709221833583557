#!/usr/bin/env bash
# systemd_live.sh BASE DEB: the Debian package under a real, booted systemd.
# BASE is a root made by debian_root.sh (copied, not changed); DEB the
# package. In the copy systemd is installed and booted with systemd-nspawn;
# there the README's systemd section is followed as a sysop would, its
# commands and drop-ins read from the README itself. Needs root; any
# difference from what the README promises fails this script.
set -euo pipefail
base=$1
deb=$(realpath "$2")
src=$(cd "$(dirname "$0")/../.." && pwd)
work=$(mktemp -d)
root=$work/root
machine=systemd-live-${work##*.}
nspawn_pid=
init=

fail() {
  echo "systemd_live.sh: $*" >&2
  if [ -n "$init" ]; then inside journalctl --no-pager -n 40 >&2 || true; fi
  exit 1
}
stop() {
  [ -n "$nspawn_pid" ] || return 0
  inside systemctl poweroff >/dev/null 2>&1 || kill "$nspawn_pid" 2>/dev/null || true
  for _ in $(seq 100); do kill -0 "$nspawn_pid" 2>/dev/null || break; sleep 0.2; done
  kill -0 "$nspawn_pid" 2>/dev/null && kill -KILL "$nspawn_pid"
  wait "$nspawn_pid" 2>/dev/null || true
  nspawn_pid= init=
}
trap 'stop; rm -rf "$work"' EXIT

# Commands run inside the booted machine, with a clean environment.
inside() { nsenter -t "$init" -a env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin LANG=C.UTF-8 "$@"; }
boot() {
  systemd-nspawn -q -b -D "$root" --register=no --keep-unit --private-network -M "$machine" \
    --console=passive </dev/null >"$work/console.log" 2>&1 &
  nspawn_pid=$!
  # The machine's systemd, once it runs there; "offline" until it listens,
  # then --wait waits for the boot to finish.
  state=
  for _ in $(seq 300); do
    init=$(ps -o pid=,comm= --ppid "$nspawn_pid" | awk '$2 == "systemd" { print $1; exit }' || true)
    if [ -n "$init" ]; then
      state=$(inside timeout 60 systemctl is-system-running --wait 2>/dev/null || true)
      case $state in offline | "") ;; *) break ;; esac
    fi
    kill -0 "$nspawn_pid" 2>/dev/null || fail "the machine did not boot: $(tail -n 20 "$work/console.log")"
    sleep 0.1
  done
  [ "$state" = running ] || fail "the booted machine is $state, not running"
}

# The README's systemd and cron sections, and the blocks in them that the
# sysop types.
section=$(sed -n '/^\*\*systemd\*\*/,/^\*\*The bulletin board/p' "$src/README.md")
block() { # block PATTERN: the indented block that holds PATTERN
  awk -v pattern="$1" '
    /^    / { text = text substr($0, 5) "\n"; next }
    { if (text != "" && index(text, pattern)) { printf "%s", text; found = 1; exit } text = "" }
    END { if (!found && text != "" && index(text, pattern)) printf "%s", text }' <<<"$section"
}
escape_command=$(block 'systemd-escape --path' | sed -n '/^systemd-escape/{s/ *#.*//;p}')
account_dropin=$(block 'User=')
publish_dropin=$(block 'ExecStartPost=')
web_folder_commands=$(block 'chgrp')
enable_command=$(block 'systemctl enable')
crontab_command=$(block '| crontab -u')
crontab_table=$(block 'bin\n30 4 ')  # the table as it reads, one setting and the job
for what in escape_command account_dropin publish_dropin web_folder_commands enable_command crontab_command \
  crontab_table; do
  [ -n "${!what}" ] || fail "no $what found in the README's systemd section"
done
game=$(grep -m1 -oE '/[^ ]+' <<<"$escape_command")
account=$(sed -n 's/^User=//p' <<<"$account_dropin")

cp -a "$base" "$root"
cp "$deb" "$root/root/"
systemd-nspawn -q -D "$root" --register=no --keep-unit -M "$machine" </dev/null sh -ec "
  apt-get update -q >/dev/null
  DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends systemd systemd-sysv dbus cron >/dev/null
  apt-get install -y -q /root/$(basename "$deb") >/dev/null
  useradd --system --user-group --no-create-home $account
  mkdir -p $game /var/www/html
  chown $account:$account $game
  setpriv --reuid=$account --regid=$account --init-groups cinderlattice sample $game --records 60 --seed 7
  cp -a $game /root/world" 2>&1 | grep -v '^debconf: ' || true
[ -f "$root/root/world/User.dat" ] || fail "the machine could not be prepared"
# An editor for `systemctl edit`: puts the text of /root/dropin where
# systemctl keeps what is typed, above the commented copy of the unit.
cat >"$root/root/editor" <<'EOF'
#!/bin/sh
for file; do
  while IFS= read -r line; do
    case $line in "### Lines below this comment will be discarded"*) cat /root/dropin ;; esac
    printf '%s\n' "$line"
  done <"$file" >"$file.new" && mv "$file.new" "$file"
done
EOF
chmod 755 "$root/root/editor"

boot
echo "systemd_live.sh: booted $(inside systemctl --version | sed -n 1p)"
instance=$(inside sh -c "$escape_command")
[ "$instance" = "$(systemd-escape --path "$game")" ] || fail "systemd-escape gave $instance"
service=cinderlattice-maint@$instance.service
timer=cinderlattice-maint@$instance.timer
fatal_in_journal() { inside journalctl --no-pager -o cat "$@" -u "$service" | tr -d '\r'; }
status_of() { inside systemctl show -P ExecMainStatus "$service"; }
same_files() { diff -r "$root/root/world" "$root$game" >/dev/null; }

# As shipped, without the drop-in: started as root, the run stops with its
# fatal line and status 5, having touched nothing.
inside systemctl start "$service" && fail "the service succeeded as root without the drop-in"
[ "$(status_of)" = 5 ] || fail "without the drop-in the status is $(status_of), not 5"
fatal_in_journal | grep -x 'Runtime error 005 at 0004:0033.' >/dev/null || fail "no fatal line in the journal: $(fatal_in_journal)"
same_files || fail "the run without the drop-in touched the game directory"
echo "systemd_live.sh: as shipped, the run stops with 5 and its fatal line, touching nothing"

# The drop-in that names the account, typed into `systemctl edit`.
# systemctl edit wants a terminal: script gives it one.
edit() {
  printf '%s\n' "$2" >"$root/root/dropin"
  inside env SYSTEMD_EDITOR=/root/editor script -qec "systemctl edit $1" /dev/null </dev/null >/dev/null
}
edit "$service" "$account_dropin"
inside systemctl cat "$service" | grep -x "User=$account" >/dev/null || fail "the drop-in was not saved"
inside systemctl start "$service" || fail "the run as $account failed"
# The same bytes as a run by the account itself, and the account's files.
inside sh -ec "cp -a /root/world /root/by-hand && cd /root/by-hand && setpriv --reuid=$account --regid=$account --init-groups cinderlattice-maint"
diff -r "$root/root/by-hand" "$root$game" || fail "the service's run differs from the account's own"
for file in User.dat SCORES.TXT UserList.Txt; do
  owner=$(inside stat -c %U:%G "$game/$file")
  [ "$owner" = "$account:$account" ] ||
    fail "$file belongs to $owner"
done
echo "systemd_live.sh: with User=$account the run succeeds and its files belong to $account"

# A failing night: its fatal line is an error in the journal and the unit
# is failed with the code.
chmod 0444 "$root$game/User.dat"
inside systemctl start "$service" && fail "the service succeeded on a read-only game file"
chmod 0644 "$root$game/User.dat"
[ "$(status_of)" = 103 ] || fail "a read-only game file gave $(status_of), not 103"
[ "$(inside systemctl is-failed "$service")" = failed ] || fail "the unit is not marked failed"
fatal_in_journal -p warning | grep -x 'Runtime error 103 at 0001:0010.' >/dev/null ||
  fail "the fatal line is not in journalctl -p warning"
echo "systemd_live.sh: a failed night is an error in the journal, the unit failed with 103"

# Publishing: the web folder made writable for the account as the README
# says, then its ExecStartPost lines added to the drop-in.
inside sh -ec "$web_folder_commands"
edit "$service" "$publish_dropin"
inside systemctl start "$service" || fail "the run with publishing failed"
# Each file a line writes with --output is whole: the same bytes as that
# line's command writes to standard output now, run as the account, on the
# world and history it found.
published=0
while IFS= read -r line; do
  case $line in ExecStartPost=*' --output '*) ;; *) continue ;; esac
  command=${line#ExecStartPost=}
  output=$(sed -E 's/.* --output ([^ ]+).*/\1/' <<<"$command")
  command=$(sed -E 's/ --output [^ ]+//' <<<"$command")
  command=${command//%f/$game} output=${output//%f/$game}
  inside setpriv --reuid="$account" --regid="$account" --init-groups sh -c "$command" >"$work/expected" ||
    fail "$command failed"
  cmp "$work/expected" "$root$output" || fail "$output is not what $command writes"
  published=$((published + 1))
done <<<"$publish_dropin"
[ "$published" -ge 2 ] || fail "the publishing drop-in writes $published files"
grep -E '^ExecStartPost=.* --output /var/www/html/cinderlattice/' <<<"$publish_dropin" >/dev/null ||
  fail "no page in the web folder the README sets up"
echo "systemd_live.sh: all $published published files are written whole"

# The timer: listed for 04:30, and a night missed while the machine was off
# is made up when it starts again.
inside sh -ec "$enable_command"
inside systemctl list-timers --all --no-pager "$timer" | grep ' 04:30:00 ' >/dev/null ||
  fail "the timer is not listed for 04:30: $(inside systemctl list-timers --all --no-pager)"
stop
mkdir -p "$root/var/lib/systemd/timers"
touch -d '2 days ago' "$root/var/lib/systemd/timers/stamp-$timer"
rm "$root$game/SCORES.TXT"
boot
ran() { [ "$(inside systemctl show -P ExecMainExitTimestampMonotonic "$service")" != 0 ]; }
for _ in $(seq 100); do ran && break; sleep 0.2; done
ran || fail "the missed night was not made up at the next boot"
[ "$(status_of)" = 0 ] && [ -f "$root$game/SCORES.TXT" ] || fail "the night made up at boot failed: $(status_of)"
echo "systemd_live.sh: the timer is set for 04:30 and makes up a missed night at the next boot"

# cron, with the programs where the README's own install puts them
# (/usr/local/bin) and no package: the table installed without an editor as
# the README says, then its job run as cron runs it, with cron's
# environment and the table's own settings.
inside sh -ec "$crontab_command"
installed=$(inside crontab -u "$account" -l)
[ "$installed" = "$crontab_table" ] || fail "the crontab is not the README's table: $installed"
inside sh -ec "cp /usr/bin/cinderlattice-maint /usr/bin/cinderlattice /usr/local/bin/
  apt-get remove -y -q cinderlattice-maint >/dev/null"
[ ! -e "$root/usr/bin/cinderlattice-maint" ] || fail "the package was not removed"
table_path=$(sed -n 's/^PATH=//p' <<<"$crontab_table")
job=$(grep -E '^[0-9*]' <<<"$crontab_table" | cut -d' ' -f6- | sed 's/^ *//')
inside sh -ec "rm -rf $game && cp -a /root/world $game"
inside setpriv --reuid="$account" --regid="$account" --init-groups \
  env -i HOME=/ LOGNAME="$account" SHELL=/bin/sh PATH="$table_path" /bin/sh -c "$job" ||
  fail "the crontab's job failed"
diff -r "$root/root/by-hand" "$root$game" || fail "the crontab's job differs from the account's own run"
echo "systemd_live.sh: the README's crontab installs without an editor, and its job runs from /usr/local/bin"
