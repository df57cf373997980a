#!/usr/bin/env bash
# Loopback proxies for the transport tests, each on a free port:
#   scripts/proxies.sh start <kind> <workdir>   starts one, prints its port
#     (the proxies drop to an unprivileged user: the folders above <workdir>
#     must let others pass through)
#   scripts/proxies.sh stop <workdir>           stops it and waits until it is gone
# Kinds:
#   socks        dante, SOCKS4 and SOCKS5 without login
#   socks-login  dante, SOCKS5 with user/password only (system user
#                ostrelsocks, password Socks-Pass-1, made here when missing,
#                expired so that nothing but dante accepts it)
#   basic        tinyproxy, HTTP CONNECT with Basic login lobbyuser/lobbypass
#   ntlm         squid with its fake NTLM helper, HTTP CONNECT with NTLM login
# Nothing listens beyond 127.0.0.1; every file stays in <workdir>.
set -euo pipefail

cmd=${1:-}
usage() { echo "usage: $0 start <socks|socks-login|basic|ntlm> <workdir> | stop <workdir>" >&2; exit 2; }

listening() { (exec 3<>"/dev/tcp/127.0.0.1/$1") 2>/dev/null; }

wait_port() {  # port pid
    for _ in $(seq 1 200); do
        kill -0 "$2" 2>/dev/null || return 1
        listening "$1" && return 0
        sleep 0.05
    done
    return 1
}

free_port() {
    local port
    for _ in $(seq 1 100); do
        port=$(( 20000 + (RANDOM * 32768 + RANDOM) % 40000 ))
        listening "$port" || { echo "$port"; return 0; }
    done
    return 1
}

dante_conf() {  # port method
    cat <<CONF
logoutput: $work/danted.log
internal: 127.0.0.1 port = $1
external: 127.0.0.1
clientmethod: none
socksmethod: $2
user.privileged: root
user.unprivileged: nobody
client pass {
    from: 127.0.0.0/8 to: 0.0.0.0/0
}
socks pass {
    from: 127.0.0.0/8 to: 127.0.0.0/8
    command: connect
    protocol: tcp
}
CONF
}

tinyproxy_conf() {
    cat <<CONF
User nobody
Group nogroup
Port $1
Listen 127.0.0.1
Timeout 60
MaxClients 20
Allow 127.0.0.1
BasicAuth lobbyuser lobbypass
LogFile "$work/tinyproxy.log"
LogLevel Info
DisableViaHeader Yes
CONF
}

squid_conf() {
    cat <<CONF
http_port 127.0.0.1:$1
pid_filename $work/squid.pid
cache_log $work/cache.log
access_log stdio:$work/access.log
cache_store_log none
netdb_filename none
cache deny all
coredump_dir $work
shutdown_lifetime 0 seconds
auth_param ntlm program /usr/lib/squid/ntlm_fake_auth
auth_param ntlm children 2 startup=1 idle=1
acl authed proxy_auth REQUIRED
http_access allow authed
http_access deny all
CONF
}

ensure_socks_user() {
    if ! id ostrelsocks >/dev/null 2>&1; then
        useradd --system --no-create-home --shell /usr/sbin/nologin ostrelsocks
    fi
    echo 'ostrelsocks:Socks-Pass-1' | chpasswd
    # Its password is public: the account is expired, so no login service
    # (ssh port forwarding included) takes it; dante checks the password only.
    usermod --expiredate 1 ostrelsocks >/dev/null  # stdout carries only the port
}

case "$cmd" in
start)
    kind=${2:-}
    work=${3:-}
    [ -n "$kind" ] && [ -n "$work" ] || usage
    mkdir -p "$work"
    chmod 0777 "$work"  # the proxies drop to an unprivileged user
    for _ in $(seq 1 20); do
        port=$(free_port)
        case "$kind" in
        socks | socks-login)
            method=none
            if [ "$kind" = socks-login ]; then
                ensure_socks_user
                method=username
            fi
            dante_conf "$port" "$method" >"$work/danted.conf"
            danted -f "$work/danted.conf" -p "$work/danted.pid" -N 1 >>"$work/start.log" 2>&1 &
            ;;
        basic)
            tinyproxy_conf "$port" >"$work/tinyproxy.conf"
            tinyproxy -d -c "$work/tinyproxy.conf" >>"$work/start.log" 2>&1 &
            ;;
        ntlm)
            squid_conf "$port" >"$work/squid.conf"
            squid -N -f "$work/squid.conf" >>"$work/start.log" 2>&1 &
            ;;
        *) usage ;;
        esac
        pid=$!
        echo "$pid" >"$work/proxy.pid"
        if wait_port "$port" "$pid"; then
            echo "$port"
            exit 0
        fi
        kill "$pid" 2>/dev/null || true
        wait "$pid" 2>/dev/null || true
    done
    echo "the $kind proxy did not start" >&2
    cat "$work/start.log" "$work"/*.log 2>/dev/null >&2 || true
    exit 1
    ;;
stop)
    work=${2:-}
    [ -n "$work" ] || usage
    [ -s "$work/proxy.pid" ] || exit 0
    pid=$(cat "$work/proxy.pid")
    kill "$pid" 2>/dev/null || true
    for _ in $(seq 1 200); do
        kill -0 "$pid" 2>/dev/null || break
        sleep 0.05
    done
    kill -9 "$pid" 2>/dev/null || true
    rm -f "$work/proxy.pid"
    ;;
*) usage ;;
esac
