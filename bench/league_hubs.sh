#!/usr/bin/env bash
# league_hubs.sh [BOARDS [PROGRAMS...]]: the package test of a league through
# two hubs (tests/package/league_hubs.sh) at full scale, BOARDS boards
# (default 60) on this machine, as root; it prints the wire bytes of each
# link night by night, without binkd's compression and with it, the rounds
# the healed boards took and the run's length. By hand only: CI runs the
# test at 20 boards.
set -euo pipefail
tree=$(cd "$(dirname "$0")/.." && pwd)
boards=${1:-60}
shift || true
exec "$tree/tests/package/league_hubs.sh" --boards "$boards" "$@"
