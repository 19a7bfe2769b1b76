#!/bin/bash
# The real program's own files as other processes meet them: a second copy and
# the command line beside a running window whatever lies at the lock file's
# name, a refusal where nothing can be locked, and a running copy that no other
# process of the user's may read.
# Usage: files.sh PROGRAM MKDB
set -u
program=$1 mkdb=$2
unset DISPLAY WAYLAND_DISPLAY DBUS_SESSION_BUS_ADDRESS
export QT_QPA_PLATFORM=offscreen
work=$(mktemp -d)
pids=()
cleanup() {
    for p in "${pids[@]}"; do kill -9 "$p" 2>/dev/null; done
    wait 2>/dev/null
    rm -rf "$work"
}
trap cleanup EXIT
failures=0
fail() {
    echo "FAIL: $*"
    failures=$((failures + 1))
}

# As root the copies run as nobody, so that root's own files are another user's
# to them and the kernel's view of the process is told apart from root's.
as=()
if [[ $(id -u) == 0 ]]; then
    as=(setpriv --reuid=nobody --regid=nogroup --clear-groups)
fi
chmod 755 "$work"
app=$work/app
mkdir "$app" "$work/run" "$work/home"
cp "$program" "$app/vornet-halvik"
"$mkdb" "$app/bookkeep.dat" >/dev/null || exit 1
[[ ${#as[@]} == 0 ]] || chown -R nobody:nogroup "$app" "$work/run" "$work/home"
chmod 700 "$work/run"
export XDG_RUNTIME_DIR=$work/run HOME=$work/home XDG_CACHE_HOME=$work/home/.cache
run() { timeout 20 "${as[@]}" "$app/vornet-halvik" "$@"; }

# A folder where the lock file should be: left by another user, it used to let
# every copy run unlocked.
mkdir "$app/bookkeep.dat.lock"
"${as[@]}" "$app/vornet-halvik" >"$work/first.log" 2>&1 &
first=$!
pids+=("$first")
for _ in $(seq 100); do
    compgen -G "$work/run/vornet-halvik-*.sock" >/dev/null && break
    sleep 0.1
done
compgen -G "$work/run/vornet-halvik-*.sock" >/dev/null || fail "the first copy does not listen: $(cat "$work/first.log")"

# Its memory is closed to the user's other processes (the kernel then shows its
# files as root's).
owner=$(stat -c %u "/proc/$first/environ" 2>/dev/null)
[[ $owner == 0 ]] || fail "the running copy is dumpable (its /proc files belong to uid $owner)"

# A second window hands over and ends; the command line does nothing.
run >/dev/null 2>&1
rc=$?
[[ $rc == 0 ]] || fail "second start -> $rc"
kill -0 "$first" 2>/dev/null || fail "the first copy ended"
said=$(run --export-bookmarks "$work/home/out.html" 2>&1 </dev/null)
rc=$?
[[ $rc == 3 && $said == *"正在运行"* ]] || fail "command line beside the window -> $rc: $said"
[[ ! -e $work/home/out.html ]] || fail "the command line wrote beside the window"
kill -9 "$first" 2>/dev/null
wait "$first" 2>/dev/null

# Once it has ended, the same leftover locks nobody out.
said=$(run --export-bookmarks "$work/home/out.html" 2>&1 </dev/null)
rc=$?
[[ $rc == 0 ]] || fail "command line after the window ended -> $rc: $said"

# Where neither the folder nor the lock file can be locked, nothing runs.
if [[ ${#as[@]} != 0 ]]; then
    rmdir "$app/bookkeep.dat.lock"
    install -m 600 /dev/null "$app/bookkeep.dat.lock"
    chown root:root "$app" "$app/bookkeep.dat.lock"
    chmod 733 "$app"
    said=$(run --export-bookmarks "$work/home/out2.html" 2>&1 </dev/null)
    rc=$?
    [[ $rc == 1 && $said == *"无法锁定数据库"*"bookkeep.dat.lock"* ]] || fail "unlockable -> $rc: $said"
    [[ ! -e $work/home/out2.html ]] || fail "ran without a lock"
fi

[[ $failures == 0 ]] && echo "program files: all checks passed"
exit $((failures > 0))
