#!/usr/bin/env bash
# The lobby's main job in one command: `hall` logs in to the lobby's servers
# (lobby-peers, on loopback) and a local web server, from an installation
# of its own in run/demo/, with HOME and the XDG folders inside run/ so
# nothing of the user's is touched.
#
#   bash scripts/run.sh [--headless] [--run-dir DIR] [--build-dir DIR] [--no-build]
#
# With DISPLAY set the windows appear on that display and the person drives;
# it ends when the lobby closes. Without a display (or with --headless) the
# scenario scripts/run/scenario.txt plays the session and leaves a PNG of
# each step in run/demo/snapshots/. The exit status is 0 when the lobby
# ended well (and, scripted, every step passed), else 1.
#
# The build tree (build/ unless --build-dir) is made by scripts/install.sh
# when it is missing; what the demo needs of it is built first (unless
# --no-build: the test that runs the demo has its tree built already).
set -uo pipefail
cd "$(dirname "$0")/.."
top=$PWD

run=$top/run
build=$top/build
mode=auto
build_step=1
while [ $# -gt 0 ]; do
    case $1 in
    --headless) mode=headless ;;
    --run-dir) run=${2:?--run-dir needs a folder}; shift ;;
    --build-dir) build=${2:?--build-dir needs a folder}; shift ;;
    --no-build) build_step=0 ;;
    *) echo "usage: bash scripts/run.sh [--headless] [--run-dir DIR] [--build-dir DIR] [--no-build]" >&2; exit 2 ;;
    esac
    shift
done
case $run in /*) ;; *) run=$top/$run ;; esac
case $build in /*) ;; *) build=$top/$build ;; esac
if [ "$mode" = auto ]; then
    if [ -n "${DISPLAY:-}" ]; then mode=display; else mode=headless; fi
fi

start=$(date +%s)
scenario=$top/scripts/run/scenario.txt
account=demo
password=demo-$RANDOM$RANDOM

say() { printf '%s\n' "$*"; }
fail() {
    say "demo failed: $*"
    exit 1
}

# Every wait on a server or a log follower has a watchdog: a good run never
# comes near it; one that hangs is ended and says so.
watchdog=${OSTREL_DEMO_WATCHDOG:-60}
watchdog_fired=0
# Waits for our process `pid` (named `what`) to end: after $watchdog seconds
# it gets TERM, 10 s later KILL.
bounded_wait() {
    local pid=$1 what=$2
    if ! timeout "$watchdog" tail --pid="$pid" -s 0.1 -f /dev/null 7>&- 8<&- 2>/dev/null &&
        kill -0 "$pid" 2>/dev/null; then
        watchdog_fired=1
        say "watchdog: $what did not end within $watchdog s: stopping it (TERM)"
        kill -TERM "$pid" 2>/dev/null
        if ! timeout 10 tail --pid="$pid" -s 0.1 -f /dev/null 7>&- 8<&- 2>/dev/null; then
            say "watchdog: $what is still there 10 s after TERM: killing it (KILL)"
            kill -KILL "$pid" 2>/dev/null
        fi
    fi
    wait "$pid" 2>/dev/null
}

# --- the build ---------------------------------------------------------------
if [ ! -f "$build/build.ninja" ]; then
    say "== no build in $build: installing and building (scripts/install.sh)"
    bash "$top/scripts/install.sh" || fail "scripts/install.sh failed"
fi
mkdir -p "$run"
if [ "$build_step" = 1 ]; then
    say "== building what the demo needs"
    cmake --build "$build" -j "$(nproc)" --target hall lobby-peers card_game >"$run/build.log" 2>&1 ||
        { tail -n 30 "$run/build.log"; fail "the build failed (log in $run/build.log)"; }
fi
bin=$build/bin

# --- everything that runs is stopped on the way out ----------------------------
peers_pid=""
hall_pid=""
follow_pids=()
cleanup() {
    # Only a run cut short still has the lobby here (its time guard passes
    # the signal on).
    [ -z "$hall_pid" ] || kill -TERM "$hall_pid" 2>/dev/null
    hall_pid=""
    exec 7>&- 2>/dev/null  # the servers' standard input: closing it stops them
    if [ -n "$peers_pid" ]; then
        bounded_wait "$peers_pid" "lobby-peers (its input is closed)"
        peers_pid=""
    fi
    bash "$top/scripts/nginx.sh" stop "$run/nginx" 2>/dev/null
    # The followers end with what they follow, after its last lines.
    for p in "${follow_pids[@]}"; do bounded_wait "$p" "a log follower (process $p)"; done
    follow_pids=()
    true
}
trap cleanup EXIT
trap 'exit 1' INT TERM

# --- the installation, and the user's folders inside run/ ------------------------
demo=$run/demo
rm -rf "$demo" "$run/home" "$run/www" "$run/nginx" "$run/peers.in"
mkdir -p "$demo/snapshots" "$run/home" "$run/xdg/config" "$run/xdg/cache" "$run/xdg/data"
mkdir -m 700 -p "$run/xdg/runtime"
for entry in "$bin"/*; do
    name=${entry##*/}
    if [ -d "$entry" ]; then
        case $name in CMakeFiles | snapshots | snapshot-failures) continue ;; esac
        cp -r "$entry" "$demo/"
    fi
