#!/usr/bin/env bash
# debian_build.sh BASE OUT: the README's Debian packages built on a fresh
# minimal Debian 12, and the maintenance's installed there alone. BASE is a
# root made by debian_root.sh (copied, not changed). In one copy, as root,
# the build dependencies alone, as the README installs them; then, as an
# ordinary account, the source package of this tree (dpkg-source) and the
# README's binary build. The packages, the source package and their
# .changes go to OUT. In another copy only the maintenance's package is
# installed, as the README installs the packages: apt adds nothing else
# (the C library is there already), and the maintenance writes the same
# night over a sample world as the tree's own build of it. Needs root.
set -euo pipefail
base=$1
out=$2
src=$(cd "$(dirname "$0")/../.." && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() {
  echo "debian_build.sh: $*" >&2
  exit 1
}

. "$src/tests/package/doc_block.sh"
readme=$src/README.md
build_deps=$(doc_block "$readme" 'sh machine' 'apt-get build-dep')
build=$(doc_block "$readme" 'sh machine' 'dpkg-buildpackage')
install=$(doc_block "$readme" 'sh machine' 'cinderlattice-maint-core_')
for what in build_deps build install; do
  [ -n "${!what}" ] || fail "no $what found in README.md"
done

root=$work/build
cp -a "$base" "$root"
nspawn() { systemd-nspawn -q -D "$1" --register=no --keep-unit -M "debian-${1##*/}-${work##*.}" "${@:2}" </dev/null; }
nspawn "$root" useradd -m -s /bin/bash builder
tree=/home/builder/cinderlattice-maint
mkdir "$root$tree"
git -C "$src" ls-files -z | tar -C "$src" --null -T - -cf - | tar -C "$root$tree" -xf -
nspawn "$root" chown -R builder:builder "$tree"
nspawn "$root" --chdir="$tree" sh -ec "apt-get update -q >/dev/null
  DEBIAN_FRONTEND=noninteractive $build_deps >/dev/null" 2>&1 | grep -v '^debconf: ' || true
# The package build runs no test: the suite has steps of its own.
nspawn "$root" --private-network -u builder --chdir="$tree" bash -ec "export DEB_BUILD_OPTIONS='nocheck parallel=2'
  dpkg-source -b . >../source.log 2>&1 || { cat ../source.log; exit 1; }
  $build >../build.log 2>&1 || { tail -n 40 ../build.log; exit 1; }" || fail "the packages were not built"
mkdir -p "$out"
cp "$root/home/builder"/cinderlattice-maint*.deb "$root/home/builder"/*.changes "$root/home/builder"/*.buildinfo \
  "$root/home/builder"/*.dsc "$root/home/builder"/*.tar.xz "$out/"
echo "debian_build.sh: the source package and the binary packages, built on a fresh Debian 12 from its build dependencies alone"

# A sample world and the night the tree's own build makes of it.
nspawn "$root" -u builder --chdir="$tree" sh -ec "
  ./obj-*/cinderlattice sample /home/builder/world --records 60 --seed 7 >/dev/null
  cp -a /home/builder/world /home/builder/expected && cd /home/builder/expected && ../cinderlattice-maint/obj-*/cinderlattice-maint"

# Only the maintenance, installed on another fresh machine.
alone=$work/alone
cp -a "$base" "$alone"
mkdir -p "$alone$tree"
cp "$out"/cinderlattice-maint-core_*.deb "$alone$tree/.."
cp -r "$root/home/builder/world" "$alone/root/world"
core_install=$(grep -oE '^apt-get install ../cinderlattice-maint-core_[^ ]+' <<<"$install")
[ -n "$core_install" ] || fail "the README installs no cinderlattice-maint-core package"
installed() { dpkg-query --admindir="$alone/var/lib/dpkg" -W -f '${Package}\n' | sort; }
installed >"$work/before"
nspawn "$alone" --chdir="$tree" sh -ec "apt-get update -q >/dev/null
  DEBIAN_FRONTEND=noninteractive $core_install >/dev/null" 2>&1 | grep -v '^debconf: ' || true
installed >"$work/after"
added=$(comm -13 "$work/before" "$work/after")
[ "$added" = cinderlattice-maint-core ] || fail "installing the maintenance alone added: $added"
[ ! -e "$alone/usr/bin/cinderlattice" ] || fail "the companion came with the maintenance"
nspawn "$alone" --chdir=/root/world cinderlattice-maint || fail "the maintenance's night failed"
for file in User.dat SCORES.TXT UserList.Txt; do
  cmp "$root/home/builder/expected/$file" "$alone/root/world/$file" || fail "the packaged maintenance's $file differs"
done
echo "debian_build.sh: the maintenance's package alone adds nothing but itself, and runs the night as the tree's build does"
