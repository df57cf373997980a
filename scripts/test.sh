#!/usr/bin/env bash
# Runs every test: the CTest suites (sanitized build), each benchmark once
# (figures printed as ratios to an outside reference), and each fuzzer for a
# bounded time on its seed corpus. Run scripts/install.sh first.
set -uo pipefail
cd "$(dirname "$0")/.."
top=$PWD
start=$(date +%s)
jobs=$(nproc)
status=0

echo "== tests"
ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1} \
UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1} \
    ctest --test-dir build -j "$jobs" --output-on-failure --timeout 600 || status=1

echo "== benchmarks"
if [ -d build-release/bench-bin ]; then
    for b in build-release/bench-bin/*; do
        [ -f "$b" ] && [ -x "$b" ] || continue
        echo "-- $(basename "$b")"
        if ! OSTREL_BENCH_QUICK=1 "$b"; then
            echo "benchmark $(basename "$b") failed"
            status=1
        fi
    done
fi

echo "== fuzzing"
fuzz_seconds=${FUZZ_SECONDS:-30}
targets=build-fuzz/fuzz/targets.txt
if [ -f "$targets" ]; then
    pids=()
    names=()
    while read -r name corpus; do
        [ -n "$name" ] || continue
        # Each fuzzer runs in a folder of its own: the engine logs to the current directory.
        work=$(mktemp -d)
        mkdir -p "$work/corpus" "$work/run"
        [ -d "$corpus" ] && cp -r "$corpus"/. "$work/corpus"/
        (cd "$work/run" && "$top"/build-fuzz/fuzz/"$name" -max_total_time="$fuzz_seconds" -rss_limit_mb=2048 \
            -artifact_prefix="$top/build-fuzz/fuzz/$name-" "$work/corpus") >"build-fuzz/fuzz/$name.log" 2>&1 &
        pids+=($!)
        names+=("$name")
    done <"$targets"
    for i in "${!pids[@]}"; do
        if wait "${pids[$i]}"; then
            echo "fuzz ${names[$i]}: ok ($(grep -Eo 'Done [0-9]+ runs' "build-fuzz/fuzz/${names[$i]}.log" | tail -1))"
        else
            echo "fuzz ${names[$i]}: FAILED"
            tail -40 "build-fuzz/fuzz/${names[$i]}.log"
            status=1
        fi
    done
fi

echo "== wall time: $(( $(date +%s) - start )) s"
exit $status
