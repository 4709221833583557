#!/usr/bin/env bash
# debian_root.sh DIR: a brand-new minimal Debian 12 (debootstrap minbase) in
# DIR, from the mirror this machine's own apt sources name. Needs root.
set -euo pipefail
dir=$1
# The first Debian archive in the apt sources, one-line or deb822 style.
mirror=$(cat /etc/apt/sources.list /etc/apt/sources.list.d/*.list /etc/apt/sources.list.d/*.sources 2>/dev/null |
  grep -oE '(^deb|^URIs:)[[:space:]]+[^[:space:]]*' | awk '{print $2}' | grep -E '/debian/?$' | head -n1 || true)
mirror=${mirror:-http://deb.debian.org/debian}
echo "debian_root.sh: debootstrap --variant=minbase bookworm from $mirror"
debootstrap --variant=minbase bookworm "$dir" "$mirror" >"$dir.log" 2>&1 || {
  tail -n 30 "$dir.log" >&2
  echo "debian_root.sh: debootstrap failed" >&2
  exit 1
}
# A fresh machine answers apt-get's questions with yes only when told so; the
# commands that follow are run as a sysop types them.
echo 'APT::Get::Assume-Yes "true";' >"$dir/etc/apt/apt.conf.d/90assume-yes"
