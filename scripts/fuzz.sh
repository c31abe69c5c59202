#!/usr/bin/env bash
# Builds the libFuzzer targets with AddressSanitizer and UndefinedBehaviorSanitizer
# (CMake preset `fuzz`, build folder build-fuzz/) and runs each for SECONDS.
# Usage: scripts/fuzz.sh SECONDS [TARGET...]
#   FUZZ_PARALLEL=N runs N targets at a time (default 1).
# Each target starts from its seed corpus in tests/fuzz/corpus/<target>/; what
# it finds is kept in build-fuzz/corpus/<target>/. Exits non-zero when any
# target crashes, leaks or trips a sanitizer, naming the target and the input.
set -euo pipefail
cd "$(dirname "$0")/.."

if [ $# -lt 1 ] || ! [[ "$1" =~ ^[0-9]+$ ]]; then
    echo "usage: $0 SECONDS [TARGET...]" >&2
    exit 2
fi
seconds=$1
shift
targets=("$@")
if ((${#targets[@]} == 0)); then
    targets=(ini_file selection_memory tag_answer jpeg_logo sim_frame)
fi
parallel=${FUZZ_PARALLEL:-1}

packages=(clang libclang-rt-14-dev cmake ninja-build pkg-config qt6-base-dev libjpeg62-turbo-dev)
. scripts/packages.sh
install_missing "${packages[@]}"

cmake --preset fuzz >/dev/null
cmake --build --preset fuzz

out=build-fuzz/runs
mkdir -p "$out"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"

# One target: its own corpus copy, artifacts and log. Writes the exit status.
fuzz_one() {
    local target=$1
    local corpus="build-fuzz/corpus/$target" artifacts="$out/$target-artifacts/"
    rm -rf "$artifacts"
    mkdir -p "$corpus" "$artifacts"
    local status=0
    "build-fuzz/tests/fuzz/fuzz_$target" -max_total_time="$seconds" -print_final_stats=1 \
        -artifact_prefix="$artifacts" "$corpus" "tests/fuzz/corpus/$target" \
        >"$out/$target.log" 2>&1 || status=$?
    echo "$status" >"$out/$target.status"
}

pending=("${targets[@]}")
while ((${#pending[@]})); do
    batch=("${pending[@]:0:parallel}")
    pending=("${pending[@]:parallel}")
    for t in "${batch[@]}"; do
        echo "Fuzzing $t for $seconds s"
        fuzz_one "$t" &
    done
    wait
done

failed=0
printf '\n%-18s %12s %8s %8s  %s\n' target runs cov ft result
for t in "${targets[@]}"; do
    log="$out/$t.log"
    runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -1)
    done_line=$(grep -E '^#[0-9]+.*(DONE|pulse|NEW|REDUCE).*cov:' "$log" | tail -1 || true)
    cov=$(sed -n 's/.* cov: \([0-9]*\).*/\1/p' <<<"$done_line")
    ft=$(sed -n 's/.* ft: \([0-9]*\).*/\1/p' <<<"$done_line")
    status=$(cat "$out/$t.status")
    if [ "$status" = 0 ] && ! grep -qE 'ERROR: (Address|Leak|UndefinedBehavior)Sanitizer|runtime error:' "$log"; then
        result=ok
    else
        result=FAILED
        failed=1
    fi
    printf '%-18s %12s %8s %8s  %s\n' "$t" "${runs:-?}" "${cov:-?}" "${ft:-?}" "$result"
done
for t in "${targets[@]}"; do
    if [ "$(cat "$out/$t.status")" != 0 ] || grep -qE 'ERROR: (Address|Leak|UndefinedBehavior)Sanitizer|runtime error:' "$out/$t.log"; then
        echo
        echo "== $t FAILED (log: $out/$t.log)"
        grep -E 'ERROR:|runtime error:|SUMMARY:|Test unit written to' "$out/$t.log" | head -10 || true
        for input in "$out/$t-artifacts/"*; do
            [ -e "$input" ] && echo "input: $input  (repeat: build-fuzz/tests/fuzz/fuzz_$t $input)"
        done
    fi
done
exit "$failed"
