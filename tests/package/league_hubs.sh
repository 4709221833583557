#!/usr/bin/env bash
# league_hubs.sh [--boards N] [--hubs 2] [PROGRAMS...]: a league of N boards
# (10 to 99, default 20) through two hubs, as the guide's "Through a hub"
# sets them up (docs/guide/league.md), Debian's binkd carrying the packets,
# over eight nights with faults. PROGRAMS is the Debian packages or a folder
# holding cinderlattice and cinderlattice-maint (default: build).
# Each board and hub has a network namespace of its own on a bridge in
# another (10.78.0.0/16, nothing else reachable) and a mount namespace of
# its own, made as league_binkd.sh makes them (league_lib.sh). Boards are
# nodes 1..N, bbsK.example.org; the hubs are hubs only, node 100 at
# hub.example.org (the guide's) and node 101 at hub2.example.org, linked to
# each other, each relaying from its crontab's job with a --relay-to for
# each link. Odd boards go through hub 100, even ones through hub 101, and
# every fifth through both, with a second box to-hub2. binkd runs as its
# service would, started and stopped by this script.
# Each night every board runs its night as the service starts it, at 04:30
# of a day of its own (faketime), then rounds go until nothing moves: each
# node with a packet in a box polls its links (binkd -p), each hub's job
# takes what came, and each board whose inbound holds packets runs the
# league's step as the path unit starts it. The faults: boards 1, 8, 15...
# and hub 101 reach the bridge through vde's wirefilter (40 ms each way, give
# or take 30), for all nights; hub 101 is down on night 2; boards 3, 4 and 5
# are cut off by nftables in their namespaces on nights 3 to 5, then healed;
# board 7 drops out for good after night 3. binkd's compression (zallow) is
# on from night 5. At the end every board's and hub's league table is the
# same, nothing was refused, each board took every packet at most once and
# took or set aside as superseded every one, every remaining board's last
# night is the last, and board 7 is quiet. The wire bytes of each board's
# link each night and the rounds the healed boards took are printed.
# Needs root.
set -euo pipefail
src=$(cd "$(dirname "$0")/../.." && pwd)
boards=20
hubs=2
while [ $# -gt 0 ]; do
  case $1 in
  --boards) boards=$2 && shift 2 ;;
  --hubs) hubs=$2 && shift 2 ;;
  *) break ;;
  esac
done
programs=${1:-$src/build}
umask 022

say() { echo "league_hubs.sh: $*"; }
fail() {
  say "$*" >&2
  exit 1
}
[[ $boards =~ ^[0-9]+$ ]] && [ "$boards" -ge 10 ] && [ "$boards" -le 99 ] || fail "--boards is 10 to 99 (the hubs are 100 and 101)"
[ "$hubs" = 2 ] || fail "--hubs is 2"
# A facility that is missing fails in CI, and elsewhere skips with its reason.
missing() {
  [ -z "${CI:-}" ] || fail "$1 is needed in CI, but $2"
  say "skipped: $1: $2"
  exit 0
}
for facility in netns binkd setpriv faketime jq nft vde_switch wirefilter; do
  why=$("$src/tests/support/facility" "$facility") && continue
  missing "$facility" "$why"
done

