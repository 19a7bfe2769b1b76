# Sourced by the scripts that run the program on a session bus of their own, as
# every desktop has. start_session_bus DIR starts one, keeping its address in
# DIR/bus and its errors in DIR/bus.err, waits until it gives its address and
# exports it; session_bus_pid is then the bus's process. Returns 1 when the bus
# does not come up. (Call it directly, not in $(...): it sets variables.)
start_session_bus() {
    dbus-daemon --session --nofork --print-address=3 3>"$1/bus" >/dev/null 2>"$1/bus.err" &
    session_bus_pid=$!
    for _ in $(seq 1 100); do
        grep -q . "$1/bus" 2>/dev/null && break
        kill -0 "$session_bus_pid" 2>/dev/null || break
        sleep 0.1
    done
    grep -q . "$1/bus" || return 1
    export DBUS_SESSION_BUS_ADDRESS=$(head -n 1 "$1/bus")
}
