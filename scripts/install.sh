#!/usr/bin/env bash
# Installs every package the project needs and builds it:
#   build/          tests, with AddressSanitizer and UndefinedBehaviorSanitizer
#   build-release/  tests and benchmarks, optimised, no sanitizer
#   build-tsan/     the suites whose code runs threads, with ThreadSanitizer
#   build-fuzz/     libFuzzer targets (clang)
# Set OSTREL_SKIP_APT=1 to skip the package step on a machine that has them.
set -euo pipefail
cd "$(dirname "$0")/.."

if [ "${OSTREL_SKIP_APT:-0}" != 1 ]; then
    sudo_cmd=""
    [ "$(id -u)" = 0 ] || sudo_cmd="sudo"
    export DEBIAN_FRONTEND=noninteractive
    $sudo_cmd apt-get update -q
    # shellcheck disable=SC2046
    $sudo_cmd apt-get install -y -q --no-install-recommends $(grep -v '^\s*#' scripts/packages.txt | grep -v '^\s*$')
fi

jobs=$(nproc)
# The suites whose code runs threads: kernel objects and threads, the
# transport and tunnel, the downloader, the protocol clients, the window
# system (queues, cross-thread sends, timers, painting), the shell services,
# the browser's fetch worker, the class library's windows on a second thread,
# the audio/video library, the web control's dialog, the hall's session and
# its dialogs. A new threaded suite is added here.
tsan_suites="platform/kernel;platform/socket;platform/inet;Ostrel/base_threads;Ostrel/download;OstrelNet21;Cormish;Varnick25"
tsan_suites="$tsan_suites;platform/window;platform/input;platform/shell;platform/browser;platform/classlib"
tsan_suites="$tsan_suites;Dravel;Skellan/dialog;hall/session;hall/dialogs"

cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_FLAGS="-O1 -g" -DCMAKE_C_FLAGS="-O1 -g" \
      -DOSTREL_SANITIZE=ON -DOSTREL_BENCH=OFF
cmake -S . -B build-release -G Ninja -DCMAKE_BUILD_TYPE=Release
cmake -S . -B build-tsan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_FLAGS="-O1 -g" -DCMAKE_C_FLAGS="-O1 -g" \
      -DOSTREL_TSAN=ON -DOSTREL_BENCH=OFF -DOSTREL_TEST_DIRS="$tsan_suites"
cmake -S . -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
      -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ -DOSTREL_FUZZ=ON

start=$(date +%s)
cmake --build build -j "$jobs"
cmake --build build-release -j "$jobs"
cmake --build build-tsan -j "$jobs"
cmake --build build-fuzz -j "$jobs" --target fuzzers
echo "== build time: $(( $(date +%s) - start )) s"