started=$(date +%s)
work=$(mktemp -d /tmp/league-hubs.XXXXXX)
id=${work##*.}
bridge=cl-br-$id
board_ns() { echo "cl-n$1-$id"; }
nodes="$(seq "$boards") 100 101"
# The faults' boards.
slow() { [ $(($1 % 7)) = 1 ] || [ "$1" = 101 ]; }
cut_off="3 4 5"
gone=7
. "$src/tests/package/doc_block.sh"
. "$src/tests/package/league_lib.sh"
cleanup() { remove_league "$nodes" "$bridge"; }
trap cleanup EXIT
trap 'exit 1' INT TERM HUP

# binkd lives as long as the whole run may take.
binkd_life=$((600 + boards * 60))
mkdir -p "$work/ns" "$work/lines" "$work/vde"
take_programs "$programs" "${@:2}"

# The guide's blocks and the README's, as league_binkd.sh takes them: a
# board's (node 1's, then its way to the hub) and the hub's.
guide=$src/docs/guide/league.md
readme=$src/README.md
through_hub=$(section "$guide" 'Through a hub')
folders=$(doc_block "$guide" 'sh machine' 'usermod -a -G ftn' || true)
binkd_dropin=$(doc_block <(section "$guide" 'Two accounts and the folders they share') 'sh machine' 'binkd.service.d' || true)
binkd_config=$(doc_block "$guide" 'sh machine' 'cat >/etc/binkd/binkd.cfg' || true)
keygen=$(doc_block "$guide" 'sh machine' 'league keygen' || true)
league_file=$(doc_block "$guide" 'text' 'league ' || true)
league_options=$(doc_block "$guide" 'sh machine' '--league-file=' || true)
web_folders=$(doc_block "$readme" 'sh machine' 'chgrp' || true)
night_options=$(doc_block "$readme" 'sh machine' '--publish=/var' | grep -v '^systemd-escape' || true)
board_to_hub=$(doc_block <(echo "$through_hub") 'sh machine' 'to-hub' || true)
board_to_hubs=$(doc_block <(echo "$through_hub") 'sh machine' 'to-hub2' || true)
hub_folders=$(doc_block <(echo "$through_hub") 'sh machine' 'useradd' || true)
hub_binkd=$(doc_block <(echo "$through_hub") 'sh machine' 'cat >/etc/binkd/binkd.cfg' || true)
hub_crontab=$(doc_block <(echo "$through_hub") 'sh machine' '--relay-to' || true)
compression=$(doc_block <(echo "$through_hub") 'sh machine' 'zallow' || true)
for what in folders binkd_dropin binkd_config keygen league_file league_options web_folders night_options \
  board_to_hub board_to_hubs hub_folders hub_binkd hub_crontab compression; do
  [ -n "${!what}" ] || fail "no $what found in the guide or the README"
done
hub_job=$(grep -oE "'[^']*--relay-to[^']*'" <<<"$hub_crontab" | tr -d "'" | sed -E 's/^([^ ]+ +){5}//' || true)
[ -n "$hub_job" ] || fail "the guide's hub has no job for its packets"
hub_files=/var/lib/cinderlattice-hub
game=/srv/bbs/doors/cinderlattice
instance=$(grep -oE '/etc/cinderlattice/[^ ]+\.conf' <<<"$night_options" | head -n 1 | sed 's|.*/||; s|\.conf$||' || true)
# The night as its service starts it, and the league's step as the path
# unit's service does, the programs from /usr/local/bin.
unit_command() { sed -n 's/^ExecStart=//p' | sed -E "s|^[^ ]*/cinderlattice |/usr/local/bin/cinderlattice |; s|%f|$game|g; s|%i|$instance|g"; }
night_command=$(unit_command <<<"$night_unit")
league_command=$(unit_command <<<"$league_unit")
[[ $night_command == "/usr/local/bin/cinderlattice nightly $game "* ]] || fail "the night's service runs '$night_command'"
[[ $league_command == "/usr/local/bin/cinderlattice nightly $game --league-only"* ]] || fail "the path unit's service runs '$league_command'"
[ -n "$binkd_command" ] && [ "$binkd_account" = ftn ] || fail "binkd's service runs '$binkd_command' as '$binkd_account'"
inbound=$(grep -oE -- '--inbound=[^ ]+' <<<"$league_options" | cut -d= -f2 || true)
spool=${inbound%/*}
[ -n "$inbound" ] || fail "the guide names no inbound"
board1=$(sed -nE 's/^node 1 "([^"]*)" .*/\1/p' <<<"$league_file")
[ -n "$board1" ] || fail "the guide's league file has no node 1"

# The hubs' links, and each board's hubs.
hubs_of() {
  if [ $(($1 % 5)) = 0 ]; then echo 100 101; elif [ $(($1 % 2)) = 1 ]; then echo 100; else echo 101; fi
}
links_of() {
  local k
  for k in $(seq "$boards"); do [[ " $(hubs_of "$k") " != *" $1 "* ]] || echo "$k"; done
  [ "$1" = 100 ] && echo 101 || echo 100
}
host_of() {
  case $1 in
  100) echo hub.example.org ;;
  101) echo hub2.example.org ;;
  *) echo "bbs$1.example.org" ;;
  esac
}
address_of() { if [ "$1" -ge 100 ]; then echo "10.78.2.$1"; else echo "10.78.1.$1"; fi; }
name_of() { echo "Board $1"; }

