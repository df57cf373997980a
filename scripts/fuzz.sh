#!/usr/bin/env bash
# Exploration, apart from CI: runs every fuzz target with a random seed for
# the given seconds (default 600) on its seed corpus, FUZZ_JOBS targets at a
# time (default: one per core). Each target keeps the corpus it grows in
# build-fuzz/explore/<name>/corpus, so the next run continues from it.
# Whatever it finds (crash, leak, time-out, out-of-memory) is saved as
# build-fuzz/explore/<name>/<kind>-<hash>; reproduce it with
#   build-fuzz/fuzz/<name> <file>
# then add the file to tests/fuzz/<folder>/corpus beside the fix.
# Run scripts/install.sh first (it builds build-fuzz/).
set -uo pipefail
cd "$(dirname "$0")/.."
top=$PWD
seconds=${1:-600}
parallel=${FUZZ_JOBS:-$(nproc)}
targets=build-fuzz/fuzz/targets.txt
lsan_supp="$top/scripts/sanitizer/lsan.supp"
[ -f "$targets" ] || { echo "no $targets: run scripts/install.sh first"; exit 2; }
start=$(date +%s)

run_one() {
    local name=$1 corpus=$2 dir="$top/build-fuzz/explore/$1"
    mkdir -p "$dir/corpus" "$dir/run"
    [ -d "$corpus" ] && cp -rn "$corpus"/. "$dir/corpus"/
    # -seed=0: libFuzzer picks a fresh seed and prints it in the log.
    (cd "$dir/run" && LSAN_OPTIONS=suppressions=$lsan_supp \
        "$top/build-fuzz/fuzz/$name" -seed=0 -max_total_time="$seconds" -timeout=60 -rss_limit_mb=2048 \
        -artifact_prefix="$dir/" "$dir/corpus") >"$dir/log" 2>&1
}

status=0
declare -A running=()
report() {
    local name=$1 rc=$2 dir="build-fuzz/explore/$1"
    if [ "$rc" = 0 ]; then
        echo "fuzz $name: nothing found ($(grep -Eo 'Done [0-9]+ runs' "$dir/log" | tail -1))"
    else
        echo "fuzz $name: FOUND (exit $rc) $(ls "$dir" | grep -E '^(crash|leak|timeout|oom|slow-unit)-' | tr '\n' ' ')"
        grep -m2 -E 'ERROR|SUMMARY' "$dir/log"
        status=1
    fi
}
wait_one() {
    local pid rc
    wait -n -p pid "${!running[@]}"
    rc=$?
    report "${running[$pid]}" "$rc"
    unset "running[$pid]"
}

while read -r name corpus _seed; do
    [ -n "$name" ] || continue
    while [ "${#running[@]}" -ge "$parallel" ]; do wait_one; done
    run_one "$name" "$corpus" &
    running[$!]=$name
done <"$targets"
while [ "${#running[@]}" -gt 0 ]; do wait_one; done

echo "== fuzz exploration: $(( $(date +%s) - start )) s"
exit $status
