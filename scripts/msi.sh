#!/usr/bin/env bash
# Builds the stations' installer, build-windows/currentwriter-<version>-windows-x86_64.msi, with
# wixl from the programs scripts/build-windows.sh built (run that first). The installer never
# carries a CR95HF.dll: the line engineer puts the vendor's beside the programs.
# Usage: scripts/msi.sh [--version X.Y.Z] [--out FILE]   (a higher --version: an upgrade's MSI)
set -euo pipefail
cd "$(dirname "$0")/.."

version=$(sed -n 's/^project(CurrentWriter VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)
out=
while [ $# -gt 0 ]; do
    case $1 in
    --version) version=$2; shift 2 ;;
    --out) out=$2; shift 2 ;;
    *) echo "usage: $0 [--version X.Y.Z] [--out FILE]" >&2; exit 2 ;;
    esac
done
# Windows Installer compares three fields.
while [ "$(tr -cd . <<<"$version" | wc -c)" -lt 2 ]; do version=$version.0; done
out=${out:-build-windows/currentwriter-$version-windows-x86_64.msi}

. scripts/packages.sh
install_missing wixl msitools

program=build-windows/program
stage=build-windows/msi
rm -rf "$stage"
mkdir -p "$stage"
for file in currentwriter.exe currentwriter-cli.exe currentwriter-bridge32.exe currentwriter.ini \
    logo.jpg; do
    cp "$program/$file" "$stage/"
done
x86_64-w64-mingw32-strip "$stage"/{currentwriter,currentwriter-cli}.exe
cp packaging/windows/currentwriter.paths "$stage/"
sed 's/$/\r/' >"$stage/README.txt" <<TEXT
Current Writer $version for Windows (64-bit)

The programs are here; this station's settings, logo, log, memory file and records are in
C:\\ProgramData\\CurrentWriter (named in currentwriter.paths). Put the reader vendor's
CR95HF.dll in this folder. Uninstalling removes the programs only.
TEXT

wixl -a x64 -D Version="$version" -D Stage="$stage" -o "$out" packaging/windows/currentwriter.wxs
# wixl drops Permanent and NeverOverwrite (64-bit = 256, Permanent = 16, NeverOverwrite = 128):
# the station's files stay through an upgrade and an uninstall, and edited ones are not replaced.
msibuild "$out" -q "UPDATE Component SET Attributes = 400 WHERE Component = 'StationSettings'"
msibuild "$out" -q "UPDATE Component SET Attributes = 400 WHERE Component = 'StationLogo'"
msibuild "$out" -q "UPDATE Component SET Attributes = 272 WHERE Component = 'StationFolder'"
# The operators' accounts (Users) may change the station's files: deferred, as the system, after
# the files are in place; a failure leaves the folder with ProgramData's own rights.
msibuild "$out" -q "INSERT INTO CustomAction (Action, Type, Source, Target) VALUES ('StationFolderRights', 3170, 'STATIONDIR', '\"[SystemFolder]icacls.exe\" \"[STATIONDIR].\" /grant *S-1-5-32-545:(OI)(CI)M')"
msibuild "$out" -q "INSERT INTO InstallExecuteSequence (Action, Condition, Sequence) VALUES ('StationFolderRights', 'NOT REMOVE', 4010)"
echo "$out"
