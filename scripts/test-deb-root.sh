#!/usr/bin/env bash
# SPDX-License-Identifier: BSD-2-Clause
# Installs the Debian packages with apt into a throw-away Debian root made
# with debootstrap, as a user's new machine would get them, and checks that
# Debian's own GStreamer and VLC find the plugins there: gst-inspect-1.0, and
# vlc --list run as an unprivileged user (VLC refuses root).
# Usage: scripts/test-deb-root.sh [build-dir]   (the packages of scripts/test-install.sh)
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build-install-deb}
[ "$(id -u)" -eq 0 ] || { echo "FAIL: debootstrap and chroot need root" >&2; exit 1; }
fail() {
  echo "FAIL: $*" >&2
  exit 1
}
ls "$build"/*.deb >/dev/null 2>&1 || fail "no packages in $build (run scripts/test-install.sh $build first)"
command -v debootstrap >/dev/null || DEBIAN_FRONTEND=noninteractive apt-get install -y -qq debootstrap >/dev/null
# The machine's own Debian mirror and release.
mirror=$(sed -n 's/^URIs: *//p' /etc/apt/sources.list.d/debian.sources 2>/dev/null | head -1)
[ -n "$mirror" ] || mirror=$(awk '$1 == "deb" { print $2; exit }' /etc/apt/sources.list)
suite=$(. /etc/os-release && echo "$VERSION_CODENAME")
root=$(mktemp -d /tmp/qz-deb-root.XXXXXX)
chmod 755 "$root"  # the root directory of the unprivileged user too
cleanup() {
  for m in proc dev/pts dev; do umount -l "$root/$m" 2>/dev/null || true; done
  rm -rf "$root"
}
trap cleanup EXIT
echo "debootstrap $suite into $root"
debootstrap --variant=minbase "$suite" "$root" "$mirror" >"$root.log" 2>&1 || { tail -20 "$root.log" >&2; fail debootstrap; }
rm -f "$root.log"
mount -t proc proc "$root/proc"
mount --bind /dev "$root/dev"
mount -t devpts devpts "$root/dev/pts" 2>/dev/null || true
mkdir -p "$root/debs"
cp "$build"/*.deb "$root/debs/"
in_root() { chroot "$root" env DEBIAN_FRONTEND=noninteractive LC_ALL=C "$@"; }
in_root apt-get update -qq
# The packages alone bring what they depend on; the frameworks' programs are what a user runs.
in_root sh -c 'apt-get install -y -qq /debs/*.deb gstreamer1.0-tools vlc-bin >/dev/null'
for e in qzvideoprocess qzaudioprocess; do
  out=$(in_root gst-inspect-1.0 "$e") || fail "gst-inspect-1.0 finds no $e in the installed root"
  # The root's /lib is its /usr/lib (merged /usr): compare the real paths.
  file=$(sed -n 's/^ *Filename *//p' <<<"$out")
  [ "$(in_root readlink -f "$file")" = "$(pkg-config --variable=pluginsdir gstreamer-1.0)/libgstqzdataprocess.so" ] ||
    { echo "$out" >&2; fail "$e is not loaded from GStreamer's plugin directory"; }
done
echo "gst-inspect-1.0 finds qzvideoprocess and qzaudioprocess"
list=$(in_root runuser -u nobody -- env HOME=/tmp vlc -I dummy --list 2>&1) || true
grep -q "qzdataprocess" <<<"$list" || { tail -20 <<<"$list" >&2; fail "vlc --list does not show qzdataprocess in the installed root"; }
echo "vlc --list shows $(grep qzdataprocess <<<"$list" | sed 's/^ *//')"
# Debian's python3 there imports the module from its dist-packages and runs a frame through it.
if ls "$root"/debs/python3-qzdataprocess_*.deb >/dev/null 2>&1; then
  in_root python3 -c '
import numpy as np, qzdataprocess as q
assert q.__file__.startswith("/usr/lib/python3/dist-packages/"), q.__file__
y, u, v = q.VideoProcess(width=32, height=18).process(
    np.full((9, 17), 90, np.uint8), np.zeros((5, 9), np.uint8), np.zeros((5, 9), np.uint8))
assert y.shape == (18, 32)
' || fail "python3 cannot import qzdataprocess in the installed root"
  echo "python3 imports qzdataprocess from the installed python3-qzdataprocess"
fi
echo "packages installed with apt in a fresh Debian root: found by GStreamer and VLC"
