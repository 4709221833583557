#!/usr/bin/env bash
# league_binkd.sh [PROGRAMS]: the guide's league (docs/guide/league.md) on
# three boards of this machine, Debian's binkd carrying the packets between
# them. PROGRAMS is the Debian package or a folder holding cinderlattice and
# cinderlattice-maint (default: build). Each board has a network namespace
# of its own, joined to the others' by a bridge in another (10.77.0.0/24,
# nothing else reachable), and a mount namespace of its own with its own
# /etc (a copy), /var, /run, /srv and /tmp, the programs as /usr/local/bin.
# There each board is set up as the README and the guide say, their
# commands read from them (the guide's are node 1's; the node numbers are
# turned round for boards 2 and 3), binkd runs as its service would, and
# three nights go round, each at 04:30 of a day of its own (faketime): the
# night as the service starts it, with the league's options, binkd's calls,
# the guide's hourly import job. Every packet must reach every board, none
# may be refused, and the three league pages must be the same, ranking all
# the boards' players by score. Needs root.
set -euo pipefail
src=$(cd "$(dirname "$0")/../.." && pwd)
programs=${1:-$src/build}
umask 022

say() { echo "league_binkd.sh: $*"; }
fail() {
  say "$*" >&2
  exit 1
}
# A facility that is missing fails in CI, and elsewhere skips with its reason.
for facility in netns binkd setpriv faketime jq; do
  why=$("$src/tests/support/facility" "$facility") && continue
  [ -z "${CI:-}" ] || fail "$facility is needed in CI, but $why"
  say "skipped: $facility: $why"
  exit 0
done

work=$(mktemp -d /tmp/league-binkd.XXXXXX)
id=${work##*.}
hub=cl-hub-$id
board_ns() { echo "cl-b$1-$id"; }
cleanup() {
  set +e
  for k in 1 2 3; do
    ns=$(board_ns "$k")
    [ -e "/run/netns/$ns" ] || continue
    # Every process in a board's network namespace is one this script
    # started there (binkd and its sessions).
    pids=$(ip netns pids "$ns")
    [ -z "$pids" ] || kill $pids 2>/dev/null
    for _ in $(seq 50); do
      [ -n "$(ip netns pids "$ns")" ] || break
      sleep 0.1
    done
    pids=$(ip netns pids "$ns")
    [ -z "$pids" ] || kill -KILL $pids 2>/dev/null
  done
  wait 2>/dev/null
  for k in 1 2 3; do
    [ ! -e "$work/ns/mount$k" ] || umount "$work/ns/mount$k" 2>/dev/null
    ip netns del "$(board_ns "$k")" 2>/dev/null
  done
  ip netns del "$hub" 2>/dev/null
  umount "$work/ns" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 1' INT TERM HUP

# The programs under test, and the night's service as it would start them.
mkdir -p "$work/bin" "$work/ns"
case $programs in
*.deb)
  dpkg-deb -x "$programs" "$work/package"
  cp "$work/package/usr/bin/cinderlattice" "$work/package/usr/bin/cinderlattice-maint" "$work/bin/"
  night_unit=$(find "$work/package" -name 'cinderlattice-maint@.service' -exec cat {} +)
  ;;
*)
  cp "$programs/cinderlattice" "$programs/cinderlattice-maint" "$work/bin/"
  night_unit=$(cat "$src/packaging/systemd/cinderlattice-maint@.service.in")
  ;;