# Node 1's blocks for board K.
turn() {
  local k=$1
  perl -pe 'BEGIN { $k = shift @ARGV } s{77:1/1\@}{77:1/$k\@}g; s{League-1-(10[01])\b}{League-$k-$1}g; s{--node([ =])1\b}{--node$1$k}g' "$k" |
    sed "s/$board1/$(name_of "$k")/g"
}
# The guide's way to the hub, to hub 101: its address, host and passwords.
to_hub2() { sed 's|hub\.example\.org|hub2.example.org|g; s|77:1/100@|77:1/101@|g; s|League-\([0-9]*\)-100\b|League-\1-101|g'; }
# The hub's blocks for hub H: its own address, a box, a node line and a
# relay for each link.
hub_turn() {
  local h=$1 boxes node relays line
  boxes=$(for n in $(links_of "$h"); do printf '/var/spool/cinderlattice/to-%s ' "$n"; done)
  relays=$(for n in $(links_of "$h"); do printf -- '--relay-to %s=/var/spool/cinderlattice/to-%s ' "$n" "$n"; done)
  line=$(grep -E '^node 77:1/1@' <<<"$hub_binkd")
  [ -n "$line" ] || fail "the guide's hub has no node line for node 1"
  node=$(for n in $(links_of "$h"); do
    if [ "$n" -ge 100 ]; then
      sed "s|77:1/1@|77:1/$n@|; s|bbs1.example.org|$(host_of "$n")|; s|League-1-100|League-100-101|; s|/to-1 |/to-$n |" <<<"$line"
    else
      sed "s|77:1/1@|77:1/$n@|; s|bbs1.example.org|$(host_of "$n")|; s|League-1-100|League-$n-$h|; s|/to-1 |/to-$n |" <<<"$line"
    fi
  done)
  perl -pe 'BEGIN { ($h, $boxes, $relays, $node) = splice @ARGV, 0, 4 }
    s{ /var/spool/cinderlattice/to-1 /var/spool/cinderlattice/to-2 /var/spool/cinderlattice/to-3$}{ $boxes}; s{ +$}{};
    s{(--relay-to 1=\S+ --relay-to 2=\S+ --relay-to 3=\S+) }{$relays};
    s{77:1/100\@}{77:1/$h\@}g; s{Cinder League hub}{Cinder League hub $h};
    $_ = "" if m{^node 77:1/[23]\@};
    $_ = "$node\n" if m{^node 77:1/1\@}' "$h" "$boxes" "$relays" "$node"
}

# A block as node K's sysop runs it, as root, its systemctl lines left to
# this script; "typed" runs it as at a prompt, not stopping at a failure.
sysop() {
  local k=$1 block=$2 stop=-e
  [ "${3:-}" != typed ] || stop=
  on "$k" sh $stop -c "$crontab_shim
$(grep -v '^systemctl ' <<<"$block" || true)"
}

# Runs FUNCTION for each ARG, a few at a time, as the boards would side by
# side; fails once all have ended if any failed.
jobs=4
each() {
  local fn=$1 arg pid failed=0
  local -a running=()
  shift
  for arg; do
    if [ "${#running[@]}" -ge "$jobs" ]; then
      wait "${running[0]}" || failed=1
      running=("${running[@]:1}")
    fi
    "$fn" "$arg" &
    running+=($!)
  done
  for pid in "${running[@]}"; do wait "$pid" || failed=1; done
  return $failed
}

