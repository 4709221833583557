# The booted machine of systemd_live.sh and upgrade.sh, which source this.
# The caller sets root (the machine's tree), machine (its name) and work (a
# folder for its console's log), and defines fail; nspawn_pid and init are
# empty until boot, and inside_env may name more of inside's environment.
nspawn_pid=
init=
inside_env=()

# Commands run inside the booted machine, with a clean environment. Their
# output is read to its end (grep without -q): under pipefail a writer cut
# off by an early exit would fail the check.
inside() { nsenter -t "$init" -a env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin LANG=C.UTF-8 "${inside_env[@]}" "$@"; }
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
stop() {
  [ -n "$nspawn_pid" ] || return 0
  inside systemctl poweroff >/dev/null 2>&1 || kill "$nspawn_pid" 2>/dev/null || true
  for _ in $(seq 100); do kill -0 "$nspawn_pid" 2>/dev/null || break; sleep 0.2; done
  kill -0 "$nspawn_pid" 2>/dev/null && kill -KILL "$nspawn_pid"
  wait "$nspawn_pid" 2>/dev/null || true
  nspawn_pid= init=
}
