#!/usr/bin/env bash
# Runs every test: the CTest suites in the sanitized build, again in the
# optimised build, the threaded suites under ThreadSanitizer, each test
# source compiled alone (syntax only, as a plain build compiles it), each
# benchmark once (figures printed as ratios to an outside reference), and each fuzzer
# on its seed corpus with a fixed seed for a fixed number of inputs. Runs
# scripts/install.sh first when the build is missing. Prints the time of
# each stage and the total.
set -uo pipefail
cd "$(dirname "$0")/.."
top=$PWD
start=$(date +%s)
jobs=$(nproc)
status=0
failures=()
lsan_supp="$top/scripts/sanitizer/lsan.supp"
tsan_supp="$top/scripts/sanitizer/tsan.supp"

stage_start=$start
# A fresh clone: install and build first.
if [ ! -f build/build.ninja ]; then
    bash "$top/scripts/install.sh" || exit 1
fi
# Runs ctest on a tree; on failure notes the failed tests for the summary at the end.
run_ctest() {
    local tree=$1
    shift
    if ! ctest --test-dir "$tree" -j "$jobs" --output-on-failure --timeout 600 "$@" | tee "$tree/ctest-output.log"; then
        status=1
        local list="$tree/Testing/Temporary/LastTestsFailed.log"
        if [ -s "$list" ]; then
            while read -r line; do failures+=("$tree: $line"); done <"$list"
        else
            failures+=("$tree: ctest failed")
        fi
        # A CTest test is a whole suite binary: name the failed cases too.
        while read -r line; do failures+=("$tree:   $line"); done < <(
            grep -E '^\[  FAILED  \] [A-Za-z_0-9/]+\.[A-Za-z_0-9/]+' "$tree/ctest-output.log" | sed 's/ (.*//; s/, where.*//' | sort -u)
    fi
}
stage() {
    local now
    now=$(date +%s)
    [ -z "${stage_name:-}" ] || echo "-- $stage_name: $(( now - stage_start )) s"
    stage_name=$1
    stage_start=$now
    [ -z "$1" ] || echo "== $1"
}

stage "tests (AddressSanitizer, UndefinedBehaviorSanitizer)"
ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1} \
LSAN_OPTIONS=${LSAN_OPTIONS:-suppressions=$lsan_supp} \
UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1} \
    run_ctest build

stage "tests (optimised)"
run_ctest build-release

stage "tests (ThreadSanitizer)"
if [ -d build-tsan ]; then
    TSAN_OPTIONS=${TSAN_OPTIONS:-halt_on_error=1:second_deadlock_stack=1:suppressions=$tsan_supp} \
        run_ctest build-tsan
fi

stage "each test source compiled alone"
# The trees above compile the suites through one precompiled header and in
# unity batches, which hide a source that forgets an include; a plain
# `cmake -S . -B b && cmake --build b` has neither. This tree is only
# configured: each test source is compiled alone, syntax only.
if cmake -S . -B build-plain -G Ninja -DCMAKE_BUILD_TYPE=Debug -DOSTREL_BENCH=OFF \
         -DOSTREL_TEST_PCH=OFF -DOSTREL_TEST_UNITY=OFF >build-plain.log 2>&1; then
    if ! python3 scripts/check_includes.py build-plain/compile_commands.json "$jobs"; then
        failures+=("a test source that compiles only beside others (see above)")
        status=1
    fi
else
    tail -20 build-plain.log
    failures+=("configuring build-plain")
    status=1
fi

stage "benchmarks"
if [ -d build-release/bench-bin ]; then
    for b in build-release/bench-bin/*; do
        [ -f "$b" ] && [ -x "$b" ] || continue
        echo "-- $(basename "$b")"
        if ! OSTREL_BENCH_QUICK=1 "$b"; then
            echo "benchmark $(basename "$b") failed"
            failures+=("benchmark $(basename "$b")")
            status=1
        fi
    done
fi

stage "fuzzing (fixed seeds)"
targets=build-fuzz/fuzz/targets.txt
if [ -f "$targets" ]; then
    pids=()
    names=()
    while read -r name corpus seed runs; do
        [ -n "$name" ] || continue
        # Each fuzzer runs in a folder of its own: the engine logs to the current directory.
        work=$(mktemp -d)
        mkdir -p "$work/corpus" "$work/run"
        [ -d "$corpus" ] && cp -r "$corpus"/. "$work/corpus"/
        (cd "$work/run" && LSAN_OPTIONS=suppressions=$lsan_supp \
            "$top"/build-fuzz/fuzz/"$name" -seed="$seed" -runs="$runs" -rss_limit_mb=2048 \
            -artifact_prefix="$top/build-fuzz/fuzz/$name-" "$work/corpus"; rc=$?; rm -rf "$work"; exit $rc) \
            >"build-fuzz/fuzz/$name.log" 2>&1 &
        pids+=($!)
        names+=("$name")
    done <"$targets"
    for i in "${!pids[@]}"; do
        if wait "${pids[$i]}"; then
            echo "fuzz ${names[$i]}: ok ($(grep -Eo 'Done [0-9]+ runs' "build-fuzz/fuzz/${names[$i]}.log" | tail -1))"
        else
            echo "fuzz ${names[$i]}: FAILED"
            tail -40 "build-fuzz/fuzz/${names[$i]}.log"
            failures+=("fuzzer ${names[$i]}")
            status=1
        fi
    done
fi
stage ""

# The failures again at the end, so that the last lines of a long log say what failed.
if [ "${#failures[@]}" -gt 0 ]; then
    echo "== failed:"
    printf '   %s\n' "${failures[@]}"
    for tree in build build-release build-tsan; do
        [ -f "$tree/ctest-output.log" ] || continue
        grep -E -A40 '\*\*\*(Failed|Exception|Timeout)' "$tree/ctest-output.log" | head -120
        grep -E -B2 -A12 ': Failure$|ERROR: (Address|Leak|Thread)Sanitizer|runtime error:' "$tree/ctest-output.log" | head -160
    done
fi

echo "== wall time: $(( $(date +%s) - start )) s"
exit $status
