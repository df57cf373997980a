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
# the audio/video library, the web control's dialog (headless and at a
# desktop), the updater's unpacking, and the lobby's suites that run the
# protocol clients, the downloader or the picture decoder against the test
# servers (session, dialogs, login, config, hand-over, the game modules, the
# room, whose client's receive thread marks the users the window takes, the
# room as a user, game, the room at a desktop, panes, lists, grid, chat,
# faces). HallC_Src/game and HallC_Src/roomuser need HallC_Src/module,
# which installs the test game they load. A new threaded suite is added here.
tsan_suites="platform/kernel;platform/socket;platform/inet;LibSrc/base_threads;LibSrc/download;net;tunnel;NetCore2"
tsan_suites="$tsan_suites;platform/window;platform/input;platform/shell;platform/desktopshell_x11;platform/browser;platform/classlib"
tsan_suites="$tsan_suites;av;webcontrol/dialog;webcontrol/desktop;HallC_Src/session;HallC_Src/dialogs;updater/zipfront"
tsan_suites="$tsan_suites;HallC_Src/login;HallC_Src/config;HallC_Src/handover;HallC_Src/module"
tsan_suites="$tsan_suites;HallC_Src/room;HallC_Src/roomuser;HallC_Src/game;HallC_Src/desktop"
tsan_suites="$tsan_suites;HallC_Src/panes;HallC_Src/lists;HallC_Src/grid;HallC_Src/chat;HallC_Src/faces"
# The desktop presenter's thread and the desktop shell's, with the lobby's frame and login dialog on them.
tsan_suites="$tsan_suites;platform/present_sdl;platform/present_ime;HallC_Src/frame;HallC_Src/desktop_ime"

# Debug information is line tables only (-g1): enough for every sanitizer
# report's file and line, and the sanitized tree compiles in about half the
# time of full information at -O1. -Og keeps the tests' run time close to -O1.
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_FLAGS_DEBUG="-Og -g1" -DCMAKE_C_FLAGS_DEBUG="-Og -g1" \
      -DOSTREL_SANITIZE=ON -DOSTREL_BENCH=OFF -DOSTREL_TEST_PCH=ON -DOSTREL_TEST_BATCH=ON -DOSTREL_TEST_UNITY=ON
cmake -S . -B build-release -G Ninja -DCMAKE_BUILD_TYPE=Release -DOSTREL_TEST_PCH=ON -DOSTREL_TEST_BATCH=ON -DOSTREL_TEST_UNITY=ON
cmake -S . -B build-tsan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_FLAGS_DEBUG="-O1 -g1" -DCMAKE_C_FLAGS_DEBUG="-O1 -g1" \
      -DOSTREL_TSAN=ON -DOSTREL_BENCH=OFF -DOSTREL_TEST_DIRS="$tsan_suites" -DOSTREL_TEST_PCH=ON -DOSTREL_TEST_BATCH=ON -DOSTREL_TEST_UNITY=ON
cmake -S . -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
      -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O1 -g1 -DNDEBUG" -DCMAKE_C_FLAGS_RELWITHDEBINFO="-O1 -g1 -DNDEBUG" \
      -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ -DOSTREL_FUZZ=ON

start=$(date +%s)
# Builds one tree and prints its time.
build_tree() {
    local tree=$1 t0
    shift
    t0=$(date +%s)
    cmake --build "$tree" -j "$jobs" "$@"
    echo "-- $tree built in $(( $(date +%s) - t0 )) s"
}
build_tree build
build_tree build-release
build_tree build-tsan
build_tree build-fuzz --target fuzzers
echo "== build time: $(( $(date +%s) - start )) s"
