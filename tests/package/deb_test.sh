#!/bin/sh
# Builds the Debian package from this build tree (cpack), checks its control
# fields and dependencies, unpacks it into a staging root (dpkg -x) and starts
# the installed program from there as a user who is not root, under an X
# server of its own (Xvfb), with the web engine's sandbox on:
#   - the window appears; the program binds the staged libkeyloom.so.1 (found
#     through the program's own run path, no LD_LIBRARY_PATH) and reads the
#     start page from the staged share/beacons;
#   - the browser's pages run sandboxed (a seccomp filter and a user
#     namespace of their own);
#   - F1 (Help > About) brings up the About box with the start page in the
#     browser, as the browser itself reports it (its DevTools list, loopback);
#   - File > Exit ends the program, which has then written the user's
#     ~/.config/Beacons/Beacons.conf with the keys stored at close.
# Screenshots before and after F1 are left in OUT_DIR.
#
# Usage: deb_test.sh BUILD_DIR OUT_DIR VERSION
set -eu
build=$1 out=$2 version=$3

for tool in cpack dpkg-deb dpkg-query readelf Xvfb xdotool curl setpriv; do
    command -v "$tool" >/dev/null 2>&1 || { echo "SKIP: $tool not installed"; exit 77; }
done

tmp=$(mktemp -d)
chmod 755 "$tmp"
program_pid=
xvfb_pid=
cleanup() {
    # The program was started in a session of its own: its web engine
    # helpers go with it.
    [ -n "$program_pid" ] && kill -KILL -- "-$program_pid" 2>/dev/null
    [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null
    rm -rf "$tmp"
}
trap cleanup EXIT
status=0
fail() { echo "FAIL: $*"; status=1; }
die() { echo "FAIL: $*"; [ -f "$tmp/program.log" ] && tail -30 "$tmp/program.log"; exit 1; }

# ---- the package
cpack --config "$build/CPackConfig.cmake" -B "$tmp/out" >"$tmp/cpack.log" 2>&1 ||
    { cat "$tmp/cpack.log"; die "cpack failed"; }
deb=$(ls "$tmp/out"/beacons_"$version"_*.deb 2>/dev/null | head -1)
[ -n "$deb" ] || die "no beacons_${version}_<arch>.deb in $(ls "$tmp/out")"
echo "package: $(basename "$deb")"
field() { dpkg-deb -f "$deb" "$1"; }
[ "$(field Package)" = beacons ] || fail "Package: $(field Package)"
[ "$(field Section)" = hamradio ] || fail "Section: $(field Section)"
echo "$(field Maintainer)" | grep -Eq '^[^<]+ <[^@ ]+@[^> ]+>$' ||
    fail "Maintainer: $(field Maintainer)"
[ "$(field Description | wc -l)" -ge 3 ] || fail "no long description"
depends=$(field Depends)
echo "Depends: $depends"

# Packages reachable from a Depends line through the installed packages'
# Pre-Depends, Depends and Recommends (what apt installs with the package),
# virtual packages resolved to the installed ones providing them.
reachable() {
    dpkg-query -W -f='${Package}\t${db:Status-Abbrev}\t${Provides}\t${Pre-Depends}, ${Depends}, ${Recommends}\n' |
        awk -F'\t' -v start="$1" '
        function names(list, out,   n, parts, i, p) {
            gsub(/\([^)]*\)/, "", list); gsub(/:[a-z0-9]+/, "", list); gsub(/[|]/, ",", list)
            n = split(list, parts, ",")
            for (i = 1; i <= n; i++) { p = parts[i]; gsub(/[ \t]/, "", p); if (p != "") out[p] = 1 }
        }
        $2 ~ /^ii/ {
            installed[$1] = 1; deps[$1] = $4
            delete pv; names($3, pv); for (v in pv) provider[v] = provider[v] " " $1
        }
        END {
            names(start, first); for (p in first) queue[++n] = p
            while (i < n) {
                p = queue[++i]
                if (p in seen) continue
                seen[p] = 1
                if (p in installed) {
                    print p; delete d; names(deps[p], d); for (x in d) queue[++n] = x
                }
                if (p in provider) { m = split(provider[p], pr, " "); for (k = 1; k <= m; k++) queue[++n] = pr[k] }
            }
        }'
}
reachable "$depends" | sort -u >"$tmp/reachable"
# The package owning a file, by the name given or the file it links to, in
# /lib or /usr/lib (the same folder where /lib links to /usr/lib).
owner() {
    for name in "$1" "$(readlink -f "$1")"; do
        for path in "$name" "$(echo "$name" | sed 's|^/usr/lib/|/lib/|')" \
            "$(echo "$name" | sed 's|^/lib/|/usr/lib/|')"; do
            dpkg-query -S "$path" 2>/dev/null && return 0
        done
    done
    return 1
}
# Every package a run needs must come with the package: checked for each file
# passed (libraries the program and the library link, plugins and helpers
# loaded by name), by the package that owns it.
check_owned_and_reachable() {
    what=$1
    shift
    for file in "$@"; do
        package=$(owner "$file" | head -1 | cut -d: -f1)
        if [ -z "$package" ]; then
            fail "$what $file belongs to no package"
        elif ! grep -qx "$package" "$tmp/reachable"; then
            fail "$what $file comes with $package, which the package does not bring"
        fi
    done
}

