#!/usr/bin/env bash
# SPDX-License-Identifier: BSD-2-Clause
# Runs CI (.ci/run) in a fresh Debian root made with debootstrap that holds
# only the Debian packages a new machine of this kind comes with, and
# Debian's own nodejs and npm instead of another vendor's: whatever else CI
# needs, the project's own scripts must install. CI runs on a fresh clone of
# the committed branch, not on the work tree.
#
# Usage: scripts/test-fresh-root.sh [root-dir] [package-list]
#   root-dir      where the root is made (default: a new /tmp/qz-fresh-root.*);
#                 it is kept afterwards, with the log beside it (root-dir.log)
#   package-list  lines "apt<TAB>name<TAB>version" (other lines are ignored);
#                 default $QZ_FRESH_PACKAGES
# The root's packages are installed once: a second run on the same root-dir
# skips that step and runs CI again on a new clone (not a clean machine then).
set -euo pipefail
cd "$(dirname "$0")/.."
repo=$(pwd)
root=${1:-}
list=${2:-${QZ_FRESH_PACKAGES:-}}
shared=${QZ_FRESH_SHARED:-$repo/../shared}
fail() {
  echo "FAIL: $*" >&2
  exit 1
}
[ "$(id -u)" -eq 0 ] || fail "debootstrap and chroot need root"
[ -n "$list" ] || fail "no package list (second argument or QZ_FRESH_PACKAGES)"
[ -r "$list" ] || fail "cannot read the package list $list"
[ -d "$shared" ] || fail "no shared folder at $shared (QZ_FRESH_SHARED)"
command -v debootstrap >/dev/null || DEBIAN_FRONTEND=noninteractive apt-get install -y -qq debootstrap >/dev/null
mirror=$(sed -n 's/^URIs: *//p' /etc/apt/sources.list.d/debian.sources 2>/dev/null | head -1)
[ -n "$mirror" ] || mirror=$(awk '$1 == "deb" { print $2; exit }' /etc/apt/sources.list)
suite=$(. /etc/os-release && echo "$VERSION_CODENAME")
[ -n "$root" ] || root=$(mktemp -d /tmp/qz-fresh-root.XXXXXX)
root=$(mkdir -p "$root" && cd "$root" && pwd)
log=$root.log
start=$(date +%s)
mounts=(proc sys dev dev/pts root/work/shared)
cleanup() {
  local i
  for ((i = ${#mounts[@]} - 1; i >= 0; i--)); do umount -l "$root/${mounts[i]}" 2>/dev/null || true; done
}
trap cleanup EXIT
# The environment of a CI run, without this shell's own tool paths.
in_root() {
  chroot "$root" env -i PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin HOME=/root \
    LANG=C.UTF-8 DEBIAN_FRONTEND=noninteractive TERM=dumb \
    SSL_CERT_FILE=/etc/ssl/certs/ca-certificates.crt NODE_EXTRA_CA_CERTS=/etc/ssl/certs/ca-certificates.crt "$@"
}

if [ ! -e "$root/.qz-packages" ]; then
  [ -z "$(ls -A "$root")" ] || fail "$root is neither empty nor a root this script made"
  echo "debootstrap $suite into $root"
  debootstrap --variant=minbase "$suite" "$root" "$mirror" >"$log" 2>&1 || { tail -20 "$log" >&2; fail debootstrap; }
  # The machine's apt sources and settings, its added certificate authorities
  # and npm settings, as a new machine has them; no service starts in a chroot.
  cp /etc/apt/sources.list.d/*.sources "$root/etc/apt/sources.list.d/" 2>/dev/null &&
    rm -f "$root/etc/apt/sources.list"
  cp /etc/apt/apt.conf.d/99* "$root/etc/apt/apt.conf.d/" 2>/dev/null || true
  mkdir -p "$root/usr/local/share/ca-certificates"
  cp /usr/local/share/ca-certificates/*.crt "$root/usr/local/share/ca-certificates/" 2>/dev/null || true
  [ -f /root/.npmrc ] && cp /root/.npmrc "$root/root/.npmrc"
  cp /etc/resolv.conf /etc/hosts "$root/etc/"
  printf '#!/bin/sh\nexit 101\n' >"$root/usr/sbin/policy-rc.d"
  chmod 755 "$root/usr/sbin/policy-rc.d"
fi
mount -t proc proc "$root/proc"
mount --bind /sys "$root/sys"
mount --bind /dev "$root/dev"
mount -t devpts devpts "$root/dev/pts" 2>/dev/null || mount --bind /dev/pts "$root/dev/pts"

if [ ! -e "$root/.qz-packages" ]; then
  in_root apt-get update -qq >>"$log" 2>&1 || { tail -20 "$log" >&2; fail "apt-get update in the root"; }
  in_root apt-get install -y -qq ca-certificates >>"$log" 2>&1 || fail "ca-certificates"
  in_root update-ca-certificates >>"$log" 2>&1
  # The list's names that the suite has; nodejs comes from Debian, with its npm.
  mapfile -t wanted < <(awk -F'\t' '$1 == "apt" { sub(/:amd64$/, "", $2); print $2 }' "$list" |
    grep -vx -e nodejs -e npm | sort -u)
  mapfile -t known < <(in_root apt-cache --no-all-versions show "${wanted[@]}" 2>/dev/null |
    sed -n 's/^Package: //p' | sort -u)
  skipped=$(comm -23 <(printf '%s\n' "${wanted[@]}") <(printf '%s\n' "${known[@]}"))
  echo "installing ${#known[@]} of the list's packages, and Debian's nodejs and npm"
  echo "not in $suite, skipped: $(tr '\n' ' ' <<<"$skipped")"
  in_root apt-get install -y -qq "${known[@]}" nodejs npm >>"$log" 2>&1 ||
    { tail -30 "$log" >&2; fail "apt-get install in the root"; }
  echo "node $(in_root node --version), npm $(in_root npm --version)"
  touch "$root/.qz-packages"
else
  echo "reusing the packages of $root (not a clean machine)"
fi

# CI's layout: a clone of the committed branch, with a read-only copy of shared/ beside it.
rm -rf "$root/root/work"
mkdir -p "$root/root/work/shared"
git clone -q --no-hardlinks "$repo" "$root/root/work/main"
cp -a "$shared/." "$root/root/work/shared/"
chmod -R a-w "$root/root/work/shared"
mount --bind "$root/root/work/shared" "$root/root/work/shared"
mount -o remount,bind,ro "$root/root/work/shared"
echo "CI on $(git -C "$root/root/work/main" log -1 --format='%h %cd' --date=iso) in $root, log $log.ci"
ci_start=$(date +%s)
status=0
in_root CI=true bash -c 'cd /root/work/main && bash .ci/run' </dev/null >"$log.ci" 2>&1 || status=$?
echo "took $(($(date +%s) - start)) s, CI $(($(date +%s) - ci_start)) s of it"
if [ $status -ne 0 ]; then
  tail -n 40 "$log.ci"
  fail "CI exited $status in the fresh root ($log.ci)"
fi
tail -n 5 "$log.ci"
echo "CI passed in a fresh $suite root with node $(in_root node --version)"
