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

# The package needs dpkg-dev and file to compute its Depends: where they are
# missing, the package preset must stop and say so, not ship a package that
# depends on nothing.
tree=/home/newcomer/$(sed -n 's/^cd //p' <<<"$unpack")
if [ -x "$root/usr/bin/dpkg-shlibdeps" ] && [ -x "$root/usr/bin/file" ]; then
  as_newcomer "$tree" "cmake --workflow --preset package" >"$work/package.log" 2>&1 ||
    { cat "$work/package.log"; echo "quick_start.sh: the package preset failed" >&2; exit 1; }
else
  if as_newcomer "$tree" "cmake --workflow --preset package" >"$work/package.log" 2>&1; then
    echo "quick_start.sh: the package preset made a package without dpkg-shlibdeps or file" >&2
    exit 1
  fi
  # CMake wraps its messages, and the container's terminal ends lines CR LF:
  # the words are looked for across lines (grep reads to the end, so that tr
  # never writes into a closed pipe).
  tr -s ' \r\n' '   ' <"$work/package.log" | grep 'needs [a-z-]* to compute its Depends: apt-get install dpkg-dev file' >/dev/null || {
    cat "$work/package.log"
    echo "quick_start.sh: the package preset failed without saying what it needs" >&2
    exit 1
  }
  echo "quick_start.sh: without dpkg-dev and file the package preset stops and names them"
fi
