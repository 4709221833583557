#!/usr/bin/env bash
# league_binkd.sh [PROGRAMS...]: the guide's league (docs/guide/league.md) on
# three boards of this machine, Debian's binkd carrying the packets between
# them. PROGRAMS is the Debian packages or a folder holding cinderlattice and
# cinderlattice-maint (default: build). Each board has a network namespace
# of its own, joined to the others' by a bridge in another (10.77.0.0/24,
# nothing else reachable), and a mount namespace of its own with its own
# /etc (a copy), /var (root's /var/spool and binkd's folders, as Debian has
# them), /run, /srv and /tmp, the programs as /usr/local/bin.
# There each board is set up as the README and the guide say, their
# commands read from them (the guide's are node 1's; the node numbers are
# turned round for boards 2 and 3). Their systemctl lines are left out,
# since the namespaces share the machine's systemd: binkd runs as its
# service would, started and stopped by this script, and its drop-in and
# the night's must let each write every folder it is given. crontab keeps
# its table in the board's /var.
# Nights go round, each at 04:30 of a day of its own (faketime): the night
# as the service starts it, with the league's options, binkd's calls, the
# guide's cron job for the league's packets once binkd has delivered them
# (the league's step alone, as the path unit starts it). After three nights in which every packet
# reaches every board and none is refused, binkd's account (a caller who
# broke binkd has it) turns on the boards for a fourth: it cannot rename
# or replace the league's folders; on board 1, laid out as the earlier
# guide did, inside binkd's own folder, it puts a folder of its own with
# links in their place, and the night writes and moves nothing through
# them, ends with 68 and names the guide's block that moves the folders,
# which is then run; on board 2 it swaps the refused packets' folder for a
# link in a loop while the night refuses a packet it planted; on board 3
# it plants a folder by a packet's name. Nothing lands outside the league's
# folders, and a fifth night goes round on all three as the first did. The
# three league pages must then be the same, ranking all the boards'
# players by score. Then the
# league goes through a hub, as the guide's "Through a hub" sets it up: a
# fourth place, the hub alone, relaying from its crontab's job, each board
# linked to it alone; two nights, without and with binkd's compression, each
# packet taken once on every board, none refused, the bytes on the hub's link
# printed, and every board's league table the hub's. Needs root.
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
missing() {
  [ -z "${CI:-}" ] || fail "$1 is needed in CI, but $2"
  say "skipped: $1: $2"
  exit 0
}
for facility in netns binkd setpriv faketime jq; do
  why=$("$src/tests/support/facility" "$facility") && continue
  missing "$facility" "$why"
done
# binkd's account swaps names with renameat2 through perl's syscall: the
# call's number from the machine's headers, or else this architecture's.
renameat2=$(perl -e 'require "syscall.ph"; print &SYS_renameat2' 2>/dev/null || true)
if [ -z "$renameat2" ]; then
  case $(uname -m) in
  x86_64) renameat2=316 ;;
  aarch64) renameat2=276 ;;
  *) missing renameat2 "its number for perl's syscall is not known on $(uname -m)" ;;
  esac
fi
# Exchanges two names (RENAME_EXCHANGE); on failure, says why.
exchange='my ($call, $from, $to) = @ARGV;
  syscall($call + 0, -100, $from, -100, $to, 2) == 0 or die "$!\n"'
# The same again and again until STOP exists, and once more after: how
# often each outcome came, and the last. STARTED marks the first.
swapping='my ($call, $from, $to, $started, $stop) = @ARGV;
  my (%seen, $last);
  open(my $mark, ">", $started) or die "$started: $!\n";
  close $mark;
  for (;;) {
    my $stopping = -e $stop;
    $last = syscall($call + 0, -100, $from, -100, $to, 2) == 0 ? "exchanged"
      : $!{ENOENT} ? "ENOENT" : $!{EPERM} ? "EPERM" : "errno " . ($! + 0);
    $seen{$last}++;
    last if $stopping;
  }
  print "$_ $seen{$_}\n" for sort keys %seen;
  print "last $last\n"'