done
cp "$bin"/*.ini "$demo/" 2>/dev/null
cp "$bin"/hall "$bin"/*.so "$demo/" || fail "no lobby program in $bin"
# The test game came with the folders: its module and files in "cards",
# as the lobby installs a game.
[ -f "$demo/cards/cards.dll" ] && [ -f "$demo/cards/config.txt" ] ||
    fail "the test game is not built (target card_game)"
export HOME=$run/home
export XDG_RUNTIME_DIR=$run/xdg/runtime XDG_CONFIG_HOME=$run/xdg/config
export XDG_CACHE_HOME=$run/xdg/cache XDG_DATA_HOME=$run/xdg/data
unset OSTREL_WINDOWS_LOCAL OSTREL_INPUT_SCRIPT OSTREL_SNAPSHOT_DIR OSTREL_PRESENTER

# --- the lobby's servers ----------------------------------------------------------
mkfifo "$run/peers.in"
# The log is there before the servers start: the reader below would end at
# once on a file not made yet, and the run fail as if they had not started.
: >"$run/peers.log"
"$bin/lobby-peers" --account "$account" --password "$password" <"$run/peers.in" >>"$run/peers.log" 2>&1 &
peers_pid=$!
exec 7>"$run/peers.in"
# The servers' lines as they come, until the servers end: the first names
# the ports (or the servers ended without one), the rest are the conversation.
exec 8< <(tail --pid="$peers_pid" -n +1 -f "$run/peers.log" 2>/dev/null 7>&-)
ports=""
read -t "$watchdog" -r -u 8 ports
if [ $? -gt 128 ]; then
    watchdog_fired=1
    cat "$run/peers.log"
    fail "watchdog: the lobby's servers named no ports within $watchdog s"
fi
case $ports in "lobby-peers balance="*) ;; *) cat "$run/peers.log"; fail "the lobby's servers did not start" ;; esac
read -r balance_port main_port game_port < <(sed -E 's/.*balance=([0-9]+) main=([0-9]+) game=([0-9]+).*/\1 \2 \3/' <<<"$ports")
say "$ports"
# Each server step as it happens.
sed -u 's/^/  server: /' <&8 7>&- 8<&- &
follow_pids+=($!)
exec 8<&-

# --- the web server ---------------------------------------------------------------
cp -r "$top/scripts/run/www" "$run/www"
web_port=$(bash "$top/scripts/nginx.sh" start "$run/nginx" "$run/www" "$top/scripts/run/nginx.conf.in" 7>&-) ||
    fail "the web server did not start (log in $run/nginx/)"
say "web: http://127.0.0.1:$web_port/jump/GameClient.aspx?sort=0&part=1"

# --- the ports into the installation ------------------------------------------------
sed -i -e "s/^baln_port=.*/baln_port=$balance_port/" -e "s/^baln_ip=.*/baln_ip=127.0.0.1/" "$demo/client.ini"
sed -i -e "s/^ServerPort=.*/ServerPort=$main_port/" \
    -e "s#http://127\.0\.0\.1\(:[0-9]*\)\?/#http://127.0.0.1:$web_port/#g" "$demo/Reslist.ini"