# ---- the staging root
root=$tmp/root
dpkg -x "$deb" "$root"
program=$root/usr/bin/Beacons
[ -x "$program" ] || die "no usr/bin/Beacons in the package"
libkeyloom=$(find "$root" -name 'libkeyloom.so.1' | head -1)
[ -n "$libkeyloom" ] || die "no libkeyloom.so.1 in the package"
for elf in "$program" "$libkeyloom"; do
    ldd "$elf" >"$tmp/ldd" || fail "ldd $elf"
    for needed in $(readelf -d "$elf" | sed -n 's/.*(NEEDED).*\[\(.*\)\].*/\1/p'); do
        # ldd prints "name => path (address)", and the dynamic loader as "path (address)".
        path=$(awk -v n="$needed" '
            $1 == n && $2 == "=>" { print $3; exit }
            substr($1, length($1) - length(n)) == "/" n { print $1; exit }' "$tmp/ldd")
        [ -n "$path" ] || { fail "$(basename "$elf") needs $needed, not found"; continue; }
        check_owned_and_reachable "$(basename "$elf") needs" "$path"
    done
done

# ---- who runs it: nobody when the test runs as root
if [ "$(id -u)" -eq 0 ]; then
    uid=$(id -u nobody) gid=$(id -g nobody)
    set -- setpriv --reuid="$uid" --regid="$gid" --clear-groups
else
    uid=$(id -u) gid=$(id -g)
    set --
fi
home=$tmp/home
mkdir -p "$home" "$tmp/runtime"
chmod 700 "$tmp/runtime"
chown "$uid:$gid" "$home" "$tmp/runtime"

# ---- an X server of its own
exec 3>"$tmp/display"
Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp >"$tmp/xvfb.log" 2>&1 &
xvfb_pid=$!
exec 3>&-
for _ in $(seq 50); do [ -s "$tmp/display" ] && break; sleep 0.1; done
[ -s "$tmp/display" ] || die "Xvfb did not start: $(cat "$tmp/xvfb.log")"
export DISPLAY=":$(cat "$tmp/display")"

# The browser's DevTools list, on loopback, tells which page it shows.
devtools_port=$((20000 + $$ % 20000))
# A clean environment, as a desktop session gives it: no sandbox switch, no
# library path. setsid, env and setpriv each replace themselves, so the
# program keeps this process id and leads a session of its own.
(cd "$home" && exec setsid env -i PATH=/usr/bin:/bin HOME="$home" \
    XDG_RUNTIME_DIR="$tmp/runtime" DISPLAY="$DISPLAY" LANG=C.UTF-8 \
    QTWEBENGINE_REMOTE_DEBUGGING="127.0.0.1:$devtools_port" \
    "$@" "$program" >"$tmp/program.log" 2>&1) &
program_pid=$!
pid=$program_pid

# Waits up to $1 tenths of a second for the command after it to succeed.
wait_for() {
    tries=$1
    shift
    while [ "$tries" -gt 0 ]; do
        "$@" >/dev/null 2>&1 && return 0
        kill -0 "$program_pid" 2>/dev/null || return 1
        sleep 0.1
        tries=$((tries - 1))
    done
    return 1
}
# The window's id; fails while there is none.
window() {
    w=$(xdotool search --onlyvisible --name '^Beacons' 2>/dev/null | head -1)
    [ -n "$w" ] && echo "$w"
}
wait_for 600 window || die "the main window did not appear"
[ "$(readlink "/proc/$pid/exe")" = "$program" ] || fail "process $pid is $(readlink "/proc/$pid/exe")"
echo "window $(window): $(xdotool getwindowname "$(window)"), process $pid"
[ "$(awk '/^Uid:/ { print $2 }' "/proc/$pid/status")" = "$uid" ] || fail "program does not run as uid $uid"
[ "$uid" -ne 0 ] || fail "program runs as root"

# The library bound is the staged one.
keyloom_mapped() { grep -q "$root/.*libkeyloom\.so" "/proc/$pid/maps"; }
wait_for 200 keyloom_mapped || fail "staged libkeyloom.so.1 not loaded: $(grep keyloom "/proc/$pid/maps")"

# The browser's pages run in the sandbox: some helper of this program has a
# seccomp filter (mode 2) and a user namespace other than the program's.
sandboxed_renderer() {
    own_ns=$(readlink "/proc/$pid/ns/user")
    for helper in $(pgrep -s "$program_pid" -f QtWebEngineProcess); do
        [ "$(awk '/^Seccomp:/ { print $2 }' "/proc/$helper/status" 2>/dev/null)" = 2 ] || continue
        [ "$(readlink "/proc/$helper/ns/user")" != "$own_ns" ] || continue
        echo "sandboxed helper $helper: seccomp filter, user namespace $(readlink "/proc/$helper/ns/user")"
        return 0
    done
    return 1
}
wait_for 300 sandboxed_renderer || fail "no sandboxed web engine helper"
sandboxed_renderer || true

# Written only at close.
settings=$home/.config/Beacons/Beacons.conf
[ ! -e "$settings" ] || fail "settings file written before close"

screenshot() {
    command -v import >/dev/null 2>&1 || return 0
    mkdir -p "$out"
    import -display "$DISPLAY" -window root "$out/$1.png" 2>/dev/null || true
}
screenshot installed_program_started

# ---- Help > About
timeout 10 xdotool windowfocus --sync "$(window)"
xdotool key F1
about() {
    w=$(xdotool search --onlyvisible --name '^With thanks' 2>/dev/null | head -1)
    [ -n "$w" ] && echo "$w"
}
wait_for 100 about || fail "F1 brought up no About box"
welcome=$root/usr/share/beacons/Welcome.htm
title=$(sed -n 's:.*<title>\(.*\)</title>.*:\1:p' "$welcome" | head -1)
shows_welcome() {
    curl -s "http://127.0.0.1:$devtools_port/json" >"$tmp/pages.json" &&
        grep -q "\"url\": \"file://$welcome\"" "$tmp/pages.json" &&
        grep -q "\"title\": \"$title\"" "$tmp/pages.json"
}
wait_for 100 shows_welcome || fail "the browser does not show $welcome: $(cat "$tmp/pages.json")"
echo "browser shows: $(grep -E '"(title|url)"' "$tmp/pages.json" | tr -s ' ' | tr '\n' ' ')"
screenshot installed_program_about

# What was loaded by name (Qt's plugins, the web engine's helper program),
# checked against the package's dependencies after the run.
{
    awk '$6 ~ /\/qt6\/plugins\// { print $6 }' "/proc/$pid/maps"
    for helper in $(pgrep -s "$program_pid" -f QtWebEngineProcess); do
        readlink "/proc/$helper/exe"
    done
} | sort -u >"$tmp/loaded"

# ---- File > Exit
timeout 10 xdotool windowfocus --sync "$(about)"
xdotool key Return
gone() { ! about; }
wait_for 50 gone || fail "About box did not close"
timeout 10 xdotool windowfocus --sync "$(window)"
xdotool key alt+f
sleep 0.5
xdotool key x
ended() { ! kill -0 "$pid" 2>/dev/null; }
tries=300
while [ "$tries" -gt 0 ] && ! ended; do sleep 0.1; tries=$((tries - 1)); done
ended || die "File > Exit did not end the program"
wait "$program_pid" || fail "program ended with status $?"
program_pid=
if [ -f "$settings" ]; then
    for key in CurrentRadio Palette; do
        sed -n '/^\[Properties\]/,/^\[/p' "$settings" | grep -q "^$key=" ||
            fail "$key not stored at close"
    done
    echo "stored at close: $(tr '\n' ' ' <"$settings")"
else
    fail "no $settings after File > Exit"
fi

# ---- what was loaded by name came with the package
[ -s "$tmp/loaded" ] || fail "no plugins or helpers seen"
# shellcheck disable=SC2046
check_owned_and_reachable "loaded" $(cat "$tmp/loaded")
echo "loaded by name: $(wc -l <"$tmp/loaded") plugins and helpers, all brought by the package"

[ $status -eq 0 ] && echo "PASS: installed package runs"
exit $status
