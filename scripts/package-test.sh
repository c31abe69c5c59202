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
# The virtual PC/SC card, for a detect, write and read through the installed PC/SC library.
cmake --build build --target pcsc-virtual-card >/dev/null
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
# Every file each package promises is there, and the promises include what a station needs.
for package in currentwriter currentwriter-sim currentwriter-pcsc; do
    dpkg -L "$package" >/tmp/promised
    while read -r file; do
        [ -e "$file" ] || fail "$package promises $file, which is missing"
    done </tmp/promised
done
promised() { dpkg -L "$1" | grep -qx "$2" || fail "$1 does not contain $2"; }
for file in /usr/lib/currentwriter/currentwriter /usr/lib/currentwriter/currentwriter-cli \
            /usr/lib/currentwriter/libcurrentwriter-label.so /usr/bin/currentwriter \
            /usr/bin/currentwriter-cli /usr/share/applications/currentwriter.desktop \
            /usr/share/man/man1/currentwriter-cli.1.gz /usr/share/icons/hicolor/scalable/apps/currentwriter.svg \
            /usr/share/doc/currentwriter/examples/currentwriter.ini; do
    promised currentwriter "$file"
done
for file in /usr/lib/currentwriter/libCR95HF-pcsc.so /usr/lib/currentwriter/cr95hf-pcsc \
            /usr/bin/cr95hf-pcsc /usr/share/man/man1/cr95hf-pcsc.1.gz /etc/currentwriter/pcsc-reader.ini; do
    promised currentwriter-pcsc "$file"
done
promised currentwriter-sim /usr/lib/currentwriter/libCR95HF.so
for file in /usr/lib/currentwriter/currentwriter /usr/lib/currentwriter/currentwriter-cli \
            /usr/lib/currentwriter/libcurrentwriter-label.so /usr/lib/currentwriter/libCR95HF.so \
            /usr/lib/currentwriter/libCR95HF-pcsc.so /usr/lib/currentwriter/cr95hf-pcsc; do
    [ -f "$file" ] || fail "$file missing"
    ! ldd "$file" | grep 'not found' || fail "$file lacks a library"
done
dpkg-query -W -f '${Conffiles}' currentwriter-pcsc | grep -q /etc/currentwriter/pcsc-reader.ini ||
    fail "pcsc-reader.ini is no conffile"
[ "$(cr95hf-pcsc --version)" = "cr95hf-pcsc PROGRAM_VERSION" ] || fail "cr95hf-pcsc --version"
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
status=0; as outsider currentwriter-cli --no-label write ModelA 350mA >/tmp/outsider.txt 2>&1 || status=$?
[ "$status" -ne 0 ] || fail "an outsider wrote"
grep -q 'the user outsider is not in the group currentwriter.*adduser outsider currentwriter' /tmp/outsider.txt ||
    fail "the outsider is not told to join the group: $(cat /tmp/outsider.txt)"
! as outsider cr95hf-sim status >/dev/null 2>&1 || fail "cr95hf-sim status showed a state it cannot read"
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

# The PC/SC library against the private pcscd outside the root (its socket bound in): an
# operator detects, writes and reads; the engineer's trace lands in the station folder.
pcsc() { as operator1 env PCSCLITE_CSOCK_NAME=/run/cw-pcscd/run/pcscd/pcscd.comm "$@"; }
sed -i 's/^ReaderLibrary=.*//; s/^\[SYSTEM\]/[SYSTEM]\nReaderLibrary=libCR95HF-pcsc.so/' /etc/currentwriter/currentwriter.ini
cr95hf-pcsc trace on >/dev/null || fail "trace on"
pcsc currentwriter-cli detect >/tmp/pcsc.txt 2>&1 || fail "PC/SC detect: $(cat /tmp/pcsc.txt)"
grep -q 'Virtual PCD 00 00' "$log" || fail "the log names no PC/SC reader: $(tail -5 "$log")"
pcsc currentwriter-cli --no-label write ModelA 700mA >/tmp/pcsc.txt 2>&1 || fail "PC/SC write: $(cat /tmp/pcsc.txt)"
pcsc currentwriter-cli read >/tmp/pcsc.txt 2>&1 || fail "PC/SC read: $(cat /tmp/pcsc.txt)"
grep -q 700mA /tmp/pcsc.txt || fail "PC/SC read: $(cat /tmp/pcsc.txt)"
grep -q 'FFD6' $station/pcsc-trace.txt || fail "no trace in the station folder"
cr95hf-pcsc trace off >/dev/null || fail "trace off"
[ ! -e /usr/lib/currentwriter/pcsc-reader.ini ] && [ ! -e /usr/lib/currentwriter/pcsc-trace.txt ] ||
    fail "PC/SC files written into the program folder"
