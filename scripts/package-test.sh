#!/usr/bin/env bash
# The Debian packages as a line engineer meets them: built, checked with lintian, then
# installed with apt into a throwaway Debian 12 root, used by two operators, upgraded to a
# newer build, removed, reinstalled and purged, checking after each step that the records,
# the day log, the selection memory and the edited settings are still there.
#
# The root is a debootstrap minbase of bookworm, made once and kept in build/package-root
# (about 3 minutes, from Debian's mirror); each run mounts a private overlay on it in a mount
# namespace of its own, so nothing of a run stays and the machine's own /etc, /var and
# groups are never touched. Downloaded packages are kept in build/package-root-apt.
# Needs root (debootstrap, chroot, mounts). Run by .ci/run; see docs/package.md.
set -euo pipefail
cd "$(dirname "$0")/.."
repo=$(pwd)

. scripts/packages.sh
install_missing debootstrap lintian dpkg-dev file gzip

started=$SECONDS
work=$(mktemp -d /tmp/cw-package-test.XXXXXX)
trap 'rm -rf "$work"' EXIT

version=$(sed -n 's/^project(CurrentWriter VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)
newer="$version+upgrade1"
scripts/package.sh --output "$work/release" >/dev/null
scripts/package.sh --version "$newer" --output "$work/newer" >/dev/null
echo "== packages built ($((SECONDS - started)) s)"

# No errors; the warnings that remain are explained in docs/package.md.
lintian --fail-on error --tag-display-limit 0 "$work"/release/*.deb
echo "== lintian done ($((SECONDS - started)) s)"

base=build/package-root
if [ ! -e "$base/.complete" ]; then
    rm -rf "$base"
    debootstrap --variant=minbase bookworm "$base" http://deb.debian.org/debian >"$work/debootstrap.log" ||
        { tail -20 "$work/debootstrap.log" >&2; exit 1; }
    touch "$base/.complete"
    echo "== Debian 12 root made ($((SECONDS - started)) s)"
fi
mkdir -p build/package-root-apt/partial "$work"/{upper,overlay,root}

# What runs inside the root, as root: the engineer's and the operators' steps.
cat >"$work/steps.sh" <<'STEPS'
set -euo pipefail
export DEBIAN_FRONTEND=noninteractive LC_ALL=C.UTF-8 QT_QPA_PLATFORM=offscreen
apt_get() { apt-get -qq -o Dpkg::Use-Pty=0 "$@" >/tmp/apt.log 2>&1 || { cat /tmp/apt.log; exit 1; }; }
fail() { echo "FAILED: $*" >&2; exit 1; }
as() { local who=$1; shift; runuser -u "$who" -- "$@"; }
station=/var/lib/currentwriter
records_rows() { as operator1 currentwriter-cli export-records /tmp/rows.csv >/dev/null && tail -n +2 /tmp/rows.csv | wc -l; }

# No daemon (pcscd) starts inside the root.
printf '#!/bin/sh\nexit 101\n' >/usr/sbin/policy-rc.d
chmod 755 /usr/sbin/policy-rc.d
apt_get update
apt_get install -y /packages/release/currentwriter_VERSION_amd64.deb \
    /packages/release/currentwriter-sim_VERSION_amd64.deb /packages/release/currentwriter-pcsc_VERSION_amd64.deb
echo "-- installed with apt: $(dpkg-query -W -f '${Package} ${Version}, ' 'currentwriter*')"
for file in /usr/lib/currentwriter/currentwriter /usr/lib/currentwriter/currentwriter-cli \
            /usr/lib/currentwriter/libcurrentwriter-label.so /usr/lib/currentwriter/libCR95HF.so \
            /usr/lib/currentwriter/libCR95HF-pcsc.so; do
    ! ldd "$file" | grep 'not found' || fail "$file lacks a library"
done
for file in /usr/share/applications/currentwriter.desktop /usr/share/man/man1/currentwriter-cli.1.gz \
            /usr/share/icons/hicolor/scalable/apps/currentwriter.svg \
            /usr/share/doc/currentwriter/examples/currentwriter.ini; do
    [ -f "$file" ] || fail "$file missing"
done
[ "$(stat -c '%U:%G %a' $station)" = "root:currentwriter 2770" ] || fail "station folder $(stat -c '%U:%G %a' $station)"
dpkg-query -W -f '${Conffiles}' currentwriter | grep -q /etc/currentwriter/currentwriter.ini || fail "no conffile"

useradd -m -G currentwriter operator1
useradd -m -G currentwriter operator2
useradd -m outsider
[ "$(as operator1 currentwriter-cli --version)" = "currentwriter-cli PROGRAM_VERSION" ] || fail "version"
cd /tmp
as operator1 currentwriter-cli --no-label write ModelA 700mA || fail "first write"
as operator1 cr95hf-sim next >/dev/null
as operator2 currentwriter-cli --no-label write ModelB 1000mA || fail "second operator's write"
as operator2 cr95hf-sim next >/dev/null
status=0; as outsider currentwriter-cli --no-label write ModelA 350mA >/dev/null 2>&1 || status=$?
[ "$status" -ne 0 ] || fail "an outsider wrote"
stat -c '   %A %U:%G %n' "$station"/*
[ "$(records_rows)" = 2 ] || fail "records after two writes"
sed -i 's/^Caption=.*/Caption=Line 7 station 3/' /etc/currentwriter/currentwriter.ini
log=$(ls $station/LOG/*/currentwriter.txt)
cp "$log" /tmp/log.before
cp $station/DefaultModuleFile.TXT /tmp/memory.before

kept() {
    [ "$(records_rows)" = "$1" ] || fail "$2: records"
    # The log only grows: every earlier line is still there.
    head -c "$(stat -c %s /tmp/log.before)" "$log" | cmp -s - /tmp/log.before || fail "$2: log"
    cmp -s $station/DefaultModuleFile.TXT /tmp/memory.before || fail "$2: memory"
    grep -q '^Caption=Line 7 station 3' /etc/currentwriter/currentwriter.ini || fail "$2: settings"
    echo "-- $2: records, log, memory and edited settings kept"
}

apt_get install -y /packages/newer/currentwriter_NEWER_amd64.deb \
    /packages/newer/currentwriter-sim_NEWER_amd64.deb /packages/newer/currentwriter-pcsc_NEWER_amd64.deb
[ "$(dpkg-query -W -f '${Version}' currentwriter)" = NEWER ] || fail "upgrade"
kept 2 "upgrade to NEWER"
as operator1 currentwriter-cli --no-label write ModelA 350mA >/dev/null || fail "write after the upgrade"
as operator1 cr95hf-sim next >/dev/null
cp "$log" /tmp/log.before
cp $station/DefaultModuleFile.TXT /tmp/memory.before

apt_get remove -y currentwriter currentwriter-sim currentwriter-pcsc
[ ! -e /usr/bin/currentwriter-cli ] || fail "programs left after remove"
[ -f /etc/currentwriter/currentwriter.ini ] || fail "remove took the settings"
apt_get install -y /packages/newer/currentwriter_NEWER_amd64.deb /packages/newer/currentwriter-sim_NEWER_amd64.deb
kept 3 "remove and reinstall"

apt_get purge -y currentwriter currentwriter-sim
[ ! -e /etc/currentwriter/currentwriter.ini ] || fail "purge left the settings"
[ -f "$log" ] && [ -s $station/records.db ] && [ -f $station/DefaultModuleFile.TXT ] || fail "purge took station data"
echo "-- purge: settings gone, the station folder kept: $(ls $station | tr '\n' ' ')"
STEPS
program_version=$(build/program/currentwriter-cli --version | awk '{print $2}')
sed -i "s/NEWER/$newer/g; s/PROGRAM_VERSION/$program_version/g; s/VERSION/$version/g" "$work/steps.sh"

# A private mount namespace: the overlay, /proc and /dev vanish with it.
unshare --mount --propagation private --fork bash -euo pipefail -c '
    base=$1 work=$2 cache=$3
    mount -t overlay overlay -o "lowerdir=$base,upperdir=$work/upper,workdir=$work/overlay" "$work/root"
    root=$work/root
    mount -t proc proc "$root/proc"
    mount --rbind /dev "$root/dev"
    mkdir -p "$root/packages"
    mount --bind "$work" "$root/packages"
    mount --bind "$cache" "$root/var/cache/apt/archives"
    cp /etc/resolv.conf "$root/etc/resolv.conf"
    chroot "$root" /bin/bash /packages/steps.sh
' cw-package-test "$repo/$base" "$work" "$repo/build/package-root-apt"
echo "== package test passed ($((SECONDS - started)) s)"