# The network: a bridge in a namespace of its own, each node on a port
# (bK), or through two vde switches and a wirefilter between them (the
# switches' taps: vK on the bridge, the other the node's eth0).
ip netns add "$bridge"
ip -n "$bridge" link add br0 type bridge
ip -n "$bridge" link set br0 up
mount --bind "$work/ns" "$work/ns"
mount --make-private "$work/ns"
hosts=$(for n in $nodes; do echo "$(address_of "$n") $(host_of "$n")"; done)
place() {
  local k=$1 ns
  ns=$(board_ns "$k")
  ip netns add "$ns"
  ip -n "$ns" link set lo up
  if slow "$k"; then
    ip netns exec "$bridge" vde_switch -d -s "$work/vde/$k.port" -t "v$k" -p "$work/vde/$k.port.pid"
    ip netns exec "$bridge" vde_switch -d -s "$work/vde/$k.node" -t "n$k" -p "$work/vde/$k.node.pid"
    for _ in $(seq 50); do
      ! ip -n "$bridge" link show "v$k" >/dev/null 2>&1 || ! ip -n "$bridge" link show "n$k" >/dev/null 2>&1 || break
      sleep 0.1
    done
    ip -n "$bridge" link set "v$k" master br0 up
    ip -n "$bridge" link set "n$k" netns "$ns"
    ip -n "$ns" link set "n$k" name eth0
    ip netns exec "$bridge" wirefilter -v "$work/vde/$k.port:$work/vde/$k.node" -d 40+30 --daemon --pidfile "$work/vde/$k.filter.pid"
  else
    ip -n "$bridge" link add "b$k" type veth peer name eth0 netns "$ns"
    ip -n "$bridge" link set "b$k" master br0 up
  fi
  ip -n "$ns" addr add "$(address_of "$k")/16" dev eth0
  ip -n "$ns" link set eth0 up
  own_files "$k" "$hosts"
}
port_of() { if slow "$1"; then echo "v$1"; else echo "b$1"; fi; }
for k in $nodes; do place "$k"; done

# Each board: the game's account and a world of its own, the README's
# folders and night options, the guide's folders, binkd's drop-in and
# configuration, the key pair, then the guide's way to the hub (to both,
# where the board has two).
set_up_board() {
  local k=$1 hubs
  hubs=$(hubs_of "$k")
  on "$k" sh -c 'id bbs >/dev/null 2>&1 || useradd --system --user-group --no-create-home bbs'
  on "$k" install -d -o bbs -g bbs "$game"
  as "$k" bbs cinderlattice sample "$game" --records 120 --humans 30 --seed "$k" >/dev/null
  sysop "$k" "$web_folders"
  sysop "$k" "$(turn "$k" <<<"$night_options")"
  sysop "$k" "$folders"
  sysop "$k" "$binkd_dropin"
  sysop "$k" "$(turn "$k" <<<"$binkd_config")"
  as "$k" bbs sh -ec "$keygen" >"$work/board$k.pub"
  cmp -s "$work/board$k.pub" "$work/board$k$game/league.key.pub" || fail "board $k: keygen's public key is not what cat showed"
  sysop "$k" "$(turn "$k" <<<"$league_options")"
  case $hubs in
  100) sysop "$k" "$(turn "$k" <<<"$board_to_hub")" ;;
  101) sysop "$k" "$(turn "$k" <<<"$board_to_hub" | to_hub2)" ;;
  *) sysop "$k" "$(turn "$k" <<<"$board_to_hub")
$(turn "$k" <<<"$board_to_hubs")" ;;
  esac
  [ "$(grep -c '^node ' "$work/board$k/etc/binkd/binkd.cfg")" = "$(wc -w <<<"$hubs")" ] ||
    fail "board $k: binkd's links are not its hubs $hubs: $(grep '^node ' "$work/board$k/etc/binkd/binkd.cfg")"
  rmdir "$work/board$k$spool/to-2" "$work/board$k$spool/to-3"
}
each set_up_board $(seq "$boards") || fail "the boards could not be set up"
# The coordinator's league file: every board with its own key.
{
  head -n 1 <<<"$league_file"
  for k in $(seq "$boards"); do echo "node $k \"$(name_of "$k")\" $(cat "$work/board$k.pub")"; done
} >"$work/league.txt"
for k in $(seq "$boards"); do as "$k" bbs sh -c "cat >$game/league.txt" <"$work/league.txt"; done

