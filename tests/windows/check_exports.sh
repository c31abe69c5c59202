#!/usr/bin/env bash
# Checks that a reader DLL exports exactly the sixteen bare entry-point names and, given the
# 32-bit object files, that they are __stdcall functions (decorated _Name@<argument bytes>).
# Usage: check_exports.sh OBJDUMP NM DLL [OBJECT...]
set -euo pipefail
objdump=$1 nm=$2 dll=$3
shift 3

expected="CR95HFDll_Echo CR95HFDll_Idn CR95HFDll_Select CR95HFDll_SendReceive CR95HFDll_STCmd
CR95HFDll_FieldOff CR95HFDll_GetDLLrev CR95HFDll_ResetSPI CR95HFDll_SendIRQPulse
CR95HFDLL_getMCUrev CR95HFDLL_getInterfacePinState CR95HFDLL_USBconnect
CR95HFDll_Polling_Reading CR95HFDll_SendNSSPulse CR95HFDLL_USBhandlecheck
CR95HFDLL_getHardwareVersion"

# The name pointer table: a header line, then "\t[   0] Name" lines up to an empty line.
dump=$("$objdump" -p "$dll")
exported=$(awk '/^\[Ordinal\/Name Pointer\] Table/ {t = 1; next} t && /^$/ {exit} t {print $NF}' \
    <<<"$dump" | sort)
want=$(tr ' ' '\n' <<<"$expected" | sed '/^$/d' | sort)
if [ "$exported" != "$want" ]; then
    echo "$dll exports:"; echo "$exported"
    echo "expected exactly:"; echo "$want"
    exit 1
fi

if [ $# -gt 0 ]; then
    symbols=$("$nm" "$@")
    for name in $want; do
        grep -Eq " T _${name}@[0-9]+$" <<<"$symbols" ||
            { echo "$name is not a __stdcall function (no _${name}@N in $*)"; exit 1; }
    done
fi
echo "$dll: exactly the sixteen entry points"
