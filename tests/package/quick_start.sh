#!/usr/bin/env bash
# quick_start.sh BASE: the README followed by a newcomer on a fresh minimal
# Debian 12. BASE is a root made by debian_root.sh; it is copied, not changed.
# In the copy, as root, only the Quick start's prerequisites line (read from
# the README) is installed; then, as an ordinary account, the README's source
# tarball is made from this tree, unpacked, and the Quick start's commands run
# in it. Skipped tests are fine there; any failure fails this script.
set -euo pipefail
base=$1
src=$(cd "$(dirname "$0")/../.." && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
root=$work/root
machine=quick-start-${work##*.}

# The README's own commands, so that what is tried is what a sysop reads.
. "$src/tests/package/doc_block.sh"
prerequisites=$(doc_block "$src/README.md" 'sh machine' 'apt-get install ' | grep -m1 '^apt-get install ')
quick_start=$(doc_block "$src/README.md" 'sh machine' '--preset demo' | grep '^cmake ')
tarball=$(sed -n "/^## Getting the source\$/,/^## /p" "$src/README.md" | tr '\n' ' ' | grep -oE '`[^`]*--preset source`' | tr -d '`')
unpack=$(doc_block "$src/README.md" 'sh machine' 'tar xzf ')
for what in prerequisites quick_start tarball unpack; do
  [ -n "${!what}" ] || { echo "quick_start.sh: no $what found in README.md" >&2; exit 1; }
done
printf 'quick_start.sh: %s\n' "$prerequisites" "$tarball" "$unpack" "$quick_start"

cp -a "$base" "$root"
nspawn() { systemd-nspawn -q -D "$root" --register=no --keep-unit -M "$machine" "$@" </dev/null; }
nspawn sh -ec "apt-get update -q >/dev/null; DEBIAN_FRONTEND=noninteractive $prerequisites >/dev/null"
nspawn useradd -m -s /bin/bash newcomer
clone=$root/home/newcomer/cinderlattice-maint
mkdir "$clone"
git -C "$src" ls-files -z | tar -C "$src" --null -T - -cf - | tar -C "$clone" -xf -
nspawn chown -R newcomer:newcomer /home/newcomer/cinderlattice-maint
as_newcomer() { nspawn --private-network -u newcomer --chdir="$1" bash -ec "$2"; }
# The tarball from the clone, as the README says, then the Quick start in it.
as_newcomer /home/newcomer/cinderlattice-maint "$tarball; cp build-package/package/cinderlattice-maint-*-Source.tar.gz ~"
as_newcomer /home/newcomer "$unpack; $quick_start"
echo "quick_start.sh: the Quick start works on a fresh minimal Debian 12"
