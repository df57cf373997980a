#!/usr/bin/env bash
# A real input method for the desktop tests: Fcitx 5 with its pinyin engine,
# on the X display in $DISPLAY (an Xvfb the test started, with a window
# manager), over a D-Bus session bus of its own.
#   scripts/input-method.sh start <workdir>   starts both, waits until the input
#                                             method answers on D-Bus and serves
#                                             XIM, prints the client's environment
#   scripts/input-method.sh stop <workdir>    stops what start started and waits
#                                             until it is gone
# start prints one NAME=value per line (also kept in <workdir>/env):
#   DBUS_SESSION_BUS_ADDRESS  the private bus; SDL reaches Fcitx over it
#   XMODIFIERS=@im=fcitx      Fcitx's XIM server, for Xlib clients; SDL reads
#                             it as "use Fcitx over D-Bus" and never opens XIM
#                             with it
#   SDL_IM_MODULE=fcitx       SDL talks to Fcitx over D-Bus
#   LC_CTYPE=C.UTF-8          XIM hands over text in the locale's encoding
# Pinyin is the active input method in every new input context from the
# start, so no key has to switch it on; Ctrl+Space would toggle it off and on.
# Its choices are fixed: a new, empty user dictionary and history, no cloud
# pinyin, no prediction, so "nihao" and Space always commit "你好".
# HOME and the XDG folders are inside <workdir>: nothing of the user's is read
# or written. Logs: <workdir>/dbus.log and <workdir>/fcitx5.log; with
# INPUT_METHOD_TRACE set (e.g. "key_trace=5,default=5") Fcitx logs each key it
# gets and what it did with it.
set -euo pipefail

cmd=${1:-}
work=${2:-}
usage() { echo "usage: $0 start <workdir> | stop <workdir>" >&2; exit 2; }
[ -n "$cmd" ] && [ -n "$work" ] || usage

# Each wait below watches for the state it needs; the minute only ends a hang.
ready_within=60

need() {  # command package
    command -v "$1" >/dev/null 2>&1 || { echo "$1 is missing (Debian package $2)" >&2; exit 1; }
}

stop_pid() {  # pidfile
    [ -s "$1" ] || return 0
    local pid
    pid=$(cat "$1")
    kill -TERM "$pid" 2>/dev/null || { rm -f "$1"; return 0; }
    for _ in $(seq 1 200); do
        kill -0 "$pid" 2>/dev/null || { rm -f "$1"; return 0; }
        sleep 0.05
    done
    kill -KILL "$pid" 2>/dev/null || true
    rm -f "$1"
}

# A bus of the input method's own: no service activation, so nothing but what
# this script starts ever joins it.
bus_conf() {
    cat <<CONF
<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>session</type>
  <listen>unix:tmpdir=/tmp</listen>
  <auth>EXTERNAL</auth>
  <policy context="default">
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
    <allow own="*"/>
  </policy>
</busconfig>
CONF
}

# One group, keyboard first and pinyin second: Fcitx makes the second the
# active one, and ActiveByDefault starts every input context active.
profile_conf() {
    cat <<CONF
[Groups/0]
Name=Default
Default Layout=us
DefaultIM=pinyin

[Groups/0/Items/0]
Name=keyboard-us
Layout=

[Groups/0/Items/1]
Name=pinyin
Layout=

[GroupOrder]
0=Default
CONF
}

fcitx_conf() {
    cat <<CONF
[Behavior]
ActiveByDefault=True
ShareInputState=No
PreeditEnabledByDefault=True
ShowInputMethodInformation=False
showInputMethodInformationWhenFocusIn=False
ShowFirstInputMethodInformation=False
DefaultPageSize=5
PreloadInputMethod=True
AutoSavePeriod=0
CONF
}

pinyin_conf() {
    cat <<CONF
CloudPinyinEnabled=False
Prediction=False
SpellEnabled=False
EmojiEnabled=False
ChaiziEnabled=False
ExtBEnabled=False
FirstRun=False
PageSize=5
CONF
}

# Addons that would reach beyond the test (the clipboard history watches the
# selection; the IBus imitation, the notification icon and the panels talk to
# the desktop; cloud pinyin asks a server), and the optional ones that change
# candidates where a machine has them installed (they are only recommended).
disabled_addons=clipboard,ibusfrontend,fcitx4frontend,notificationitem,notifications,kimpanel,wayland,waylandim
disabled_addons=$disabled_addons,cloudpinyin,spell,emoji,pinyinhelper,chttrans,fullwidth,luaaddonloader

# The pinyin engine reads its language model at its first key, which takes
# most of a second; SDL waits 300 ms for Fcitx's answer to a key and then
# lets the key through as plain text. So a first key is sent here, in an input
# context of this script's own, and must be taken by pinyin: that also shows
# pinyin is active in a new input context. Reset drops the composition, so
# nothing is committed and nothing learnt.
warm_up() {
    timeout "$ready_within" /usr/bin/python3 - <<'PY'
import sys
import dbus

bus = dbus.SessionBus()
service = "org.freedesktop.portal.Fcitx"
method = bus.get_object(service, "/org/freedesktop/portal/inputmethod")
path, _ = method.CreateInputContext([("program", "input-method.sh")],
                                    dbus_interface="org.fcitx.Fcitx.InputMethod1")
context = dbus.Interface(bus.get_object(service, path), "org.fcitx.Fcitx.InputContext1")
context.FocusIn()
# keysym "n", X key code 57 on the default layout, no modifier, a press.
taken = context.ProcessKeyEvent(dbus.UInt32(0x6e), dbus.UInt32(57), dbus.UInt32(0), False,
                                dbus.UInt32(0), timeout=60)
context.Reset()
context.FocusOut()
context.DestroyIC()
if not taken:
    sys.exit("pinyin let the key through: it is not the active input method")
PY
}