# --- the lobby ----------------------------------------------------------------------
# On a display the lobby shows its windows there (its default); scripted,
# it runs headless, whatever display there is.
hall_args=()
if [ "$mode" = display ]; then
    say "== the lobby on $DISPLAY: it ends when you close it"
else
    hall_args=(--headless)
    export OSTREL_INPUT_SCRIPT=$scenario OSTREL_SNAPSHOT_DIR=$demo/snapshots
    say "== the scripted session ($scenario)"
fi
# The build is the sanitized one: what outside libraries keep until the
# process ends (libdbus, which SDL opens for the input methods) is no leak
# of the lobby's, as in the suites.
export LSAN_OPTIONS=${LSAN_OPTIONS:-suppressions=$top/scripts/sanitizer/lsan.supp:print_suppressions=0}
# The account on the command line as the web control starts the lobby; the
# password through the standard input, never on a command line.
: >"$demo/output.log"
# Scripted, the scenario's steps wait for states, each with a time-out that
# ends a hung run; the time limit only guards against a lobby that hangs
# where no step looks.
limit=${OSTREL_DEMO_TIME_LIMIT:-600}
guard=()
[ "$mode" = headless ] && guard=(timeout --signal=KILL "$limit")
printf '%s\n' "$password" | "${guard[@]}" "$demo/hall" "${hall_args[@]}" "$account" - >"$demo/output.log" 2>&1 7>&- &
hall_pid=$!
tail --pid="$hall_pid" -n +1 -f "$demo/output.log" 2>/dev/null 7>&- | grep --line-buffered '^script: ' 7>&- |
    sed -u 's/^script: /  scenario: /' 7>&- &
follow_pids+=($!)

wait "$hall_pid"
hall_status=$?
hall_pid=""
# A display the lobby cannot open ends it at once, saying which and why.
no_display=0
if [ "$mode" = display ] && grep -q '^hall: cannot open the display' "$demo/output.log"; then
    no_display=1
    grep '^hall: cannot open the display' "$demo/output.log"
    say "the lobby cannot show its windows on $DISPLAY: try bash scripts/run.sh --headless"
fi
[ "$mode" = headless ] && [ "$hall_status" = 137 ] && say "  scenario: the session took more than $limit s"
cleanup

# The scenario's last step may close the lobby (the close dialog's button):
# the process can end before the player writes "done", so a clean exit
# after the last step began counts as the end of the scenario too.
last_step=$(grep -nvE '^[[:space:]]*(#|$)' "$scenario" | tail -n 1 | cut -d: -f1)
status=0
if [ "$hall_status" != 0 ] || [ "$watchdog_fired" = 1 ]; then
    status=1
elif [ "$mode" = headless ] && ! grep -q '^script: done' "$demo/output.log" &&
    { grep -qE '^script: step [0-9]+ failed' "$demo/output.log" ||
      ! grep -q "^script: step $last_step: " "$demo/output.log"; }; then
    status=1
fi
if [ "$mode" = headless ]; then
    say "== snapshots in $demo/snapshots"
    for f in "$demo"/snapshots/*.png; do [ -e "$f" ] && say "  ${f##*/}"; done
fi
if [ "$status" = 0 ]; then
    say "demo passed in $(($(date +%s) - start)) s"
    exit 0
fi
failed=$(grep -E '^script: step [0-9]+ failed' "$demo/output.log" | tail -n 1 | sed 's/^script: //')
[ "$watchdog_fired" = 1 ] && [ "$hall_status" = 0 ] && failed=${failed:-"a watchdog ended a server or a follower that hung (above)"}
say "demo failed: ${failed:-the lobby ended with status $hall_status}"
if [ "$no_display" = 0 ] && [ -s "$demo/output.log" ]; then
    say "-- the end of what the lobby printed ($demo/output.log):"
    tail -n 10 "$demo/output.log"
fi
if [ -f "$demo/debug.log" ]; then
    # The lobby writes its log in its own code page (GBK).
    say "-- the end of $demo/debug.log:"
    tail -n 20 "$demo/debug.log" | iconv -f GB18030 -t UTF-8 -c
fi
exit 1
