#!/usr/bin/env bash
# systemd_live.sh BASE DEB...: the Debian packages under a booted systemd.
# BASE is a root made by debian_root.sh (copied, not changed); DEB the
# packages. In the copy the guide's setting-up block makes the game's account
# and directory, and systemd is installed and booted with systemd-nspawn;
# there the README's systemd section is followed as a sysop would, its
# commands and drop-ins read from the README itself, and so are the league
# guide's folders and its drop-in for Debian's binkd service, and the
# guide's alerting rules in Debian's prometheus, and last the hub's own path
# unit on a machine that is a hub alone. Needs root;
# any difference from what the README promises fails this script.
set -euo pipefail
base=$1
shift
debs=$(realpath "$@")
installs=$(for deb in $debs; do echo "/root/$(basename "$deb")"; done | tr '\n' ' ')
src=$(cd "$(dirname "$0")/../.." && pwd)
work=$(mktemp -d)
root=$work/root
machine=systemd-live-${work##*.}
. "$src/tests/package/nspawn.sh"

fail() {
  echo "systemd_live.sh: $*" >&2
  if [ -n "$init" ]; then inside journalctl --no-pager -n 40 >&2 || true; fi
  exit 1
}
trap 'stop; rm -rf "$work"' EXIT

# The README's recipes for the night and the guide's for changing it: the
# blocks that the sysop types, read from the documents themselves.
. "$src/tests/package/doc_block.sh"
readme=$src/README.md
guide=$src/docs/guide/scheduling.md
setting_up=$src/docs/guide/setting-up.md
account_commands=$(doc_block "$setting_up" 'sh machine' 'useradd')
as_account_command=$(doc_block "$setting_up" 'sh machine' 'runuser -u')
escape_command=$(doc_block "$readme" 'sh machine' 'systemd-escape --path' | sed -n '/^systemd-escape/{s/ *#.*//;p}')
options_commands=$(doc_block "$readme" 'sh machine' '--publish=/var' | grep -v '^systemd-escape' | grep -v '^systemctl enable')
enable_command=$(doc_block "$readme" 'sh machine' 'systemctl enable' | grep '^systemctl enable')
folder_commands=$(doc_block "$readme" 'sh machine' 'chgrp')
link_command=$(doc_block "$guide" 'sh machine' 'ln -sf')
alert_rules=$(doc_block "$guide" 'sh machine' 'cinderlattice.rules.yml')
account_dropin=$(doc_block "$guide" 'sh machine' 'User=bbs')
publish_dropin=$(doc_block "$guide" 'sh machine' 'ReadWritePaths=')
time_dropin=$(doc_block "$guide" 'sh machine' 'OnCalendar=')
migrate_commands=$(doc_block "$guide" 'sh machine' 'override.conf')
crontab_command=$(doc_block "$readme" 'sh machine' '| crontab -u')
crontab_table=$(doc_block "$readme" 'text' '30 4 ')  # the table as crontab -l shows it
mend_commands=$(doc_block "$src/docs/guide/history.md" 'sh machine' 'cinderlattice redate')
league_guide=$src/docs/guide/league.md
league_folders=$(doc_block "$league_guide" 'sh machine' 'usermod -a -G ftn')
binkd_dropin=$(doc_block "$league_guide" 'sh machine' 'binkd.service.d/league.conf' | grep -v '^systemctl ')
[ -n "$league_folders" ] && [ -n "$binkd_dropin" ] || fail "the league's guide has no folders or no drop-in for binkd"
for what in account_commands as_account_command escape_command options_commands enable_command folder_commands \
  link_command alert_rules account_dropin publish_dropin time_dropin migrate_commands crontab_command crontab_table \
  mend_commands; do
  [ -n "${!what}" ] || fail "no $what found in the README or the guide"
done
game=$(grep -m1 -oE '/[^ ]+' <<<"$escape_command")
account=$(grep -oE 'User=[a-z]+' <<<"$account_dropin" | cut -d= -f2)
web=$(grep -oE -- '--publish=[^ ]+' <<<"$options_commands" | cut -d= -f2)
metrics=$(grep -oE -- '--metrics=[^ ]+' <<<"$options_commands" | cut -d= -f2)
[ -n "$account" ] && [ -n "$web" ] && [ -n "$metrics" ] || fail "the README names no account, web folder or metrics file"

cp -a "$base" "$root"
cp $debs "$root/root/"
# The account and the game directory as the guide makes them on a fresh
# machine, and a command run as that account as the guide runs one.
printf '%s\n' "$account_commands" >"$root/root/account.sh"
printf '%s\n' "$as_account_command" >"$root/root/as-account.sh"
systemd-nspawn -q -D "$root" --register=no --keep-unit -M "$machine" </dev/null sh -ec "
  apt-get update -q >/dev/null
  DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends systemd systemd-sysv dbus cron \
    prometheus-node-exporter prometheus binkd >/dev/null
  apt-get install -y -q $installs >/dev/null
  sh -e /root/account.sh
  setpriv --reuid=$account --regid=$account --init-groups cinderlattice sample $game --records 60 --seed 7
  sh -e /root/as-account.sh
  cp -a $game /root/world" 2>&1 | grep -v '^debconf: ' || true
[ -f "$root/root/world/User.dat" ] || fail "the machine could not be prepared"
owner=$(stat -c %u:%g "$root$game")
[ "$owner" = "$(chroot "$root" id -u "$account"):$(chroot "$root" id -g "$account")" ] &&
  [ "$(chroot "$root" id -gn "$account")" = "$account" ] ||
  fail "the guide's game directory is not $account's, in a group of its own ($owner)"
echo "systemd_live.sh: the guide's account and game directory, and a command run as the account, on a fresh machine"
# The installer's /etc/hosts, which debootstrap leaves out: prometheus, as
# Debian configures it, scrapes node_exporter at localhost.
[ -e "$root/etc/hosts" ] || printf '127.0.0.1\tlocalhost\n::1\t\tlocalhost ip6-localhost ip6-loopback\n' >"$root/etc/hosts"
# node_exporter listens on the machine's own loopback only.
echo 'ARGS="--web.listen-address=127.0.0.1:9100"' >"$root/etc/default/prometheus-node-exporter"

boot
echo "systemd_live.sh: booted $(inside systemctl --version | sed -n 1p)"
instance=$(inside sh -c "$escape_command")
[ "$instance" = "$(systemd-escape --path "$game")" ] || fail "systemd-escape gave $instance"
service=cinderlattice-maint@$instance.service
timer=cinderlattice-maint@$instance.timer
lines_in_journal() { inside journalctl --no-pager -o cat "$@" -u "$service" | tr -d '\r'; }
status_of() { inside systemctl show -P ExecMainStatus "$service"; }
as_account() { inside setpriv --reuid="$account" --regid="$account" --init-groups "$@"; }

# The folders, the link for node_exporter and the options file, as the
# README has them typed; then the service as shipped, started as root.
inside sh -ec "$folder_commands"
inside sh -ec "$link_command"
inside sh -ec "$options_commands"
inside systemctl start "$service" || fail "the service as shipped failed: $(lines_in_journal)"
[ "$(status_of)" = 0 ] || fail "the service as shipped ended with $(status_of)"
# The same bytes as a run by the account itself, and the account's files.
inside sh -ec "cp -a /root/world /root/by-hand && cd /root/by-hand && setpriv --reuid=$account --regid=$account --init-groups cinderlattice-maint"
for file in User.dat SCORES.TXT UserList.Txt; do
  cmp "$root/root/by-hand/$file" "$root$game/$file" || fail "the service's $file differs from the account's own run"
done
for file in "$game/SCORES.TXT" "$game/history.sqlite" "$game/SCORES.ANS" "$game/TOP.ANS" "$web/scores.html" "$metrics"; do
  owner=$(inside stat -c %U "$file") || fail "$file was not written"
  [ "$owner" = "$account" ] || fail "$file belongs to $owner"
done
# The published files are what the commands write from the night recorded.
as_account cinderlattice scores "$game" --format ansi --history "$game/history.sqlite" --title 'The Grid BBS' --top 17 \
  >"$work/expected" || fail "scores failed"
cmp "$work/expected" "$root$game/TOP.ANS" || fail "TOP.ANS is not the night's"
grep -q 'The Grid BBS' "$root$web/scores.html" || fail "the page lost its title"
lines_in_journal -p info | grep '^cinderlattice: nightly: publish: ' >/dev/null || fail "no publish line in the journal: $(lines_in_journal)"
inside journalctl --no-pager -o cat -t cinderlattice -u "$service" | grep '^cinderlattice: nightly: record: ' >/dev/null ||
  fail "the lines are not under the companion's name"
echo "systemd_live.sh: as shipped, the night runs as $account, records and publishes whole"

# node_exporter's textfile collector shows the night.
scrape() {
  inside bash -c 'exec 3<>/dev/tcp/127.0.0.1/9100 && printf "GET /metrics HTTP/1.0\r\n\r\n" >&3 && cat <&3'
}
shown=
for _ in $(seq 50); do
  shown=$(scrape 2>/dev/null | grep "^cinderlattice_nightly_status{dir=\"$game\"}" || true)
  [ -n "$shown" ] && break
  sleep 0.2
done
[ "$shown" = "cinderlattice_nightly_status{dir=\"$game\"} 0" ] || fail "node_exporter shows: '$shown'"
scrape | grep "^cinderlattice_players{dir=\"$game\"} [0-9]" >/dev/null || fail "node_exporter shows no players"
echo "systemd_live.sh: node_exporter on 127.0.0.1 reads the night's metrics"

# A night recorded ahead of its date, and the night after it: status 0, a
# warning in the journal and the metric; then the guide's mending as written.
ahead=$(grep -oE -- '--night [0-9-]+' <<<"$mend_commands" | cut -d' ' -f2)
meant=$(grep -oE -- '--to [0-9-]+' <<<"$mend_commands" | cut -d' ' -f2)
as_account cinderlattice record "$game" --night "$ahead" --force || fail "the night $ahead was not recorded"
inside systemctl start "$service" || fail "the night after $ahead failed: $(lines_in_journal -p err)"
[ "$(status_of)" = 0 ] || fail "the night after $ahead ended with $(status_of)"
mended=$(inside sh -ec "$mend_commands" 2>&1) || fail "the guide's mending failed: $mended"
grep -E "^cinderlattice: nightly: record: the night of [0-9-]+ is not the latest recorded: $ahead is," <<<"$mended" \
  >/dev/null || fail "no warning of $ahead in the journal: $mended"
grep -F "cinderlattice_night_is_latest{dir=\"$game\"} 0" <<<"$mended" >/dev/null || fail "no metric of $ahead: $mended"
grep -E "^$meant +1 " <<<"$mended" >/dev/null || fail "history does not list $meant: $mended"
grep -F "$ahead" <<<"$(as_account cinderlattice history "$game")" >/dev/null && fail "$ahead is still recorded"
grep -F "$ahead" "$root$web/scores.html" "$root$web/standings.json" "$root$game/SCORES.ANS" >/dev/null &&
  fail "$ahead is still published"
[ "$(inside stat -c %U "$web/scores.html")" = "$account" ] || fail "publishing again left the page to root"
echo "systemd_live.sh: a night recorded ahead warns, and the guide's redate and --publish-only mend it"

# The guide's alerting rules, loaded into Debian's prometheus as it says.
said=$(inside sh -ec "$alert_rules" 2>&1) || fail "the guide's alerting rules were not loaded: $said"
grep 'SUCCESS: 1 rule files found' <<<"$said" >/dev/null || fail "promtool found no rules file: $said"
# The alerts prometheus has now, as JSON.
alerts() {
  inside bash -c 'exec 3<>/dev/tcp/127.0.0.1/9090 && printf "GET /api/v1/alerts HTTP/1.0\r\n\r\n" >&3 && cat <&3' |
    sed '1,/^\r$/d'
}

# A failing night: an err line in the journal, the unit failed with the
# code, and yesterday's bulletins kept.
cp "$root$game/SCORES.TXT" "$work/yesterday"
chmod 0444 "$root$game/User.dat"
inside systemctl start "$service" && fail "the service succeeded on a read-only game file"
chmod 0644 "$root$game/User.dat"
[ "$(status_of)" = 103 ] || fail "a read-only game file gave $(status_of), not 103"
[ "$(inside systemctl is-failed "$service")" = failed ] || fail "the unit is not marked failed"
lines_in_journal -p err | grep '^cinderlattice: nightly: foresee: .*would end with code 103' >/dev/null ||
  fail "no err line for the failed night: $(lines_in_journal -p err)"
cmp "$work/yesterday" "$root$game/SCORES.TXT" || fail "the failed night changed the bulletins"
echo "systemd_live.sh: a failed night is an err line, the unit failed with 103, the bulletins kept"
# prometheus scrapes and evaluates every 15 seconds: the failed night's alert
# fires within a minute, for this directory.
firing=
for _ in $(seq 90); do
  firing=$(alerts 2>/dev/null | jq -r --arg dir "$game" '.data.alerts[] | select(.state == "firing" and
    .labels.alertname == "CinderlatticeNightFailed" and .labels.dir == $dir) | .annotations.summary' 2>/dev/null || true)
  [ -n "$firing" ] && break
  sleep 1
done
[ "$firing" = "The night in $game ended with status 103" ] || fail "prometheus raised no alert: $(alerts 2>&1)"
echo "systemd_live.sh: prometheus, with the guide's rules, alerts on the failed night"

# The account named in a drop-in written without an editor.
inside sh -ec "$account_dropin"
inside systemctl start "$service" || fail "the run with the account's drop-in failed: $(lines_in_journal -p err)"
echo "systemd_live.sh: with the account named, the night succeeds"

# Publishing elsewhere: the folder named writable in the guide's drop-in.
elsewhere=$(grep -oE 'ReadWritePaths=[^\\]+' <<<"$publish_dropin" | cut -d= -f2)
conf=/etc/cinderlattice/$instance.conf
inside sh -ec "mkdir -p $elsewhere && chgrp $account $elsewhere && chmod 2775 $elsewhere
  cp $conf /root/options && sed -i 's|^--publish=.*|--publish=$elsewhere|' $conf"
inside sh -ec "$publish_dropin"
inside systemctl start "$service" || fail "publishing to $elsewhere failed: $(lines_in_journal -p err)"
[ "$(inside stat -c %U "$elsewhere/scores.html")" = "$account" ] || fail "no page in $elsewhere"
inside cp /root/options "$conf"
echo "systemd_live.sh: with the publishing drop-in, the page goes to $elsewhere"

# A board with the old publishing drop-in moves as the README says: no
# ExecStartPost= is left to record and publish a second time.
inside sh -ec "printf '[Service]\nUser=$account\nExecStartPost=/usr/bin/cinderlattice record %%f\n' \
  >/etc/systemd/system/$service.d/override.conf && systemctl daemon-reload"
inside sh -ec "$migrate_commands"
inside systemctl cat "$service" | grep '^ExecStartPost=' >/dev/null && fail "an ExecStartPost= is left after the move"
inside systemctl start "$service" || fail "the night after the move failed"
echo "systemd_live.sh: the old drop-in's way out leaves no second record"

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

# Another time, from the guide's drop-in for the timer.
inside sh -ec "$time_dropin"
at=$(grep -oE '[0-9]{2}:[0-9]{2}:[0-9]{2}' <<<"$time_dropin")
inside systemctl restart "$timer"
inside systemctl list-timers --all --no-pager "$timer" | grep " $at " >/dev/null ||
  fail "the timer is not listed for $at: $(inside systemctl list-timers --all --no-pager)"
echo "systemd_live.sh: the timer's drop-in moves the night to $at"

# cron, with the programs where the README's own install puts them
# (/usr/local/bin) and no package: the table installed without an editor as
# the README says, then its job run as cron runs it, with cron's
# environment and the table's own settings, on a machine with no mail.
inside sh -ec "$crontab_command"
installed=$(inside crontab -u "$account" -l)
[ "$installed" = "$crontab_table" ] || fail "the crontab is not the README's table: $installed"
inside sh -ec "cp /usr/bin/cinderlattice-maint /usr/bin/cinderlattice /usr/local/bin/
  apt-get remove -y -q cinderlattice-maint cinderlattice-maint-core >/dev/null"
[ ! -e "$root/usr/bin/cinderlattice-maint" ] || fail "the package was not removed"
[ ! -e "$root/usr/sbin/sendmail" ] || fail "the machine has a mail transport"
table_path=$(sed -n 's/^PATH=//p' <<<"$crontab_table")
job=$(grep -E '^[0-9*]' <<<"$crontab_table" | cut -d' ' -f6- | sed 's/^ *//')
cron_job() {
  inside setpriv --reuid="$account" --regid="$account" --init-groups \
    env -i HOME=/ LOGNAME="$account" SHELL=/bin/sh PATH="$table_path" /bin/sh -c "$job"
}
inside sh -ec "rm -rf $game && cp -a /root/world $game"
printed=$(cron_job 2>&1) || fail "the crontab's job failed: $printed"
[ -z "$printed" ] || fail "the crontab's job printed, and cron would mail: $printed"
cmp "$root/root/by-hand/SCORES.TXT" "$root$game/SCORES.TXT" || fail "the crontab's job differs from the account's own run"
rm "$root$game/User.dat"
cron_job >/dev/null 2>&1 && fail "the crontab's job succeeded without a game file"
found=
for _ in $(seq 50); do
  found=$(inside journalctl --no-pager -o cat -t cinderlattice -p err | grep 'nightly: foresee: .*User.dat' || true)
  [ -n "$found" ] && break
  sleep 0.2
done
[ -n "$found" ] || fail "the crontab's failure is not in the journal at err"
echo "systemd_live.sh: the README's crontab runs from /usr/local/bin, and its failure is in the journal at err"

# The league's folders as the guide lays them out, and Debian's binkd
# service, confined to its own folders, given the guide's drop-in: binkd's
# account may then write every box, as binkd itself runs, but can neither
# rename nor replace them; without the drop-in it may write none.
inside sh -ec "$league_folders"
# What binkd's account may do as binkd itself runs: in the mount namespace
# of binkd's own process, once the service has made it (a process still
# being started shares the machine's).
binkd_writes() {
  local pid= _
  for _ in $(seq 100); do
    pid=$(inside systemctl show -P MainPID binkd)
    if [ -n "$pid" ] && [ "$pid" != 0 ] && [ "$(inside cat "/proc/$pid/comm" 2>/dev/null)" = binkd ] &&
      [ "$(inside readlink "/proc/$pid/ns/mnt")" != "$(inside readlink /proc/1/ns/mnt)" ]; then
      inside nsenter -t "$pid" -m setpriv --reuid=ftn --regid=ftn --init-groups sh -c "$1" 2>/dev/null
      return
    fi
    sleep 0.1
  done
  fail "binkd's service is not running: $(inside systemctl status --no-pager binkd)"
}
boxes=$(grep -oE '/var/spool/cinderlattice/[a-z0-9-]+' <<<"$league_folders" | sort -u)
[ -n "$boxes" ] || fail "the guide's folders name no box"
inside systemctl restart binkd
for box in $boxes; do
  ! binkd_writes "touch $box/probe" || fail "binkd's service writes $box without the guide's drop-in"
done
inside sh -ec "$binkd_dropin"
inside systemctl daemon-reload
inside systemctl restart binkd
for box in $boxes; do
  binkd_writes "touch $box/probe && rm $box/probe" || fail "binkd's service cannot write $box with the guide's drop-in"
  ! binkd_writes "mv $box $box.moved" || fail "binkd's account can rename $box"
done
echo "systemd_live.sh: binkd's service, with the guide's drop-in, writes the league's boxes but cannot move them"

# The league's path unit, enabled as the guide says, on the package again:
# after the night, a packet that binkd's account moves into the inbound is
# on the board's league page within a minute, under the board's title,
# taken by the league's step alone.
keygen=$(doc_block "$league_guide" 'sh machine' 'league keygen')
league_options=$(doc_block "$league_guide" 'sh machine' '--league-file=')
night_league_dropin=$(doc_block "$league_guide" 'sh machine' "$service.d/league.conf")
path_enable=$(doc_block "$league_guide" 'sh machine' 'cinderlattice-league@')
old_job_removal=$(doc_block "$league_guide" 'sh machine' "grep -v 'league import'")
for what in keygen league_options night_league_dropin path_enable old_job_removal; do
  [ -n "${!what}" ] || fail "no $what found in the league's guide"
done
inside apt-get install -y -q $installs >/dev/null 2>"$work/apt.err" ||
  fail "the packages could not be installed again: $(cat "$work/apt.err")"
inside sh -ec "rm -rf $game && cp -a /root/world $game
  mkdir -p /root/other/out && cinderlattice sample /root/other --records 30 --seed 9 >/dev/null
  cinderlattice league keygen --key /root/other/league.key"
key=$(as_account sh -ec "$keygen" | tail -n 1) || fail "the guide's keygen failed"
printf 'league Cinder League\nnode 1 "The Grid BBS" %s\nnode 2 "Night Owl" %s\n' "$key" "$(cat "$root/root/other/league.key.pub")" |
  as_account sh -c "cat >$game/league.txt"
inside sh -ec "$league_options"
inside sh -ec "$night_league_dropin"
inside sh -ec "$path_enable"
[ "$(inside systemctl is-active "cinderlattice-league@$instance.path")" = active ] || fail "the league's path unit is not active"
inside systemctl start "$service" || fail "the night with the league failed: $(lines_in_journal -p err)"
grep -q '<title>Cinder League - The Grid BBS</title>' "$root$web/league.html" || fail "the night published no league page"
inside sh -ec "cinderlattice record /root/other >/dev/null && cp $game/league.txt /root/other/
  cinderlattice league export /root/other --league-file /root/other/league.txt --node 2 --key /root/other/league.key --outbound /root/other/out >/dev/null"
packet=$(ls "$root/root/other/out")
inside install -o ftn -g ftn -m 640 "/root/other/out/$packet" "/var/spool/ftn/$packet"
inside setpriv --reuid=ftn --regid=ftn --init-groups mv "/var/spool/ftn/$packet" "/var/spool/cinderlattice/in/$packet"
shown=
for _ in $(seq 300); do
  grep -q 'Night Owl' "$root$web/league.html" && shown=1 && break
  sleep 0.2
done
[ -n "$shown" ] || fail "a minute after the packet came, the league page does not show it: $(inside journalctl --no-pager -o cat -u "cinderlattice-league@$instance")"
grep -q '<title>Cinder League - The Grid BBS</title>' "$root$web/league.html" || fail "the league page lost the board's title"
[ -z "$(ls "$root/var/spool/cinderlattice/in")" ] || fail "the inbound holds $(ls "$root/var/spool/cinderlattice/in")"
inside journalctl --no-pager -o cat -u "cinderlattice-league@$instance" | grep -q '^cinderlattice: nightly: league: packets taken: 1; published ' ||
  fail "the league's step did not take the packet: $(inside journalctl --no-pager -o cat -u "cinderlattice-league@$instance")"
grep -q 'Night Owl' "$root$game/LEAGUE.ANS" || fail "LEAGUE.ANS does not show the packet"
# The earlier hourly job goes from the game account's table, the rest kept.
inside sh -ec "(crontab -u $account -l; echo '15 * * * *  cd $game && cinderlattice league import --league-file league.txt') | crontab -u $account -"
inside sh -ec "$old_job_removal"
[ "$(inside crontab -u "$account" -l)" = "$crontab_table" ] || fail "the old job's removal left: $(inside crontab -u "$account" -l)"
echo "systemd_live.sh: the league's path unit takes a packet in as it comes, and the league page shows it under the board's title"

# The hub's own path unit, as the guide writes it, on a machine that is a
# hub alone: the board's account and folders give way to the hub's, and a
# packet of node 2 that binkd's account moves into the inbound is within a
# minute taken and relayed into the boxes of nodes 1 and 3, by the path
# unit's service as the account (the account has no crontab).
hub_account=$(doc_block "$league_guide" 'sh machine' '--home-dir /var/lib/cinderlattice-hub')
hub_units=$(doc_block "$league_guide" 'sh machine' 'cinderlattice-hub.path')
[ -n "$hub_account" ] && [ -n "$hub_units" ] || fail "the league's guide has no hub's account or no hub's units"
hub_league=$(grep -oE -- '--league-file [^ ]+' <<<"$hub_units" | cut -d' ' -f2)
hub_in=$(grep -oE -- '--inbound [^ ]+' <<<"$hub_units" | cut -d' ' -f2)
hub_user=$(grep -oE 'User=[a-z]+' <<<"$hub_units" | cut -d= -f2)
inside sh -ec "systemctl disable --now cinderlattice-league@$instance.path && systemctl stop binkd
  crontab -r -u $account && userdel $account && rm -rf /var/spool/cinderlattice"
inside sh -ec "$hub_account"
inside sh -ec "mkdir -p /root/hub/out && cinderlattice sample /root/hub/board --records 30 --seed 11 >/dev/null
  cinderlattice record /root/hub/board >/dev/null && echo 'league Cinder League' >/root/hub/league.txt
  for node in 1 2 3; do cinderlattice league keygen --key /root/hub/\$node.key >/dev/null
    echo \"node \$node \\\"Board \$node\\\" \$(cat /root/hub/\$node.key.pub)\" >>/root/hub/league.txt; done
  install -o $hub_user -g $hub_user -m 644 /root/hub/league.txt $hub_league
  cinderlattice league export /root/hub/board --league-file /root/hub/league.txt --node 2 --key /root/hub/2.key --outbound /root/hub/out >/dev/null"
inside sh -ec "$hub_units"
said=$(inside systemd-analyze verify --man=no /etc/systemd/system/cinderlattice-hub.service /etc/systemd/system/cinderlattice-hub.path 2>&1) &&
  [ -z "$said" ] || fail "systemd-analyze verify of the hub's units: $said"
[ "$(inside systemctl is-active cinderlattice-hub.path)" = active ] || fail "the hub's path unit is not active"
packet=$(ls "$root/root/hub/out")
inside install -o ftn -g ftn -m 640 "/root/hub/out/$packet" "/var/spool/ftn/$packet"
inside setpriv --reuid=ftn --regid=ftn --init-groups mv "/var/spool/ftn/$packet" "$hub_in/$packet"
hub_ran() { [ "$(inside systemctl show -P ExecMainExitTimestampMonotonic cinderlattice-hub.service)" != 0 ]; }
boxed=
for _ in $(seq 300); do
  [ ! -e "$root$hub_in/$packet" ] && [ -f "$root/var/spool/cinderlattice/to-1/$packet" ] && hub_ran && boxed=1 && break
  sleep 0.2
done
hub_journal() { inside journalctl --no-pager -o cat -u cinderlattice-hub; }
[ -n "$boxed" ] || fail "a minute after the packet came, the hub's service has not relayed it: $(hub_journal)"
for box in to-1 to-3; do
  cmp "$root/root/hub/out/$packet" "$root/var/spool/cinderlattice/$box/$packet" || fail "$box holds another packet"
  inside setpriv --reuid=ftn --regid=ftn --init-groups test -r "/var/spool/cinderlattice/$box/$packet" ||
    fail "binkd's account cannot read the packet in $box"
done
[ -z "$(ls "$root/var/spool/cinderlattice/to-2")" ] || fail "the packet went back into its maker's box"
[ "$(inside systemctl show -P Result cinderlattice-hub.service)" = success ] &&
  [ "$(inside systemctl show -P ExecMainStatus cinderlattice-hub.service)" = 0 ] || fail "the hub's import failed: $(hub_journal)"
[ "$(inside stat -c %U /var/lib/cinderlattice-hub/league.sqlite)" = "$hub_user" ] || fail "the hub's league history is not $hub_user's"
inside crontab -u "$hub_user" -l >/dev/null 2>&1 && fail "the hub's account has a crontab"
echo "systemd_live.sh: the hub's path unit takes a packet as it comes and relays it into the other boards' boxes"