case "$cmd" in
start)
    [ -n "${DISPLAY:-}" ] || { echo "DISPLAY is not set: start Xvfb and a window manager first" >&2; exit 1; }
    need dbus-daemon dbus-daemon
    need gdbus libglib2.0-bin
    need xprop x11-utils
    # Debian's own Python: the D-Bus module is its package, not another Python's.
    /usr/bin/python3 -c 'import dbus' 2>/dev/null ||
        { echo "Python's dbus module is missing (Debian package python3-dbus)" >&2; exit 1; }
    need fcitx5 fcitx5
    xprop -root >/dev/null 2>&1 || { echo "cannot open the display $DISPLAY" >&2; exit 1; }
    [ -e /usr/share/fcitx5/addon/pinyin.conf ] || { echo "the pinyin engine is missing (Debian package fcitx5-pinyin)" >&2; exit 1; }
    if [ -s "$work/dbus.pid" ] || [ -s "$work/fcitx5.pid" ]; then
        echo "$work holds a running input method: stop it first" >&2
        exit 1
    fi
    mkdir -p "$work"
    work=$(cd "$work" && pwd)
    rm -rf "$work/home" "$work/config" "$work/data" "$work/cache" "$work/runtime"
    mkdir -p "$work/home" "$work/config/fcitx5/conf" "$work/data" "$work/cache"
    mkdir -m 0700 "$work/runtime"
    profile_conf >"$work/config/fcitx5/profile"
    fcitx_conf >"$work/config/fcitx5/config"
    pinyin_conf >"$work/config/fcitx5/conf/pinyin.conf"
    bus_conf >"$work/bus.conf"
    : >"$work/dbus.log"
    : >"$work/fcitx5.log"
    export HOME="$work/home" XDG_CONFIG_HOME="$work/config" XDG_DATA_HOME="$work/data"
    export XDG_CACHE_HOME="$work/cache" XDG_RUNTIME_DIR="$work/runtime"
    export LANG=C.UTF-8 LC_ALL=C.UTF-8
    unset XMODIFIERS GTK_IM_MODULE QT_IM_MODULE SDL_IM_MODULE DBUS_SESSION_BUS_ADDRESS

    # The bus prints its address once it listens; the read waits for that line.
    rm -f "$work/bus.fifo"
    mkfifo "$work/bus.fifo"
    dbus-daemon --config-file="$work/bus.conf" --nofork --nopidfile --print-address=3 \
        3>"$work/bus.fifo" </dev/null >>"$work/dbus.log" 2>&1 &
    echo "$!" >"$work/dbus.pid"
    address=""
    read -r -t "$ready_within" address <"$work/bus.fifo" || true
    rm -f "$work/bus.fifo"
    if [ -z "$address" ]; then
        echo "the D-Bus session bus did not start" >&2
        cat "$work/dbus.log" >&2
        stop_pid "$work/dbus.pid"
        exit 1
    fi
    export DBUS_SESSION_BUS_ADDRESS="$address"

    # XIM servers announce themselves in a property of the root window; xprop
    # -spy prints it now and at each change, so the wait sees the moment.
    exec {xim}< <(exec xprop -root -spy XIM_SERVERS 2>/dev/null)
    spy=$!
    read -r -t "$ready_within" line <&"$xim" || true
    fcitx5 -D --disable="$disabled_addons" ${INPUT_METHOD_TRACE:+--verbose "$INPUT_METHOD_TRACE"} </dev/null >>"$work/fcitx5.log" 2>&1 {xim}<&- &
    echo "$!" >"$work/fcitx5.pid"
    failed=""
    if ! gdbus wait --session --timeout "$ready_within" org.freedesktop.portal.Fcitx >>"$work/fcitx5.log" 2>&1 ||
       ! gdbus wait --session --timeout "$ready_within" org.fcitx.Fcitx5 >>"$work/fcitx5.log" 2>&1; then
        failed="Fcitx took no D-Bus name"
    else
        # A change between xprop's first reading and its watch would pass
        # unseen: a quiet second reads the property once more.
        deadline=$((SECONDS + ready_within))
        failed="Fcitx did not announce its XIM server"
        while [ "$SECONDS" -lt "$deadline" ]; do
            line=""
            if read -r -t 1 line <&"$xim"; then
                :
            elif [ $? -gt 128 ]; then
                line=$(xprop -root XIM_SERVERS 2>/dev/null || true)
            else
                break  # xprop ended: the display went away
            fi
            case "$line" in
            *'@server=fcitx'*) failed=""; break ;;
            esac
        done
    fi
    kill "$spy" 2>/dev/null || true
    exec {xim}<&-
    if [ -z "$failed" ] && ! warm_up >>"$work/fcitx5.log" 2>&1; then
        failed="pinyin did not take a key in a new input context"
    fi
    if [ -n "$failed" ]; then
        echo "$failed" >&2
        cat "$work/fcitx5.log" >&2
        stop_pid "$work/fcitx5.pid"
        stop_pid "$work/dbus.pid"
        exit 1
    fi

    cat >"$work/env" <<ENV
DBUS_SESSION_BUS_ADDRESS=$DBUS_SESSION_BUS_ADDRESS
XMODIFIERS=@im=fcitx
SDL_IM_MODULE=fcitx
LC_CTYPE=C.UTF-8
ENV
    cat "$work/env"
    ;;
stop)
    work=$(cd "$work" 2>/dev/null && pwd) || exit 0
    stop_pid "$work/fcitx5.pid"
    stop_pid "$work/dbus.pid"
    ;;
*) usage ;;
esac