esac
chmod 755 "$work/bin"/*

# The guide's blocks (node 1's) and the README's: the folders the night
# publishes into and its options file.
. "$src/tests/package/doc_block.sh"
guide=$src/docs/guide/league.md
readme=$src/README.md
folders=$(doc_block "$guide" 'sh machine' 'usermod -a -G ftn' || true)
binkd_config=$(doc_block "$guide" 'sh machine' '/etc/binkd/binkd.cfg' || true)
keygen=$(doc_block "$guide" 'sh machine' 'league keygen' || true)
league_file=$(doc_block "$guide" 'text' 'league ' || true)
league_options=$(doc_block "$guide" 'sh machine' '--league-file=' || true)
league_dropin=$(doc_block "$guide" 'sh machine' 'ReadWritePaths=' || true)
crontab=$(doc_block "$guide" 'sh machine' '| crontab -u bbs' || true)
web_folders=$(doc_block "$readme" 'sh machine' 'chgrp' || true)
night_options=$(doc_block "$readme" 'sh machine' '--publish=/var' | grep -v '^systemd-escape' | grep -v '^systemctl enable' || true)
for what in folders binkd_config keygen league_file league_options league_dropin crontab web_folders night_options; do
  [ -n "${!what}" ] || fail "no $what found in the guide or the README"
done
# The hourly job as cron runs it: the quoted line of the table, its five
# time fields left off.
import_job=$(grep -oE "'[^']*league import[^']*'" <<<"$crontab" | tr -d "'" | sed -E 's/^([^ ]+ +){5}//' || true)
[ -n "$import_job" ] || fail "the guide's table has no import job"
# The service's drop-in lets the night write every folder the league's
# options name.
writable=$(grep -oE 'ReadWritePaths=[^\]*' <<<"$league_dropin" | cut -d= -f2 || true)
for folder in $(grep -oE -- '--(outbound|inbound)=[^ ]+' <<<"$league_options" | cut -d= -f2); do
  [ -n "$writable" ] && [[ $folder/ == "$writable"/* ]] || fail "the guide's drop-in does not let the night write $folder"
done
game=/srv/bbs/doors/cinderlattice
instance=$(grep -oE '/etc/cinderlattice/[^ ]+\.conf' <<<"$night_options" | head -n 1 | sed 's|.*/||; s|\.conf$||' || true)
# The night as the service starts it, the programs from /usr/local/bin.
night_command=$(sed -n 's/^ExecStart=//p' <<<"$night_unit" | sed -E "s|^[^ ]*/cinderlattice |/usr/local/bin/cinderlattice |; s|%f|$game|g; s|%i|$instance|g")
[[ $night_command == "/usr/local/bin/cinderlattice nightly $game "* ]] || fail "the night's service runs '$night_command'"
# The names and keys of the league file's boards.
declare -A board_name
while read -r node name; do board_name[$node]=$name; done < <(sed -nE 's/^node ([0-9]+) "([^"]*)" .*/\1 \2/p' <<<"$league_file")
[ "${#board_name[@]}" = 3 ] || fail "the guide's league file does not list three boards"
inbound=/var/spool/ftn/league/in

# Node 1's commands for board K: each node number n of the example (in the
# mailer addresses, the hosts, the boxes, --node and the pair's password)
# becomes K's n-th, and the board's name (binkd's, the page's title) K's.
turn() {
  perl -pe 'BEGIN { $k = shift @ARGV } sub to { (($_[0] + $k - 2) % 3) + 1 }
    s{League-([123])-([123])\b}{"League-" . join("-", sort { $a <=> $b } (to($1), to($2)))}ge;
    s{(77:1/|bbs|to-|--node[ =])([123])\b}{$1 . to($2)}ge;' "$1" |
    sed "s/${board_name[1]}/${board_name[$1]}/g"
}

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