# Each hub as the guide's hub that is only a hub.
for h in 100 101; do
  sysop "$h" "$(hub_turn "$h" <<<"$hub_folders")"
  sysop "$h" "$binkd_dropin"
  sysop "$h" "$(hub_turn "$h" <<<"$hub_binkd")"
  as "$h" bbs sh -c "cat >$hub_files/league.txt" <"$work/league.txt"
  sysop "$h" "$(hub_turn "$h" <<<"$hub_crontab")" typed 2>/dev/null
  links=$(links_of "$h" | wc -l)
  [ "$(grep -c '^node ' "$work/board$h/etc/binkd/binkd.cfg")" = "$links" ] &&
    [ "$(grep -o -- '--relay-to' "$work/board$h/var/spool/cron/crontabs/bbs" | wc -l)" = "$links" ] ||
    fail "hub $h: binkd's links and the job's relays are not its $links links"
done
# The passwords each pair shares are the same on both ends.
for h in 100 101; do
  for n in $(links_of "$h"); do
    mine=$(grep "^node 77:1/$n@" "$work/board$h/etc/binkd/binkd.cfg" | awk '{ print $5 }')
    theirs=$(grep "^node 77:1/$h@" "$work/board$n/etc/binkd/binkd.cfg" | awk '{ print $5 }')
    [ -n "$mine" ] && [ "$mine" = "$theirs" ] || fail "hub $h and node $n do not share a password ($mine, $theirs)"
  done
done
# Each hub's job, as cron runs it: the quoted line of its table, its five
# time fields left off.
declare -A hub_jobs
for h in 100 101; do
  hub_jobs[$h]=$(grep -oE "'[^']*--relay-to[^']*'" <<<"$(hub_turn "$h" <<<"$hub_crontab")" | tr -d "'" | sed -E 's/^([^ ]+ +){5}//')
done

up="$nodes"
cut_now=
is_up() { [[ " $up " == *" $1 "* ]]; }
each start_binkd $nodes
each listening $nodes
say "$boards boards and two hubs, each with binkd listening on its own address"

# The packets in a node's league folder (names only; binkd's files of a
# session cut short are not packets).
files_in() { find "$work/board$1$spool/$2" -mindepth 1 -maxdepth 1 -name '*.league' ! -name '.*' -printf '%f\n' 2>/dev/null | sort; }
boxes_of() { find "$work/board$1$spool" -mindepth 1 -maxdepth 1 -name 'to-*' -printf '%f\n'; }
refused() {
  local folder=$work/board$1$inbound/refused
  [ ! -d "$folder" ] || ls -A "$folder"
}
# The nodes whose binkd has sent or taken a packet compressed.
zipped() {
  local k
  for k; do grep -q 'gzip mode is on for cl[0-9]*-.*\.league$' "$work/board$k/var/log/binkd/binkd" 2>/dev/null && echo "$k"; done | grep .
}
# Whether binkd talks.
talking() { [ -n "$(find "$work"/board*/var/spool/ftn/cinderleague -name '*.bsy' 2>/dev/null)" ]; }

