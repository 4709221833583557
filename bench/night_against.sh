#!/usr/bin/env bash
# night_against.sh [REPEATS [COMMIT]]: the whole night (`nightly --publish`)
# on a board a year old, by this tree and by COMMIT (default db81bf1, the
# night before it read its history once), in one run. COMMIT is checked out
# in a worktree of its own and built Release without tests or benchmarks;
# this tree is built Release without tests into a folder of its own, for
# night_bench, which times both builds' nights alternately. Everything goes
# into a temporary folder, removed at the end. By hand only: CI does not run it.
set -euo pipefail
tree=$(cd "$(dirname "$0")/.." && pwd)
repeats=${1:-5}
commit=${2:-db81bf1}
work=$(mktemp -d /tmp/night-against-XXXXXX)
cleanup() {
  git -C "$tree" worktree remove --force "$work/source" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
git -C "$tree" worktree add --quiet --detach "$work/source" "$commit" >/dev/null
cmake -S "$work/source" -B "$work/then" -G Ninja -DCMAKE_BUILD_TYPE=Release \
  -DCINDERLATTICE_TESTS=OFF -DCINDERLATTICE_BENCHMARKS=OFF >/dev/null
cmake --build "$work/then" --target cinderlattice cinderlattice-maint >/dev/null
cmake -S "$tree" -B "$work/now" -G Ninja -DCMAKE_BUILD_TYPE=Release -DCINDERLATTICE_TESTS=OFF >/dev/null
cmake --build "$work/now" --target night_bench >/dev/null
echo "$(git -C "$tree" rev-parse --short HEAD)$(git -C "$tree" diff --quiet HEAD || echo +) against $commit, $repeats runs each"
"$work/now/bench/night_bench" "$work/then" "$repeats" "$commit"