work=$(mktemp -d /tmp/league-binkd.XXXXXX)
id=${work##*.}
hub=cl-hub-$id
board_ns() { echo "cl-b$1-$id"; }
. "$src/tests/package/league_lib.sh"
cleanup() { remove_league "1 2 3 4" "$hub"; }
trap cleanup EXIT
trap 'exit 1' INT TERM HUP

# The exchange works on this file system, so that a swap below fails only
# for want of permission.
mkdir -p "$work/probe/a" "$work/probe/b"
touch "$work/probe/a/mark"
why=$(perl -e "$exchange" "$renameat2" "$work/probe/a" "$work/probe/b" 2>&1) && [ -e "$work/probe/b/mark" ] ||
  missing renameat2 "exchanging two folders' names fails here: $why"
rm -rf "$work/probe"

# The programs under test, and the night's service as it would start them.
mkdir -p "$work/ns"
take_programs "$programs" "${@:2}"

# The guide's blocks (node 1's) and the README's: the folders the night
# publishes into and its options file. Where a line recurs in the block
# that moves the folders, the block is taken from its own section.
. "$src/tests/package/doc_block.sh"
guide=$src/docs/guide/league.md
readme=$src/README.md
folders=$(doc_block "$guide" 'sh machine' 'usermod -a -G ftn' || true)
binkd_dropin=$(doc_block <(section "$guide" 'Two accounts and the folders they share') 'sh machine' 'binkd.service.d' || true)
binkd_config=$(doc_block "$guide" 'sh machine' 'cat >/etc/binkd/binkd.cfg' || true)
keygen=$(doc_block "$guide" 'sh machine' 'league keygen' || true)
league_file=$(doc_block "$guide" 'text' 'league ' || true)
league_options=$(doc_block "$guide" 'sh machine' '--league-file=' || true)
league_dropin=$(doc_block <(section "$guide" "The league's night") 'sh machine' 'ReadWritePaths=' || true)
crontab=$(doc_block "$src/docs/guide/scheduling.md" 'sh machine' '--league-only' || true)
moving=$(doc_block <(section "$guide" "Moving the league's folders") 'sh machine' 'systemctl stop binkd' || true)
web_folders=$(doc_block "$readme" 'sh machine' 'chgrp' || true)
night_options=$(doc_block "$readme" 'sh machine' '--publish=/var' | grep -v '^systemd-escape' || true)
for what in folders binkd_dropin binkd_config keygen league_file league_options league_dropin crontab moving web_folders night_options; do
  [ -n "${!what}" ] || fail "no $what found in the guide or the README"
done
# The league's job as cron runs it: the quoted line of the table, its five
# time fields left off.
import_job=$(grep -oE "'[^']*--league-only[^']*'" <<<"$crontab" | tr -d "'" | sed -E 's/^([^ ]+ +){5}//' || true)
[ -n "$import_job" ] || fail "the guide's table has no job for the league's packets"
# Whether a unit that may write the folders WRITABLE... may write FOLDER.
may_write() {
  local folder=$1 writable
  shift
  for writable; do [[ $folder/ == "${writable%/}"/* ]] && return 0; done
  return 1
}
# A drop-in's folders, as its printf line writes them.
dropin_folders() { grep -oE 'ReadWritePaths=[^\ ]*' | cut -d= -f2 | sed 's/^-//' || true; }
# The night's drop-in lets it write every folder the league's options name.
writable=$(dropin_folders <<<"$league_dropin")
for folder in $(grep -oE -- '--(outbound|inbound)=[^ ]+' <<<"$league_options" | cut -d= -f2); do
  may_write "$folder" $writable || fail "the guide's drop-in does not let the night write $folder"
done
# binkd's service, with its drop-in, may write every folder binkd's
# configuration names: its log's, its inbound, the league's outbound and
# each link's two boxes.
unit=$(cat /lib/systemd/system/binkd.service)
writable="$(sed -n 's/^ReadWritePaths=//p' <<<"$unit" | tr ' ' '\n' | sed 's/^-//') $(dropin_folders <<<"$binkd_dropin")"
binkd_folders=$(sed -nE 's/^(log|inbound|domain|node) //p' <<<"$binkd_config" | grep -oE '(^| )/[^ ]+' | tr -d ' ')
for folder in $binkd_folders; do
  may_write "$folder" $writable || fail "binkd's service with the guide's drop-in may not write $folder"
done
# Its links' boxes are the night's: each outbound folder, and the inbound.
for folder in $(grep -oE -- '--(outbound|inbound)=[^ ]+' <<<"$league_options" | cut -d= -f2); do
  grep -qx -- "$folder" <<<"$binkd_folders" || fail "the guide's binkd.cfg has no box $folder"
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
# The league's folders, as the options name them: the inbound and the
# folder it and the boxes lie in; binkd's own outbound for the league.
inbound=$(grep -oE -- '--inbound=[^ ]+' <<<"$league_options" | cut -d= -f2 || true)
spool=${inbound%/*}
domain_outbound=$(sed -nE 's/^domain [^ ]+ ([^ ]+) .*/\1/p' <<<"$binkd_config")
[ -n "$inbound" ] && [ -n "$spool" ] && [ -n "$domain_outbound" ] || fail "the guide names no inbound or no league outbound"

# Node 1's commands for board K: each node number n of the example (in the
# mailer addresses, the hosts, the boxes, --node and the pair's password)
# becomes K's n-th, and the board's name (binkd's, the page's title) K's.
turn() {
  # The hub's blocks are its own.
  [ "$1" != 4 ] || { cat; return; }
  perl -pe 'BEGIN { $k = shift @ARGV } sub to { (($_[0] + $k - 2) % 3) + 1 }
    s{League-([123])-100\b}{"League-" . to($1) . "-100"}ge;
    s{League-([123])-([123])\b}{"League-" . join("-", sort { $a <=> $b } (to($1), to($2)))}ge;
    s{(77:1/|bbs|to-|--node[ =])([123])\b}{$1 . to($2)}ge;' "$1" |
    sed "s/${board_name[1]}/${board_name[$1]}/g"
}

# A block as board K's sysop runs it, as root, its systemctl lines left to
# this script; "typed" runs it as at a prompt, not stopping at a failure.
sysop() {
  local k=$1 block=$2 stop=-e
  [ "${3:-}" != typed ] || stop=
  on "$k" sh $stop -c "$crontab_shim
$(turn "$k" <<<"$block" | grep -v '^systemctl ' || true)"
}

# The network: a bridge in a namespace of its own, a board on each port.
ip netns add "$hub"
ip -n "$hub" link add br0 type bridge
ip -n "$hub" link set br0 up
mount --bind "$work/ns" "$work/ns"
mount --make-private "$work/ns"
# Place K (the league's hub is place 4, hub.example.org) on the bridge.
place() {
  local k=$1 ns b folder n
  ns=$(board_ns "$k")
  ip netns add "$ns"
  ip -n "$ns" link set lo up
  ip -n "$hub" link add "b$k" type veth peer name eth0 netns "$ns"
  ip -n "$hub" link set "b$k" master br0 up
  ip -n "$ns" addr add "10.77.0.$k/24" dev eth0
  ip -n "$ns" link set eth0 up

  # The board's own files: a copy of /etc that knows the three hosts and the
  # hub's.
  own_files "$k" "$(for n in 1 2 3; do echo "10.77.0.$n bbs$n.example.org"; done)
10.77.0.4 hub.example.org"
}
for k in 1 2 3; do place "$k"; done

# Each board: the game's account and a world of its own, the README's
# folders and night options, then the guide's folders, binkd's drop-in and
# configuration and the key pair.
for k in 1 2 3; do
  on "$k" sh -c 'id bbs >/dev/null 2>&1 || useradd --system --user-group --no-create-home bbs'
  on "$k" install -d -o bbs -g bbs "$game"
  as "$k" bbs cinderlattice sample "$game" --records 120 --humans 30 --seed "$k"
  sysop "$k" "$web_folders"
  sysop "$k" "$night_options"
  sysop "$k" "$folders"
  sysop "$k" "$binkd_dropin"
  sysop "$k" "$binkd_config"
  as "$k" bbs sh -ec "$(turn "$k" <<<"$keygen")" >"$work/board$k.pub"
  cmp -s "$work/board$k.pub" "$work/board$k$game/league.key.pub" || fail "board $k: keygen's public key is not what cat showed"
done
# The coordinator's league file: the guide's, with each board's own key.
for k in 1 2 3; do
  sed -E "s|^(node $k \"[^\"]*\") .*|\1 $(cat "$work/board$k.pub")|" <<<"$league_file" >"$work/league.next"
  league_file=$(cat "$work/league.next")
done
# Each board saves it, adds the league's options to its night's and the
# drop-in, and the league's job to the game account's table.
for k in 1 2 3; do
  as "$k" bbs sh -c "cat >$game/league.txt" <<<"$league_file"
  sysop "$k" "$league_options"
  sysop "$k" "$league_dropin"
  sysop "$k" "$crontab" typed 2>/dev/null
  [ "$(grep -c -- '--league-only' "$work/board$k/var/spool/cron/crontabs/bbs")" = 1 ] ||
    fail "board $k: the guide's crontab line did not add the league's job: $(cat "$work/board$k/var/spool/cron/crontabs/bbs")"
done

# binkd as Debian's service runs it (league_lib.sh): its command line,
# account and groups.
[ -n "$binkd_command" ] && [ "$binkd_account" = ftn ] || fail "binkd's service runs '$binkd_command' as '$binkd_account'"
for k in 1 2 3; do start_binkd "$k"; done
for k in 1 2 3; do listening "$k"; done
say "three boards, each with binkd listening on 10.77.0.K:24554"

# The files in a board's league folder (names only, not those binkd hides).
files_in() { find "$work/board$1$spool/$2" -mindepth 1 -maxdepth 1 ! -name '.*' ! -name refused -printf '%f\n' | sort; }
refused() {
  local folder=$work/board$1$inbound/refused
  [ ! -d "$folder" ] || ls -A "$folder"
}
# A packet's name, or one being written, on board K anywhere but the
# league's folders, binkd's own inbound and the impostor's folder below,
# and the game account's folder of packets of its own (which its case
# looks at whole).
kept=/var/lib/bbs/packets
strays() {
  local b=$work/board$1
  find "$b" \( -path "$b$spool" -o -path "$b/var/spool/ftn/inb" -o -path "$b/var/impostor" -o -path "$b$kept" \) -prune \
    -o \( -name 'cl[0-9]*.league*' -o -name '.cl[0-9]*.league*' \) -print
}
# A folder's names, kinds and contents.
tree_of() { (cd "$1" && find . -printf '%y %m %u %p\n' | sort && find . -type f -exec sha256sum {} + | sort); }

# Board K's night of NIGHT as its service starts it at 04:30; what it said
# is in night.err.
night_on() { on "$1" timeout 300 faketime "$2 04:30:00" $night_command 2>"$work/night.err"; }
# A night that ran sent its packet into its three folders and says how
# many packets it took (taken[K]).
declare -A taken
sent_and_took() {
  local k=$1 night=$2 sent
  sent=$(sed -nE 's/^cinderlattice: nightly: league: sent ([^;]*);.*/\1/p' "$work/night.err")
  [ "$(tr ',' '\n' <<<"$sent" | grep -c "/cl$k-${night//-/}-[0-9]*\.league\$")" = 3 ] ||
    fail "board $k: the night of $night did not send its packet into its three folders: $(cat "$work/night.err")"
  taken[$k]=$(sed -nE 's/^cinderlattice: nightly: league: .*packets taken: ([0-9]+).*/\1/p' "$work/night.err")
  [ -n "${taken[$k]}" ] || fail "board $k: the night of $night says nothing of the packets it took: $(cat "$work/night.err")"
}
# binkd empties every box within two minutes.
delivered() {
  local waiting k n
  for _ in $(seq 600); do
    waiting=
    for k in 1 2 3; do
      for n in 1 2 3; do
        [ "$n" = "$k" ] || [ -z "$(files_in "$k" "to-$n")" ] || waiting="$waiting board $k to-$n"
      done
    done
    [ -n "$waiting" ] || return 0
    sleep 0.2
  done
  fail "night $1: binkd did not deliver from$waiting within two minutes: $(tail -n 20 "$work/board1/var/log/binkd/binkd")"
}
# What each night took and what has come since are the packets of the
# night of the boards SENDERS ("123"), whole, in the group, readable by the
# game's account; a packet on two boards is the same on both.
arrivals() {
  local night=$1 senders=$2 stamp=${1//-/} k n arrived packet file
  for k in 1 2 3; do
    arrived=$(files_in "$k" in)
    # Only other boards' packets of this night: the night took its own.
    if [ -n "$arrived" ] && { grep -vq "^cl[$senders]-$stamp-[0-9]*\.league\$" <<<"$arrived" || grep -q "^cl$k-" <<<"$arrived"; }; then
      fail "board $k: in holds $(tr '\n' ' ' <<<"$arrived")"
    fi
    [ $((taken[$k] + $(grep -c . <<<"$arrived"))) = "${#senders}" ] ||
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
}
# The guide's job for the league's packets, run at 05:15 as cron would
# once binkd has delivered them, takes the rest, refuses none and prints
# nothing. The pages it makes say they were made at 05:15:00, however long
# it takes.
league_job() {
  local night=$1 made k
  made=$(date -d "$night 05:15:00" +%s)
  for k in 1 2 3; do
    as "$k" bbs env SOURCE_DATE_EPOCH="$made" timeout 300 faketime "$night 05:15:00" \
      sh -ec "$(turn "$k" <<<"$import_job")" 2>"$work/import.err" ||
      fail "board $k: the league's job failed: $(cat "$work/import.err")"
    [ ! -s "$work/import.err" ] || fail "board $k: the league's job said: $(cat "$work/import.err")"
    [ -z "$(files_in "$k" in)" ] || fail "board $k: the league's job left $(files_in "$k" in | tr '\n' ' ')"
    [ -z "$(refused "$k")" ] || fail "board $k: the league's job refused $(refused "$k")"
  done
}
# A night of every board in turn, as its service starts it at 04:30: the
# league's step sends it and takes in what has come, its own packet first.
round() {
  local night=$1 k
  taken=()
  for k in 1 2 3; do
    night_on "$k" "$night" || fail "board $k: the night of $night failed: $(cat "$work/night.err")"
    sent_and_took "$k" "$night"
    [ -z "$(refused "$k")" ] || fail "board $k: the night of $night refused $(refused "$k")"
  done
  delivered "$night"
  arrivals "$night" 123
  league_job "$night"
  for k in 1 2 3; do [ -z "$(strays "$k")" ] || fail "board $k: packets outside the league's folders: $(strays "$k")"; done
  say "night $night: each board's packet reached the others through binkd, and each board took all three"
}

today=$(date +%F)
day() { date -d "$today -$1 days" +%F; }
for back in 4 3 2; do round "$(day "$back")"; done
night=$(day 2)
stamp=${night//-/}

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

# The fourth night: binkd's account turns on the boards.
night=$(day 1)
stamp=${night//-/}
taken=()

# It may fill and empty the league's folders, but not rename or replace
# them, nor add to the folder they lie in: on boards 2 and 3, with a folder
# of its own whose links would aim the night elsewhere, each try fails
# for want of permission.
for k in 2 3; do
  before=$(stat -c '%n %i %U %G %a' "$work/board$k$spool" "$work/board$k$spool"/*)
  as "$k" ftn sh -ec 'mkdir /var/spool/ftn/own; for name in in to-1 to-2 to-3; do ln -s /var/lib/bbs "/var/spool/ftn/own/$name"; done'
  box=$(grep -oE -- '--outbound=[^ ]*/to-[0-9]+' <<<"$(turn "$k" <<<"$league_options")" | head -n 1 | cut -d= -f2)
  for try in "mv -T $inbound /var/spool/ftn/in.away" "mv -T $box /var/spool/ftn/box.away" "mv -T $inbound $spool/in.away" \
    "mv -T /var/spool/ftn/own $inbound" "mkdir $spool/own" "ln -s /var/spool/ftn/own $spool/own"; do
    ! as "$k" ftn sh -c "$try" 2>"$work/try.err" || fail "board $k: binkd's account could $try"
    grep -q 'Permission denied' "$work/try.err" || fail "board $k: $try failed, but not for want of permission: $(cat "$work/try.err")"
  done
  for folder in "$inbound" "$box"; do
    why=$(as "$k" ftn perl -e "$exchange" "$renameat2" /var/spool/ftn/own "$folder" 2>&1) &&
      fail "board $k: binkd's account could exchange its own folder with $folder"
    [ "$why" = "Permission denied" ] || fail "board $k: exchanging its folder with $folder failed, but not for want of permission: $why"
  done
  [ "$(stat -c '%n %i %U %G %a' "$work/board$k$spool" "$work/board$k$spool"/*)" = "$before" ] ||
    fail "board $k: the league's folders changed under binkd's account"
done
say "binkd's account can neither rename nor replace the league's folders, nor add to the folder they lie in"

# Board 1 laid out as the earlier guide did: the league's folders inside
# binkd's own, and binkd's configuration, the night's options and drop-in
# and the league's job naming them there, binkd's drop-in not yet made. binkd
# is stopped while its configuration changes, as the guide has it (it
# would end when its configuration changed under it).
stop_binkd 1
b1=$work/board1
night_dropin_file=$(grep -oE '>/etc/systemd/system/[^ ]+' <<<"$league_dropin" | tr -d '>')
binkd_dropin_file=$(grep -oE '>/etc/systemd/system/[^ ]+' <<<"$binkd_dropin" | tr -d '>')
naming="/etc/binkd/binkd.cfg /etc/cinderlattice/$instance.conf $night_dropin_file /var/spool/cron/crontabs/bbs"
laid_out="$naming $binkd_dropin_file"
# What today's guide gives, for the move to be held to.
mkdir "$work/today"
for file in $laid_out; do cp "$b1$file" "$work/today/${file//\//_}"; done
folder_modes() { (cd "$work/board$1" && stat -c '%n %U %G %a' ."$spool" ."$spool"/* ."$domain_outbound"); }
folder_modes 1 >"$work/today/folders"
on 1 sh -ec "rm -r $spool $domain_outbound ${binkd_dropin_file%/*}
  # The earlier guide's folders,
  install -d -o ftn -g ftn -m 2770 /var/spool/ftn/league/in /var/spool/ftn/league/to-2 /var/spool/ftn/league/to-3
  install -d -o ftn -g ftn -m 750 /var/spool/ftn/league/bso
  # and its files: today's, with the folders where it had them.
  sed -i 's|$domain_outbound|/var/spool/ftn/league/bso|; s|$spool|/var/spool/ftn/league|g' $naming"
grep -q '^node 77:1/2@cinderleague .* /var/spool/ftn/league/to-2 /var/spool/ftn/league/in$' "$b1/etc/binkd/binkd.cfg" ||
  fail "board 1: the earlier guide's binkd.cfg is not as it was: $(cat "$b1/etc/binkd/binkd.cfg")"
# A folder of the game account's own, with packets in it.
on 1 install -d -o bbs -g bbs /var/lib/bbs "$kept"
for n in 2 3; do as 1 bbs sh -c "echo 'a packet the game account keeps' >$kept/cl$n-$stamp-7.league"; done
# binkd's account puts its own folder in place of the league's, its
# inbound a link to that folder of packets, its boxes links to the web
# folder and to the game's.
as 1 ftn sh -ec "mv /var/spool/ftn/league /var/spool/ftn/league.away
  mkdir /var/spool/ftn/league
  ln -s $kept /var/spool/ftn/league/in
  ln -s /var/www/html/cinderlattice /var/spool/ftn/league/to-2
  ln -s $game /var/spool/ftn/league/to-3" || fail "board 1: binkd's account could not replace the earlier guide's folders"
kept_before=$(tree_of "$b1$kept")
# A packet, or one being written, in the web folder.
web_packets() {
  local web=$b1/var/www/html/cinderlattice
  find "$web" -name '*.league*' -o -name '.cl*'
  grep -rlF '{"format":1,"league":' "$web" || true
}
[ -z "$(web_packets)" ] || fail "board 1: the web folder holds packets already: $(web_packets)"
status=0
night_on 1 "$night" || status=$?
[ "$status" = 68 ] ||
  fail "board 1: the night on the earlier guide's folders ended with $status, not 68 (the league's step refused): $(cat "$work/night.err")"
grep -F "Moving the league's folders" "$work/night.err" | grep -qF '/var/spool/ftn:' ||
  fail "board 1: the night names neither binkd's folder nor the guide's block that moves the league's: $(cat "$work/night.err")"
as 1 bbs cinderlattice history "$game" --night "$night" --json >/dev/null ||
  fail "board 1: the night of $night is not recorded, though only its league step failed"
[ -z "$(web_packets)" ] || fail "board 1: the night wrote into the web folder: $(web_packets)"
[ "$(tree_of "$b1$kept")" = "$kept_before" ] || fail "board 1: the night changed the game account's folder of packets: $(tree_of "$b1$kept")"
[ -z "$(strays 1)" ] || fail "board 1: the night left packets outside the league's folders: $(strays 1)"
# So does the league's job, as cron runs it from the table, with the
# night's options naming the old folders: its import refuses the inbound,
# and nothing is taken through the link.
old_job=$(grep -- '--league-only' "$b1/var/spool/cron/crontabs/bbs" | sed -E 's/^([^ ]+ +){5}//')
as 1 bbs timeout 300 faketime "$night 05:15:00" sh -c "$old_job" 2>"$work/import.err" || true
grep -F "Moving the league's folders" "$work/import.err" | grep -F '/var/spool/ftn:' | grep -qF /var/spool/ftn/league/in ||
  fail "board 1: the league's job does not refuse its inbound for the way to it: $(cat "$work/import.err")"
[ -z "$(web_packets)" ] || fail "board 1: the league's job wrote into the web folder: $(web_packets)"
[ "$(tree_of "$b1$kept")" = "$kept_before" ] || fail "board 1: the league's job changed the game account's folder of packets: $(tree_of "$b1$kept")"
[ -z "$(strays 1)" ] || fail "board 1: the league's job left packets outside the league's folders: $(strays 1)"
# The guide's block that moves the folders, binkd stopped around it.
sysop 1 "$moving" || fail "board 1: the guide's block that moves the league's folders failed"
for file in $laid_out; do
  cmp -s "$b1$file" "$work/today/${file//\//_}" ||
    fail "board 1: after the move $file is not what today's guide gives: $(diff "$b1$file" "$work/today/${file//\//_}")"
done
folder_modes 1 | cmp -s - "$work/today/folders" ||
  fail "board 1: after the move the league's folders are not as today's guide makes them: $(folder_modes 1 | diff - "$work/today/folders")"
[ "$(tree_of "$b1$kept")" = "$kept_before" ] || fail "board 1: the move changed the game account's folder of packets: $(tree_of "$b1$kept")"
[ -z "$(strays 1)" ] || fail "board 1: the move left packets outside the league's folders: $(strays 1)"
start_binkd 1
listening 1
taken[1]=0
say "board 1, laid out by the earlier guide, its folder replaced by binkd's account's: the night and the league's job wrote and moved nothing through it, the night ended with 68 naming the guide's block that moves the folders, and the block moved them"

# Board 2: while its night refuses a packet binkd's account planted, that
# account tries again and again to swap the folder of refused packets for
# a link to a folder of the game account's. The sticky bit stops every
# swap; the packet goes into the folder of refused packets.
decoy=/var/lib/bbs/decoy
on 2 install -d -o bbs -g bbs /var/lib/bbs "$decoy"
bad=cl3-$stamp-9.league
as 2 ftn sh -ec "echo 'not a packet' >$inbound/$bad; ln -s $decoy $inbound/decoy"
as 2 ftn timeout 400 perl -e "$swapping" "$renameat2" "$inbound/refused" "$inbound/decoy" /tmp/swapping /tmp/swapped >"$work/swaps" 2>&1 &
swapper=$!
for _ in $(seq 100); do
  [ ! -e "$work/board2/tmp/swapping" ] || break
  sleep 0.1
done
[ -e "$work/board2/tmp/swapping" ] || fail "board 2: binkd's account's swaps did not start: $(cat "$work/swaps")"
status=0
night_on 2 "$night" || status=$?
touch "$work/board2/tmp/swapped"
wait "$swapper" || fail "board 2: binkd's account's swaps did not end: $(cat "$work/swaps")"
[ "$status" = 0 ] || fail "board 2: the night with a packet refused and its folder under swaps ended with $status: $(cat "$work/night.err")"
grep -qF "refused $bad" "$work/night.err" || fail "board 2: the night did not refuse $bad: $(cat "$work/night.err")"
grep -qx 'last EPERM' "$work/swaps" && ! grep -qvE '^(ENOENT|EPERM) [0-9]+$|^last EPERM$' "$work/swaps" ||
  fail "board 2: binkd's account's swaps of the folder of refused packets did not all fail for want of permission: $(cat "$work/swaps")"
[ "$(cat "$work/board2$inbound/refused/$bad" 2>/dev/null)" = 'not a packet' ] ||
  fail "board 2: $bad is not in the folder of refused packets: $(ls -lA "$work/board2$inbound" "$work/board2$inbound/refused")"
[ -z "$(ls -A "$work/board2$decoy")" ] || fail "board 2: the night wrote through the link: $(ls -A "$work/board2$decoy")"
sent_and_took 2 "$night"
[ -z "$(strays 2)" ] || fail "board 2: packets outside the league's folders: $(strays 2)"
# The sysop looks at the refused packet and removes it; binkd's account
# removes its link.
on 2 rm "$inbound/refused/$bad"
as 2 ftn rm "$inbound/decoy"
say "board 2: binkd's account's $(awk '$1 != "last" { n += $2 } END { print n }' "$work/swaps") swaps all failed, and the refused packet went into the folder of refused packets"

# Board 3: binkd's account plants a folder by a packet's name in the
# inbound. The night cannot move it aside, says it stays, and takes the
# packets beside it: its own and board 2's, which has come first.
for _ in $(seq 600); do
  ! files_in 3 in | grep -q "^cl2-$stamp-" || break
  sleep 0.2
done
files_in 3 in | grep -q "^cl2-$stamp-" || fail "board 3: board 2's packet did not come within two minutes"
as 3 ftn mkdir -m 755 "$inbound/x.league"
as 3 bbs rm "$game/LEAGUE.ANS"
status=0
night_on 3 "$night" || status=$?
[ "$status" = 0 ] || fail "board 3: the night with a folder by a packet's name in the inbound ended with $status: $(cat "$work/night.err")"
grep -F 'x.league' "$work/night.err" | grep -q 'stays where it is' ||
  fail "board 3: the night does not say the folder x.league stays: $(cat "$work/night.err")"
grep -qE '^cinderlattice: nightly: league: .*left in the inbound: 1\b' "$work/night.err" ||
  fail "board 3: the night's league line does not count the folder left in the inbound: $(cat "$work/night.err")"
[ -s "$work/board3$game/LEAGUE.ANS" ] || fail "board 3: the night did not write LEAGUE.ANS"
sent_and_took 3 "$night"
[ "${taken[3]}" = 2 ] || fail "board 3: the night took ${taken[3]} packets beside the folder, not its own and board 2's"
[ "$(files_in 3 in)" = x.league ] || fail "board 3: in holds $(files_in 3 in | tr '\n' ' ') after the night"
[ -z "$(strays 3)" ] || fail "board 3: packets outside the league's folders: $(strays 3)"
as 3 ftn rmdir "$inbound/x.league"
say "board 3: the night left the folder by a packet's name where it was, and took the packets beside it"

# Boards 2 and 3's packets go round, board 1's folders where they now are
# among them.
delivered "$night"
arrivals "$night" 23
league_job "$night"
say "night $night: boards 2 and 3's packets reached every board, board 1's moved folders too"

# The fifth night goes round on all three as the first did.
night=$today
round "$night"

# Each board's league pages and screen are what its league history gives
# under the board's own title, when they were made, and the league
# histories give the same on every board; the league's page ranks the best
# 100 of every board's players of the last night by score, and each
# board's own page lists every player of that board.
web=/var/www/html/cinderlattice
page=$web/league.html
league_files="LEAGUE.ANS league.html league-board-1.html league-board-2.html league-board-3.html"
back_link=' &#183; <a href="scores.html">standings</a>'
# Board K's league screen and pages from its league history into its FOLDER,
# under TITLE, made at EPOCH.
remade() {
  local k=$1 folder=$2 title=$3 epoch=$4
  as "$k" bbs sh -ec "rm -rf $folder && mkdir $folder
    export SOURCE_DATE_EPOCH=$epoch
    cinderlattice scores --league $game/league.sqlite --publish $folder --title '$title' >/dev/null
    cinderlattice scores --league $game/league.sqlite --format ansi --top 17 --title '$title' --output $folder/LEAGUE.ANS" ||
    fail "board $k: its league's pages cannot be made again"
}
for k in 1 2 3; do
  made=$(grep -oP 'class="made">Made <time datetime="\K[^"]+' "$work/board$k$page") ||
    fail "board $k's league page does not say when it was made"
  remade "$k" /tmp/own "${board_name[$k]}" "$(date -d "$made" +%s)"
  for file in $league_files; do
    published=$work/board$k$web/$file
    [ "$file" != LEAGUE.ANS ] || published=$work/board$k$game/$file
    # The night publishes the board's page beside the league's, and the
    # league's pages link back to it; alone, they have no such link.
    if [ "$file" != LEAGUE.ANS ]; then
      grep -qF "$back_link" "$published" || fail "board $k's $file does not link back to the board's page"
      sed "s|$back_link||" "$published" >"$work/unlinked"
      published=$work/unlinked
    fi
    cmp -s "$work/board$k/tmp/own/$file" "$published" ||
      fail "board $k's $file is not its league history's under the board's own title"
  done
  remade "$k" /tmp/alike "${board_name[1]}" "$(date -d "$night 05:15:00" +%s)"
  for file in $league_files; do
    cmp -s "$work/board1/tmp/alike/$file" "$work/board$k/tmp/alike/$file" || fail "board $k's $file differs from board 1's"
  done
done
for k in 1 2 3; do
  as "$k" bbs cinderlattice history "$game" --night "$night" --json |
    jq -r --arg board "${board_name[$k]}" '"\(.name)|\($board)|\(.score)"' >"$work/expected$k"
done
sort "$work/expected1" "$work/expected2" "$work/expected3" >"$work/expected"
# A page's table of players, a row a line: name, board (on the league's
# page, CELLS 6) and score.
rows() {
  perl -0ne 'my ($table) = m{<table id="players">(.*?)</table>}s or exit 1;
    for my $row ($table =~ m{<tr>(.*?)</tr>}gs) {
      my @cells = map { s/<[^>]*>//gr } ($row =~ m{<td[^>]*>(.*?)</td>}gs);
      next unless @cells == $ENV{CELLS};
      s/&lt;/</g, s/&gt;/>/g, s/&quot;/"/g, s/&#39;/\x27/g, s/&amp;/&/g for @cells;
      $cells[-1] =~ tr/,//d;
      print $ENV{CELLS} == 6 ? "$cells[2]|$cells[3]|$cells[5]\n" : "$cells[2]|$cells[4]\n" }' "$1"
}
CELLS=6 rows "$work/board1$page" >"$work/listed" || fail "the league page has no table of players"
sort -t '|' -k3,3nr -s "$work/listed" | cmp -s - "$work/listed" || fail "the league page is not ranked by score"
total=$(grep -c . "$work/expected")
shown=$((total < 100 ? total : 100))
[ "$(grep -c . "$work/listed")" = "$shown" ] || fail "the league page lists $(grep -c . "$work/listed") of $total players, not $shown"
sort "$work/listed" | comm -23 - "$work/expected" | grep -q . && fail "the league page lists players no board has"
# No player left out scores above the lowest shown.
lowest=$(tail -n 1 "$work/listed" | cut -d '|' -f 3)
sort "$work/expected" | comm -23 - <(sort "$work/listed") | awk -F '|' -v low="$lowest" '$3 > low' | grep -q . &&
  fail "the league page leaves out players who score above its lowest, $lowest"
for k in 1 2 3; do
  CELLS=5 rows "$work/board1$web/league-board-$k.html" | sort >"$work/board-listed" ||
    fail "board $k's league page has no table of players"
  cut -d '|' -f 1,3 "$work/expected$k" | sort | cmp -s - "$work/board-listed" ||
    fail "board $k's league page does not list its players: $(cut -d '|' -f 1,3 "$work/expected$k" | sort | diff - "$work/board-listed")"
done
say "the league's pages and screen are the same on all three boards but for each board's title; its page ranks the best $shown of the $total players of all three, and each board's page lists all its own"

# The league through a hub, as the guide's "Through a hub" sets it up: a
# hub alone at hub.example.org, its import every minute from its crontab
# (run here after each of binkd's deliveries), and the three boards each
# linked to the hub alone. Two nights go round, the first without
# compression, the second with the guide's zallow line on every board and
# the hub; the bytes that cross the hub's link are counted on its port.
through_hub=$(section "$guide" 'Through a hub')
board_to_hub=$(doc_block <(echo "$through_hub") 'sh machine' 'to-hub' || true)
hub_folders=$(doc_block <(echo "$through_hub") 'sh machine' 'useradd' || true)
hub_binkd=$(doc_block <(echo "$through_hub") 'sh machine' 'cat >/etc/binkd/binkd.cfg' || true)
hub_crontab=$(doc_block <(echo "$through_hub") 'sh machine' '--relay-to' || true)
compression=$(doc_block <(echo "$through_hub") 'sh machine' 'zallow' || true)
for what in board_to_hub hub_folders hub_binkd hub_crontab compression; do
  [ -n "${!what}" ] || fail "no $what found in the guide's \"Through a hub\""
done
hub_job=$(grep -oE "'[^']*--relay-to[^']*'" <<<"$hub_crontab" | tr -d "'" | sed -E 's/^([^ ]+ +){5}//' || true)
[ -n "$hub_job" ] || fail "the guide's hub has no job for its packets"
hub_files=/var/lib/cinderlattice-hub
for k in 1 2 3; do stop_binkd "$k"; done
place 4
sysop 4 "$hub_folders"
sysop 4 "$binkd_dropin"
sysop 4 "$hub_binkd"
as 4 bbs sh -c "cat >$hub_files/league.txt" <<<"$league_file"
sysop 4 "$hub_crontab" typed 2>/dev/null
[ "$(grep -c -- '--relay-to' "$work/board4/var/spool/cron/crontabs/bbs")" = 1 ] ||
  fail "the hub: the guide's crontab line did not add the hub's job"
for k in 1 2 3; do
  # The board's boxes for the other boards are empty by now.
  sysop "$k" "$board_to_hub"
  [ "$(grep -c '^node ' "$work/board$k/etc/binkd/binkd.cfg")" = 1 ] || fail "board $k: binkd has not one link, to the hub"
done
# The passwords each pair shares, the hub's and each board's the same.
for k in 1 2 3; do
  grep -q "^node 77:1/100@cinderleague -md hub.example.org League-$k-100 " "$work/board$k/etc/binkd/binkd.cfg" &&
    grep -q "^node 77:1/$k@cinderleague -md bbs$k.example.org League-$k-100 " "$work/board4/etc/binkd/binkd.cfg" ||
    fail "board $k and the hub do not share a password"
done
for k in 1 2 3 4; do start_binkd "$k"; done
for k in 1 2 3 4; do listening "$k"; done
# The bytes through the hub's port of the bridge, both ways.
hub_port_bytes() { ip -n "$hub" -s -j link show b4 | jq '.[0].stats64 | .rx.bytes + .tx.bytes'; }
# The hub's job, as cron runs it; it says nothing and refuses nothing.
hub_job_run() {
  as 4 bbs timeout 300 faketime "$1 05:00:00" sh -ec "$hub_job" 2>"$work/hub.err" || fail "the hub's job failed: $(cat "$work/hub.err")"
  [ ! -s "$work/hub.err" ] || fail "the hub's job said: $(cat "$work/hub.err")"
  [ -z "$(refused 4)" ] || fail "the hub refused $(refused 4)"
}
# A board's table of the league, the same wherever it is made.
league_table() { as "$1" bbs env SOURCE_DATE_EPOCH=1800000000 cinderlattice scores --league "$game/league.sqlite" --format utf8 --title League; }
hub_round() {
  local night=$1 k n waiting before bytes packets
  before=$(hub_port_bytes)
  taken=()
  for k in 1 2 3; do
    night_on "$k" "$night" || fail "board $k: the night of $night failed: $(cat "$work/night.err")"
    grep -qE "^cinderlattice: nightly: league: sent [^;]*/to-hub/cl$k-[^;]*, [^;]*/in/cl$k-[^;]*; packets taken: [0-9]+" "$work/night.err" ||
      fail "board $k: the night of $night did not send its packet to the hub and into in: $(cat "$work/night.err")"
    taken[$k]=$(sed -nE 's/^cinderlattice: nightly: league: .*packets taken: ([0-9]+).*/\1/p' "$work/night.err")
  done
  packets=$(for k in 1 2 3; do find "$work/board$k$spool/to-hub" -name '*.league' -printf '%s\n'; done | awk '{ n += $1 } END { print n }')
  # The hub's job once the boards' packets are in, then binkd carries its
  # relays; the job runs again at each look until every board has all three.
  for _ in $(seq 600); do
    waiting=
    for k in 1 2 3; do [ -z "$(files_in "$k" to-hub)" ] || waiting=1; done
    hub_job_run "$night"
    for n in 1 2 3; do [ -z "$(files_in 4 "to-$n")" ] || waiting=1; done
    arrived=0
    for k in 1 2 3; do arrived=$((arrived + taken[$k] + $(files_in "$k" in | grep -c . || true))); done
    [ -n "$waiting" ] || [ "$arrived" != 9 ] || break
    sleep 0.5
  done
  hub_job_run "$night"
  [ "$arrived" = 9 ] || fail "night $night: through the hub, the boards took and have $arrived packets, not 9"
  league_job "$night"
  bytes=$(($(hub_port_bytes) - before))
  for k in 1 2 3; do [ -z "$(strays "$k")" ] || fail "board $k: packets outside the league's folders: $(strays "$k")"; done
  say "night $night through the hub: every board took the three packets once, none refused; $packets bytes of packets sent, $bytes bytes on the hub's link $2"
}
later() { date -d "$today +$1 days" +%F; }
hub_round "$(later 1)" "without compression"
for k in 1 2 3 4; do
  stop_binkd "$k"
  sysop "$k" "$compression"
  start_binkd "$k"
done
for k in 1 2 3 4; do listening "$k"; done
hub_round "$(later 2)" "with binkd's zlib (zallow *.league)"
# Every board, and the hub, has the same league table.
league_table 1 >"$work/table1"
for k in 2 3 4; do
  if [ "$k" = 4 ]; then
    as 4 bbs env SOURCE_DATE_EPOCH=1800000000 cinderlattice scores --league "$hub_files/league.sqlite" --format utf8 --title League
  else
    league_table "$k"
  fi | cmp -s - "$work/table1" || fail "the league table differs between board 1 and $([ "$k" = 4 ] && echo the hub || echo "board $k")"
done
say "through the hub, every board's league table is the hub's"
