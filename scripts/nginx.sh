#!/usr/bin/env bash
# Loopback nginx for the tests and benchmarks (config tests/LibSrc/download/nginx.conf.in).
#   scripts/nginx.sh start <workdir> <docroot> [template]
#                                                starts it on a free port, prints the port
#                                                (template: another configuration, e.g. the demo's)
#   scripts/nginx.sh stop <workdir>              stops it and waits until it is gone
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
template="$here/tests/LibSrc/download/nginx.conf.in"
nginx_bin=$(command -v nginx || true)
[ -n "$nginx_bin" ] || nginx_bin=/usr/sbin/nginx

cmd=${1:-}
work=${2:-}
[ -n "$cmd" ] && [ -n "$work" ] || { echo "usage: $0 start <workdir> <docroot> | stop <workdir>" >&2; exit 2; }

case "$cmd" in
start)
    root=${3:?docroot missing}
    template=${4:-$template}
    [ -x "$nginx_bin" ] || { echo "nginx is not installed" >&2; exit 1; }
    mkdir -p "$work/tmp"
    : >"$work/start.log"
    # A port that is taken makes nginx fail before it detaches: try another.
    for _ in $(seq 1 40); do
        port=$(( 20000 + (RANDOM * 32768 + RANDOM) % 40000 ))
        sed -e "s#@PORT@#$port#g" -e "s#@ROOT@#$root#g" -e "s#@WORK@#$work#g" \
            "$template" >"$work/nginx.conf"
        if "$nginx_bin" -p "$work" -c "$work/nginx.conf" -e "$work/error.log" \
               >>"$work/start.log" 2>&1; then
            # The daemon writes its pid file after the starter returned: wait
            # for it however loaded the machine is; the minute only ends a hang.
            deadline=$((SECONDS + 60))
            while [ "$SECONDS" -lt "$deadline" ]; do
                [ -s "$work/nginx.pid" ] && { echo "$port"; exit 0; }
                sleep 0.05
            done
            echo "nginx started but wrote no pid file in a minute" >&2
            exit 1
        fi
    done
    cat "$work/start.log" >&2
    exit 1
    ;;
stop)
    [ -s "$work/nginx.pid" ] || exit 0
    pid=$(cat "$work/nginx.pid")
    kill -TERM "$pid" 2>/dev/null || exit 0
    for _ in $(seq 1 100); do
        kill -0 "$pid" 2>/dev/null || exit 0
        sleep 0.05
    done
    kill -KILL "$pid" 2>/dev/null || true
    ;;
*)
    echo "unknown command $cmd" >&2
    exit 2
    ;;
esac
