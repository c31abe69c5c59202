#!/usr/bin/env bash
# Builds the tool for 64-bit Windows (the window and the command line, linked statically against
# the Qt of scripts/qt-mingw.sh and the MinGW runtime) and packs the program folder for the
# stations: build-windows/currentwriter-<version>-windows-x86_64.zip, and the installer
# build-windows/currentwriter-<version>-windows-x86_64.msi (scripts/msi.sh).
# Usage: scripts/build-windows.sh   (as root, or a user with sudo; the first run builds Qt for
#        MinGW, 25-60 minutes, then it is taken from its cache folder)
set -euo pipefail
cd "$(dirname "$0")/.."

sudo=""
if [ "$(id -u)" -ne 0 ]; then sudo="sudo"; fi
packages=(cmake ninja-build g++-mingw-w64-x86-64-posix g++-mingw-w64-i686-posix libgtest-dev zip
          qt6-base-dev qt6-base-dev-tools libsqlite3-dev wixl msitools)
. scripts/packages.sh
install_missing "${packages[@]}"

scripts/qt-mingw.sh
CW_QT_MINGW_PREFIX=$(scripts/qt-mingw.sh --prefix)
export CW_QT_MINGW_PREFIX
# libzint for the labels' DataMatrix code (seconds to build; cached like Qt).
scripts/zint-mingw.sh
zint_prefix=$(scripts/zint-mingw.sh --prefix)
# libpq with OpenSSL for the line's server (minutes the first time; cached like Qt), and Qt's
# PostgreSQL driver built against this Qt (seconds).
scripts/libpq-mingw.sh
libpq_prefix=$(scripts/libpq-mingw.sh --prefix)
qpsql_dir=$(scripts/libpq-mingw.sh --qpsql "$CW_QT_MINGW_PREFIX")

# The 32-bit bridge first (for a 32-bit vendor library), then the 64-bit tool, which copies it.
cmake --preset mingw-i686 >/dev/null
cmake --build --preset mingw-i686 --target currentwriter-bridge32
cmake --preset mingw-x86_64-qt -DCW_ZINT_MINGW_PREFIX="$zint_prefix" \
    -DCW_LIBPQ_MINGW_PREFIX="$libpq_prefix" -DCW_QPSQL_MINGW_DIR="$qpsql_dir" \
    -DCW_WITH_POSTGRES=ON >/dev/null
cmake --build --preset mingw-x86_64-qt --target currentwriter currentwriter-cli cr95hf_sim \
    cr95hf-sim cw_bridge32_copy

version=$(sed -n 's/^project(CurrentWriter VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)
program=build-windows/program
stage=build-windows/zip/CurrentWriter
zipfile=build-windows/currentwriter-$version-windows-x86_64.zip
rm -rf build-windows/zip "$zipfile"
mkdir -p "$stage"

# Named one by one: whatever else lies in the program folder (a vendor's CR95HF.dll put there
# for a try, logs, memory files) stays out. CR95HF.dll is the simulated board built here.
for file in currentwriter.exe currentwriter-cli.exe currentwriter.ini logo.jpg CR95HF.dll \
    cr95hf-sim.exe; do
    cp "$program/$file" "$stage/"
done
if [ -f "$program/currentwriter-bridge32.exe" ]; then
    cp "$program/currentwriter-bridge32.exe" "$stage/"
fi
# Symbols are of no use on a station; the static Qt makes them half the programs' size.
x86_64-w64-mingw32-strip "$stage"/{currentwriter,currentwriter-cli,cr95hf-sim}.exe "$stage/CR95HF.dll"
grep -q 'CR95HF_SIM_DIR' "$stage/CR95HF.dll" ||
    { echo "build-windows: $program/CR95HF.dll is not the simulated board; not packing it" >&2; exit 1; }

# Notepad on older Windows wants CR LF.
sed 's/$/\r/' >"$stage/README.txt" <<EOF
Current Writer $version for Windows (64-bit)
============================================

This folder is the whole program. It needs no installer and no other software:
Qt and the C++ runtime are inside currentwriter.exe and currentwriter-cli.exe.

  currentwriter.exe          the window for the operator
  currentwriter-cli.exe      the command line for automated stations
  currentwriter.ini          the settings (a demo: replace it with the station's own)
  logo.jpg                   the logo the settings name
  CR95HF.dll                 a SIMULATED reader board, for trying the program out
  cr95hf-sim.exe             controls the simulated board (cr95hf-sim.exe status)
  currentwriter-bridge32.exe runs a 32-bit reader library for the 64-bit program

Installing a station
--------------------
1. Copy the folder CurrentWriter from this zip to the station, for example to
   C:\\CurrentWriter (a folder the operator's account may write to: the log and
   the memory file are written there).
2. Replace CR95HF.dll with the reader vendor's CR95HF.dll. A 32-bit or a 64-bit
   one will do: a 32-bit library is run through currentwriter-bridge32.exe, which
   must stay in the folder. cr95hf-sim.exe is then of no use and may be deleted.
3. Replace currentwriter.ini with the station's settings (the original settings
   file works as it is), and put the logo it names beside it.
4. Set the label printer as Windows' default printer. Labels go to the default
   printer without a dialog, on a paper of the label's size (Page_Width x
   Page_Length in [PRINT]): the printer driver must list that size as a paper
   or take custom sizes that small, or the label is refused ("did not accept
   the page size").
5. Start currentwriter.exe (a shortcut on the desktop is convenient).

Where the files go
------------------
- Operation log (with Debug=1): LOG\\<yyyymmdd>\\currentwriter.txt in the program
  folder; day folders older than 60 days are removed.
- Memory file (DefaultModuleFile=...): a relative name is taken from the working
  directory, which is the program folder when the program is started from it or
  from a shortcut whose "Start in" is the program folder.
- Records (production mode, Records=<file>): a SQLite file in the program folder.
  Records=postgresql://... keeps them on the line's PostgreSQL server instead,
  with an offline buffer (records-pending.db) beside the settings; the client
  library and TLS are inside the programs. Unless the address names them
  (sslrootcert=..., passfile=...), the server's root certificate and the
  password file are read from %APPDATA%\\postgresql\\root.crt and pgpass.conf
  of the Windows user who runs the program.
- The simulated board keeps its tag in cr95hf-sim.ini and cr95hf-sim.state.

Updating
--------
Close the program, then replace currentwriter.exe, currentwriter-cli.exe and
currentwriter-bridge32.exe with those of the new zip. Keep the station's
currentwriter.ini, logo, CR95HF.dll, LOG folder, memory file and records.

Uninstalling
------------
Close the program and delete the folder (after keeping the LOG folder and the
records, if they are wanted). The program writes nothing outside its folder and
the memory file's folder: no registry entries, no installed files elsewhere.
EOF

(cd build-windows/zip && zip -qrX "../$(basename "$zipfile")" CurrentWriter)
echo "Windows zip: $zipfile ($(du -h "$zipfile" | cut -f1))"
unzip -l "$zipfile"
# The installer for many stations, from the same programs.
echo "Windows installer: $(scripts/msi.sh)"