# The network: a bridge in a namespace of its own, a board on each port.
ip netns add "$hub"
ip -n "$hub" link add br0 type bridge
ip -n "$hub" link set br0 up
mount --bind "$work/ns" "$work/ns"
mount --make-private "$work/ns"
for k in 1 2 3; do
  ns=$(board_ns "$k")
  ip netns add "$ns"
  ip -n "$ns" link set lo up
  ip -n "$hub" link add "b$k" type veth peer name eth0 netns "$ns"
  ip -n "$hub" link set "b$k" master br0 up
  ip -n "$ns" addr add "10.77.0.$k/24" dev eth0
  ip -n "$ns" link set eth0 up

  # The board's own files: a copy of /etc that knows the three hosts, an
  # empty /var with what installing binkd made there, /run, /srv and /tmp.
  # The system log stays the machine's own: a socket there is covered.
  b=$work/board$k
  mkdir -p "$b/var/tmp" "$b/var/spool/ftn" "$b/var/log" "$b/run/lock" "$b/srv" "$b/tmp"
  chmod 1777 "$b/var/tmp" "$b/run/lock" "$b/tmp"
  cp -a /etc "$b/etc"
  for n in 1 2 3; do echo "10.77.0.$n bbs$n.example.org"; done >>"$b/etc/hosts"
  for folder in /var/spool/ftn/inb /var/spool/ftn/outb /var/log/binkd; do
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
done

# Each board: the game's account and a world of its own, the README's
# folders and night options, then the guide's folders, binkd's
# configuration and the key pair.
for k in 1 2 3; do
  on "$k" sh -c 'id bbs >/dev/null 2>&1 || useradd --system --user-group --no-create-home bbs'
  on "$k" install -d -o bbs -g bbs "$game"
  as "$k" bbs cinderlattice sample "$game" --records 120 --humans 30 --seed "$k"
  on "$k" sh -ec "$web_folders"
  on "$k" sh -ec "$(turn "$k" <<<"$night_options")"
  on "$k" sh -ec "$(turn "$k" <<<"$folders")"
  on "$k" sh -ec "$(turn "$k" <<<"$binkd_config")"
  as "$k" bbs sh -ec "$(turn "$k" <<<"$keygen")" >"$work/board$k.pub"
  cmp -s "$work/board$k.pub" "$work/board$k$game/league.key.pub" || fail "board $k: keygen's public key is not what cat showed"
done
# The coordinator's league file: the guide's, with each board's own key.
for k in 1 2 3; do
  sed -E "s|^(node $k \"[^\"]*\") .*|\1 $(cat "$work/board$k.pub")|" <<<"$league_file" >"$work/league.next"
  league_file=$(cat "$work/league.next")
done
# Each board saves it, and adds the league's options to its night's.
for k in 1 2 3; do
  as "$k" bbs sh -c "cat >$game/league.txt" <<<"$league_file"
  on "$k" sh -ec "$(turn "$k" <<<"$league_options")"
done

# binkd as Debian's service runs it: its command line, account and groups.
unit=$(cat /lib/systemd/system/binkd.service)
binkd_command=$(sed -n 's/^ExecStart=//p' <<<"$unit")
binkd_account=$(sed -n 's/^User=//p' <<<"$unit")
[ -n "$binkd_command" ] && [ "$binkd_account" = ftn ] || fail "binkd's service runs '$binkd_command' as '$binkd_account'"
for k in 1 2 3; do
  as "$k" ftn binkd -d /etc/binkd/binkd.cfg >"$work/board$k.config" 2>&1 ||
    fail "board $k: binkd refuses the guide's configuration: $(tail -n 3 "$work/board$k.config")"
  # A bound on its life, should this script be killed before its trap runs.
  as "$k" ftn timeout 900 $binkd_command >"$work/board$k.binkd" 2>&1 &
done
for k in 1 2 3; do
  for _ in $(seq 100); do
    [ -z "$(on "$k" ss -Hltn 'sport = :24554')" ] || continue 2
    sleep 0.1
  done
  fail "board $k: binkd does not listen: $(cat "$work/board$k.binkd")"
done
say "three boards, each with binkd listening on 10.77.0.K:24554"