# Board K's night as its service starts it at 04:30; its league line,
# with what it sent (into in and each hub's box), is kept.
night_of() {
  local k=$1 err=$work/night$1.err boxes sent
  on "$k" timeout 300 faketime "$night 04:30:00" $night_command 2>"$err" || fail "board $k: the night of $night failed: $(cat "$err")"
  grep '^cinderlattice: nightly: league: ' "$err" >>"$work/lines/$k" || fail "board $k: the night of $night has no league line: $(cat "$err")"
  sent=$(sed -nE 's/^cinderlattice: nightly: league: sent ([^;]*);.*/\1/p' "$err")
  boxes=$(($(wc -w <<<"$(hubs_of "$k")") + 1))
  [ "$(tr ',' '\n' <<<"$sent" | grep -c "/cl$k-${night//-/}-[0-9]*\.league\$")" = "$boxes" ] ||
    fail "board $k: the night of $night did not send its packet into in and its hubs' boxes: $(cat "$err")"
}
# Board K's league step as the path unit starts it, when a packet came.
league_step() {
  local k=$1 err=$work/step$1.err
  [ -n "$(files_in "$k" in)" ] || return 0
  on "$k" timeout 300 faketime "$night 05:15:00" $league_command 2>"$err" || fail "board $k: the league's step failed: $(cat "$err")"
  grep '^cinderlattice: nightly: league: ' "$err" >>"$work/lines/$k" || fail "board $k: the league's step said: $(cat "$err")"
}
# Hub H's job as cron runs it, when a packet came: it says nothing.
hub_step() {
  local h=$1
  [ -n "$(files_in "$h" in)" ] || return 0
  as "$h" bbs timeout 300 faketime "$night 05:00:00" sh -ec "${hub_jobs[$h]}" 2>"$work/hub$h.err" ||
    fail "hub $h: its job failed: $(cat "$work/hub$h.err")"
  [ ! -s "$work/hub$h.err" ] || fail "hub $h: its job said: $(cat "$work/hub$h.err")"
}
# Node K calls each link whose box holds a packet, once, and ends.
poll() {
  local k=$1
  [ -n "$(for box in $(boxes_of "$k"); do files_in "$k" "$box"; done)" ] || return 0
  as "$k" ftn timeout 120 binkd -p -q /etc/binkd/binkd.cfg >/dev/null 2>&1 || true
}
# The node a box of node K is for.
link_of() {
  case $2 in
  to-hub) hubs_of "$1" | cut -d ' ' -f 1 ;;
  to-hub2) echo 101 ;;
  *) echo "${2#to-}" ;;
  esac
}
reachable() { is_up "$1" && [[ " $cut_now " != *" $1 "* ]]; }
# What is still to move: a packet in a box for a link that can be reached,
# or in a running node's inbound.
waiting() {
  local k box
  for k in $up; do
    [ -z "$(files_in "$k" in)" ] || echo "node $k: in"
    reachable "$k" || continue
    for box in $(boxes_of "$k"); do
      ! reachable "$(link_of "$k" "$box")" || [ -z "$(files_in "$k" "$box")" ] || echo "node $k: $box"
    done
  done
}
# Rounds until nothing is left to move and no session is open: polls, the
# hubs' jobs, the boards' league steps (a hub's job and a board's step run
# here as cron and the path unit would start them once binkd has delivered). The rounds are counted in rounds.
settle() {
  local left
  rounds=0
  for _ in $(seq 40); do
    rounds=$((rounds + 1))
    # The boards first, side by side, then each hub alone: two ends that
    # call each other at once both find the other busy.
    each poll $(for k in $up; do [ "$k" -ge 100 ] || echo "$k"; done) || fail "night $night: a poll failed"
    for h in 100 101; do ! is_up "$h" || poll "$h"; done
    each hub_step $(for h in 100 101; do ! is_up "$h" || echo "$h"; done) || fail "night $night: a hub's job failed"
    each league_step $(for k in $up; do [ "$k" -ge 100 ] || echo "$k"; done) || fail "night $night: a league step failed"
    left=$(waiting)
    [ -n "$left" ] || ! talking || left=talking
    [ -n "$left" ] || return 0
    sleep 1
  done
  fail "night $night: after 40 rounds, packets wait: $(tr '\n' ' ' <<<"$left")"
}

# The bytes through each node's port of the bridge, both ways.
port_bytes() { ip -n "$bridge" -s -j link show "$(port_of "$1")" | jq '.[0].stats64 | .rx.bytes + .tx.bytes'; }
declare -A wire
# The packets each board has made.
made=0
today=$(date +%F)
nights=8
night_date() { date -d "$today -$((nights + 1 - $1)) days" +%F; }
sever() {
  on "$1" nft -f - <<'EOF'
table inet cut {
  chain input { type filter hook input priority 0; iifname "eth0" tcp flags syn reject with tcp reset; iifname "eth0" drop; }
  chain output { type filter hook output priority 0; oifname "eth0" tcp flags rst accept; oifname "eth0" meta l4proto tcp reject with tcp reset; oifname "eth0" drop; }
}
EOF
}
heal() { on "$1" nft delete table inet cut; }
# A held link is called again once its hold file is gone, as the guide says
# (the hold is ten minutes of the machine's clock; the test's nights are
# seconds).
unhold() { find "$work"/board*/var/spool/ftn/cinderleague \( -name '*.hld' -o -name '*.try' \) -delete; }