echo "-- PC/SC: detected, wrote and read through the installed library, traced into $station"
sed -i '/^ReaderLibrary=libCR95HF-pcsc.so/d' /etc/currentwriter/currentwriter.ini
cp "$log" /tmp/log.before
cp $station/DefaultModuleFile.TXT /tmp/memory.before

apt_get remove -y currentwriter currentwriter-sim currentwriter-pcsc
[ ! -e /usr/bin/currentwriter-cli ] || fail "programs left after remove"
[ -f /etc/currentwriter/currentwriter.ini ] || fail "remove took the settings"
apt_get install -y /packages/newer/currentwriter_NEWER_amd64.deb /packages/newer/currentwriter-sim_NEWER_amd64.deb
kept 4 "remove and reinstall"

apt_get purge -y currentwriter currentwriter-sim currentwriter-pcsc
[ ! -e /etc/currentwriter/currentwriter.ini ] || fail "purge left the settings"
[ ! -e /etc/currentwriter/pcsc-reader.ini ] || fail "purge left the PC/SC settings"
[ ! -e /usr/lib/currentwriter ] || fail "purge left $(find /usr/lib/currentwriter | tr '\n' ' ')"
[ -f "$log" ] && [ -s $station/records.db ] && [ -f $station/DefaultModuleFile.TXT ] || fail "purge took station data"
echo "-- purge: settings gone, the station folder kept: $(ls $station | tr '\n' ' ')"
STEPS
program_version=$(build/program/currentwriter-cli --version | awk '{print $2}')
sed -i "s/NEWER/$newer/g; s/PROGRAM_VERSION/$program_version/g; s/VERSION/$version/g" "$work/steps.sh"

# A private pcscd with the virtual reader and card; its socket folder is bound into the root.
card_program=$(ls build/tests/pcsc/pcsc-virtual-card)
bash tests/support/pcscd-start.sh "$work/pcscd" "$card_program" >/dev/null
trap 'bash tests/support/pcscd-stop.sh "$work/pcscd" || true; rm -rf "$work"' EXIT
pcsc_sockets=$(cat "$work/pcscd/sockets")
# A UID of its own: the simulated board's first tag has the card's default one.
"$card_program" ctl "$work/pcscd/card" uid E0040100AABBCCDD >/dev/null
chmod 711 "$pcsc_sockets" "$pcsc_sockets/run" "$pcsc_sockets/run/pcscd"

# A private mount namespace: the overlay, /proc and /dev vanish with it.
unshare --mount --propagation private --fork bash -euo pipefail -c '
    base=$1 work=$2 cache=$3 sockets=$4
    mount -t overlay overlay -o "lowerdir=$base,upperdir=$work/upper,workdir=$work/overlay" "$work/root"
    root=$work/root
    mount -t proc proc "$root/proc"
    mount --rbind /dev "$root/dev"
    mkdir -p "$root/packages"
    mount --bind "$work" "$root/packages"
    mount --bind "$cache" "$root/var/cache/apt/archives"
    cp /etc/resolv.conf "$root/etc/resolv.conf"
    mkdir -p "$root/run/cw-pcscd"
    mount --bind "$sockets" "$root/run/cw-pcscd"
    chroot "$root" /bin/bash /packages/steps.sh
' cw-package-test "$repo/$base" "$work" "$repo/build/package-root-apt" "$pcsc_sockets"
echo "== package test passed ($((SECONDS - started)) s)"