# The files in a board's folder (names only, not those binkd hides).
files_in() { find "$work/board$1/var/spool/ftn/league/$2" -mindepth 1 -maxdepth 1 ! -name '.*' ! -name refused -printf '%f\n' | sort; }
refused() {
  local folder=$work/board$1$inbound/refused
  [ ! -d "$folder" ] || ls -A "$folder"
}
today=$(date +%F)
for back in 2 1 0; do
  night=$(date -d "$today -$back days" +%F)
  stamp=${night//-/}
  # The night of each board in turn, as its service starts it at 04:30: the
  # league's step sends it and takes in what has come, its own packet first.
  declare -A taken=()
  for k in 1 2 3; do
    on "$k" timeout 300 faketime "$night 04:30:00" $night_command 2>"$work/night.err" ||
      fail "board $k: the night of $night failed: $(cat "$work/night.err")"
    sent=$(sed -nE 's/^cinderlattice: nightly: league: sent ([^;]*);.*/\1/p' "$work/night.err")
    [ "$(tr ',' '\n' <<<"$sent" | grep -c "/cl$k-$stamp-[0-9]*\.league\$")" = 3 ] ||
      fail "board $k: the night of $night did not send its packet into its three folders: $(cat "$work/night.err")"
    taken[$k]=$(sed -nE 's/^cinderlattice: nightly: league: .*packets taken: ([0-9]+).*/\1/p' "$work/night.err")
    [ -n "${taken[$k]}" ] || fail "board $k: the night of $night says nothing of the packets it took: $(cat "$work/night.err")"
    [ -z "$(refused "$k")" ] || fail "board $k: the night of $night refused $(refused "$k")"
  done
  # binkd empties every box within two minutes.
  for _ in $(seq 600); do
    waiting=
    for k in 1 2 3; do
      for n in 1 2 3; do
        [ "$n" = "$k" ] || [ -z "$(files_in "$k" "to-$n")" ] || waiting="$waiting board $k to-$n"
      done
    done
    [ -n "$waiting" ] || break
    sleep 0.2
  done
  [ -z "$waiting" ] ||
    fail "night $night: binkd did not deliver from$waiting within two minutes: $(tail -n 20 "$work/board1/var/log/binkd/binkd")"
  # What each night took and what has come since are the three boards'
  # packets of the night, whole, in the group, readable by the game's
  # account; a packet on two boards is the same on both.
  for k in 1 2 3; do
    arrived=$(files_in "$k" in)
    # Only other boards' packets of this night: the night took its own.
    if [ -n "$arrived" ] && { grep -vq "^cl[123]-$stamp-[0-9]*\.league\$" <<<"$arrived" || grep -q "^cl$k-" <<<"$arrived"; }; then
      fail "board $k: in holds $(tr '\n' ' ' <<<"$arrived")"
    fi
    [ $((taken[$k] + $(grep -c . <<<"$arrived"))) = 3 ] ||
      fail "board $k: the night took ${taken[$k]} packets, and then came $(tr '\n' ' ' <<<"$arrived")"
    for packet in $arrived; do
      file=$work/board$k$inbound/$packet
      [ "$(stat -c %G "$file")" = ftn ] || fail "board $k: $packet is not in the group ftn"
      as "$k" bbs test -r "$inbound/$packet" || fail "board $k: bbs cannot read $packet"
      for n in 1 2 3; do
        [ ! -e "$work/board$n$inbound/$packet" ] || cmp -s "$file" "$work/board$n$inbound/$packet" ||
          fail "$packet differs between boards $k and $n"
      done
    done
  done
  # The guide's hourly job, at 05:15, takes the rest and refuses none. The
  # pages it makes say they were made at 05:15:00 on every board, however
  # long it takes.
  made=$(date -d "$night 05:15:00" +%s)
  for k in 1 2 3; do
    as "$k" bbs env SOURCE_DATE_EPOCH="$made" timeout 300 faketime "$night 05:15:00" \
      sh -ec "$(turn "$k" <<<"$import_job")" 2>"$work/import.err" ||
      fail "board $k: the import job failed: $(cat "$work/import.err")"
    [ ! -s "$work/import.err" ] || fail "board $k: the import job said: $(cat "$work/import.err")"
    [ -z "$(files_in "$k" in)" ] || fail "board $k: the import job left $(files_in "$k" in | tr '\n' ' ')"
    [ -z "$(refused "$k")" ] || fail "board $k: the import job refused $(refused "$k")"
  done
  say "night $night: each board's packet reached the others through binkd, and each board took all three"
done

# A caller that is not a link, or a link's address with a wrong password,
# never reaches the league's folder: from board 3's network, binkd calls
# board 1 as node 9, unlisted, then as node 2 with another password.
impostor=$work/board3/var/impostor
for as_node in 9:- 2:Wrong-2-1; do
  rm -rf "$impostor"
  install -d "$impostor/box" "$impostor/bso" "$impostor/in"
  echo "not from a link" >"$impostor/box/cl${as_node%%:*}-$stamp-1.league"
  printf '%s\n' "domain cinderleague /var/impostor/bso 77" "address 77:1/${as_node%%:*}@cinderleague" \
    'sysname "Impostor"' 'sysop "Impostor"' 'location "Nowhere"' 'nodeinfo 115200,TCP,BINKP' \
    "log /var/impostor/log" 'inbound /var/impostor/in' 'connect-timeout 10' \
    "node 77:1/1@cinderleague bbs1.example.org ${as_node#*:} c /var/impostor/box" >"$impostor/binkd.cfg"
  on 3 timeout 60 binkd -q -p -P 77:1/1@cinderleague /var/impostor/binkd.cfg >/dev/null 2>&1 || true
  [ -z "$(files_in 1 in)" ] || fail "board 1 took $(files_in 1 in) from a caller as node ${as_node%%:*} into the league's folder"
done
[ -n "$(ls -A "$impostor/box")" ] || fail "a caller with a wrong password for node 2 could send"
[ -n "$(ls -A "$work/board1/var/spool/ftn/inb")" ] || fail "the unlisted caller's file did not reach binkd's own inbound"
say "an unlisted caller's file went to binkd's own inbound, and a wrong password sent nothing"

# The league's page and screen are the same on every board, and the page's
# table holds every board's players of the last night, ranked by score.
page=/var/www/html/cinderlattice/league.html
for k in 2 3; do
  cmp -s "$work/board1$page" "$work/board$k$page" || fail "board $k's league page differs from board 1's"
  cmp -s "$work/board1$game/LEAGUE.ANS" "$work/board$k$game/LEAGUE.ANS" || fail "board $k's LEAGUE.ANS differs from board 1's"
done
for k in 1 2 3; do
  as "$k" bbs cinderlattice history "$game" --night "$night" --json |
    jq -r --arg board "${board_name[$k]}" '"\(.name)|\($board)|\(.score)"'
done | sort >"$work/expected"
# The page's table of players, a row a line: name, board, score.
perl -0ne 'my ($table) = m{<table id="players">(.*?)</table>}s or exit 1;
  for my $row ($table =~ m{<tr>(.*?)</tr>}gs) {
    my @cells = map { s/<[^>]*>//gr } ($row =~ m{<td[^>]*>(.*?)</td>}gs);
    next unless @cells == 6;
    s/&lt;/</g, s/&gt;/>/g, s/&quot;/"/g, s/&#39;/\x27/g, s/&amp;/&/g for @cells;
    $cells[5] =~ tr/,//d;
    print "$cells[2]|$cells[3]|$cells[5]\n" }' "$work/board1$page" >"$work/listed" ||
  fail "the league page has no table of players"
sort -t '|' -k3,3nr -s "$work/listed" | cmp -s - "$work/listed" || fail "the league page is not ranked by score"
sort "$work/listed" | cmp -s - "$work/expected" ||
  fail "the league page does not list the boards' players: $(sort "$work/listed" | diff - "$work/expected")"
say "the league page and screen are the same on all three boards, and the page ranks the $(grep -c . "$work/expected") players of all three"