# A node's league table and page, made from its league history at a time
# of their own.
table() {
  local k=$1 history=$game/league.sqlite
  [ "$k" -lt 100 ] || history=$hub_files/league.sqlite
  as "$k" bbs env SOURCE_DATE_EPOCH=1800000000 cinderlattice scores --league "$history" --format utf8 --title League >"$work/table$k"
  as "$k" bbs env SOURCE_DATE_EPOCH=1800000000 cinderlattice scores --league "$history" --format html --title League >"$work/page$k"
}
# Each board's node, last night and state, as the league page's table of
# boards gives them.
states() {
  sed -n '/<table id="boards">/,/<\/table>/p' "$1" |
    perl -ne 'my @c = map { s/<[^>]*>//gr } (m{<td[^>]*>(.*?)</td>}g); print "$c[1] $c[5] $c[6]\n" if @c' >"$work/states"
}

for i in $(seq "$nights"); do
  night=$(night_date "$i")
  mode=without
  [ "$i" -lt 5 ] || mode=with
  case $i in
  2)
    stop_binkd 101
    up=$(tr ' ' '\n' <<<"$up" | grep -vx 101 | tr '\n' ' ')
    ;;
  3)
    start_binkd 101
    listening 101
    up="$up 101"
    unhold
    for k in $cut_off; do sever "$k"; done
    cut_now=$cut_off
    ;;
  4)
    stop_binkd "$gone"
    up=$(tr ' ' '\n' <<<"$up" | grep -vx "$gone" | tr '\n' ' ')
    ;;
  5)
    # binkd's compression from tonight, on every node that runs; none
    # before.
    ! zipped $nodes || fail "binkd compressed a packet before its zallow line: $(zipped $nodes)"
    for k in $up; do
      stop_binkd "$k"
      sysop "$k" "$compression"
    done
    each start_binkd $up
    each listening $up
    ;;
  esac
  for k in $nodes; do wire[$k]=$(port_bytes "$k"); done
  lived=$(for k in $up; do [ "$k" -ge 100 ] || echo "$k"; done)
  each night_of $lived || fail "night $night: a night failed"
  made=$((made + $(wc -w <<<"$lived")))
  settle
  for k in $nodes; do
    wire[$k]=$(($(port_bytes "$k") - wire[$k]))
    echo "$i $k ${wire[$k]}" >>"$work/wire"
  done
  # The faults held: tonight's packets of the boards of hub 101 alone wait
  # in their boxes while it is down, and the cut-off boards' too.
  stamp=${night//-/}
  for k in $(seq "$boards"); do
    if { [ "$i" = 2 ] && [ "$(hubs_of "$k")" = 101 ]; } || { [ -n "$cut_now" ] && [[ " $cut_now " == *" $k "* ]]; }; then
      files_in "$k" to-hub | grep -q "^cl$k-$stamp-" || fail "board $k's night $i left its box, though it could reach no hub"
    fi
  done
  echo "$i $mode $(wc -w <<<"$lived") $rounds" >>"$work/modes"
  say "night $i ($night, $mode compression): $(wc -w <<<"$lived") boards ran, $rounds rounds"
  [ "$i" = 5 ] || continue
  # The cut-off boards are healed after their third night; the rounds until
  # nothing moves bring them and the others each other's nights.
  for k in $cut_off; do heal "$k"; done
  cut_now=
  unhold
  for k in $nodes; do wire[$k]=$(port_bytes "$k"); done
  settle
  healed_rounds=$rounds
  for k in $nodes; do echo "healed $k $(($(port_bytes "$k") - wire[$k]))" >>"$work/wire"; done
  for k in 1 $cut_off; do
    table "$k"
    cmp -s "$work/table$k" "$work/table1" ||
      fail "board $k's league table differs from board 1's once healed: $(diff "$work/table1" "$work/table$k" | head -n 5; states "$work/page$k"; cat "$work/states")"
  done
  states "$work/page1"
  for k in $(seq "$boards"); do
    [ "$k" = "$gone" ] || grep -q "^$k $night " "$work/states" || fail "once healed, board $k's last night is not $night: $(grep "^$k " "$work/states")"
  done
  say "boards ${cut_off// /, }, healed, took $healed_rounds rounds of polls to have every board's night $night, and every board theirs"
done

# Nothing refused anywhere, no league line refused anything; each board
# took each packet at most once, and every one either taken or set aside as
# superseded.
for k in $nodes; do [ -z "$(refused "$k")" ] || fail "node $k refused $(refused "$k")"; done
count() { { grep -oE "$2: [0-9]+" "$work/lines/$1" || true; } | awk '{ n += $NF } END { print n + 0 }'; }
for k in $(seq "$boards"); do
  [ "$k" != "$gone" ] || continue
  ! grep -E 'refused: [1-9]|left in the inbound: [1-9]' "$work/lines/$k" || fail "board $k: a league line refused or left a packet"
  taken=$(count "$k" 'packets taken')
  superseded=$(count "$k" superseded)
  [ "$taken" -le "$made" ] && [ $((taken + superseded)) -ge "$made" ] ||
    fail "board $k took $taken packets and set $superseded aside of the $made made"
done
# The league's table and page are the same on every board that remains and
# on both hubs.
last=$(night_date "$nights")
quit=$(night_date 3)
for k in $up; do table "$k"; done
for k in $up; do
  cmp -s "$work/table1" "$work/table$k" && cmp -s "$work/page1" "$work/page$k" ||
    fail "node $k's league table differs from board 1's: $(diff "$work/table1" "$work/table$k" | head -n 5)"
done
# Each board's last night, and its state, as the page's table of boards
# gives them: the last night's everywhere, but board 7's, quiet since night 3.
states "$work/page1"
for k in $(seq "$boards"); do
  if [ "$k" = "$gone" ]; then
    grep -qx "$k $quit quiet.*" "$work/states" || fail "board $k, gone after night 3, is not quiet since $quit: $(grep "^$k " "$work/states")"
  else
    grep -qx "$k $last up to date" "$work/states" || fail "board $k's last night is not $last, up to date: $(grep "^$k " "$work/states")"
  fi
done
[ "$(wc -l <"$work/states")" = "$boards" ] || fail "the league's page lists $(wc -l <"$work/states") boards, not $boards"
for k in $up; do zipped "$k" >/dev/null || fail "node $k's binkd sent and took no packet compressed with zallow *.league"; done
say "every remaining board's and both hubs' league tables are the same; each board's last night is $last, board $gone quiet since $quit; nothing refused, no packet taken twice"

# The wire bytes of each node's link, night by night, and in the rounds
# after the healing.
say "wire bytes on each node's link (nights 1-4 without compression, 5-8 with zallow *.league; healed: the rounds after night 5):"
bytes_of() { awk -v i="$1" -v k="$2" '$1 == i && $2 == k { print $3 }' "$work/wire"; }
{
  printf '%-5s' node
  for i in $(seq "$nights") healed; do printf ' %8s' "$i"; done
  echo
  for k in $nodes; do
    printf '%-5s' "$k"
    for i in $(seq "$nights") healed; do printf ' %8s' "$(bytes_of "$i" "$k")"; done
    echo
  done
}
# A night's bytes on the link of a board that ran it and had no fault, the
# least, the median and the most.
say "each night, the bytes on the link of a board without a fault:"
printf '%-6s %-8s %7s %7s %8s %8s %8s\n' night zallow boards rounds least median most
while read -r i mode ran rounds; do
  for k in $(seq "$boards"); do
    [ "$k" = "$gone" ] || [[ " $cut_off " == *" $k "* ]] || slow "$k" || bytes_of "$i" "$k"
  done | sort -n | awk -v i="$i" -v mode="$mode" -v ran="$ran" -v rounds="$rounds" '{ a[NR] = $1 }
    END { printf "%-6s %-8s %7s %7s %8s %8s %8s\n", i, mode, ran, rounds, a[1], a[int((NR + 1) / 2)], a[NR] }'
done <"$work/modes"
say "the healed boards took $healed_rounds rounds; the whole run took $(($(date +%s) - started)) s"
