#!/bin/sh
# The README's commands as a user who is not root (nobody, when the test runs
# as root), on this machine, which has every package scripts/setup lists:
#   - scripts/setup says nothing, installs nothing and succeeds;
#   - with a package missing (BEACONS_SETUP_PRETEND_MISSING), scripts/setup
#     and scripts/run say in one line to run "sudo sh scripts/setup", and
#     scripts/run stops before building;
#   - scripts/run refuses, in one line, a build folder of another user.
# The scripts run from a copy of the scripts folder that the user can read.
#
# Usage: run_script_test.sh SOURCE_DIR
set -eu
source_dir=$1

tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
chmod 755 "$tmp"
project=$tmp/project
mkdir -p "$project"
cp -R "$source_dir/scripts" "$project/"
chmod -R a+rX "$project"

as_user=
if [ "$(id -u)" -eq 0 ]; then
    as_user="setpriv --reuid=$(id -u nobody) --regid=$(id -g nobody) --clear-groups"
fi
status=0
fail() { echo "FAIL: $*"; status=1; }

# run NAME EXPECTED_STATUS [VAR=VALUE...] -- SCRIPT: runs the script as the
# user with a clean environment; leaves its output in $tmp/NAME.out/.err.
run() {
    name=$1 expected=$2
    shift 2
    vars=
    while [ "$1" != -- ]; do vars="$vars $1"; shift; done
    shift
    script=$1
    # shellcheck disable=SC2086
    (cd "$project" && env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin HOME="$tmp" $vars \
        $as_user sh "$script" >"$tmp/$name.out" 2>"$tmp/$name.err") && got=0 || got=$?
    [ "$got" = "$expected" ] || fail "$name: status $got, not $expected: $(cat "$tmp/$name.err")"
}

run present 0 -- scripts/setup
[ ! -s "$tmp/present.out" ] && [ ! -s "$tmp/present.err" ] ||
    fail "scripts/setup with every package present said: $(cat "$tmp/present.out" "$tmp/present.err")"

# One line on standard error, naming the package and the command to run.
one_line_naming_setup() {
    name=$1
    [ ! -s "$tmp/$name.out" ] || fail "$name wrote to standard output: $(cat "$tmp/$name.out")"
    [ "$(wc -l <"$tmp/$name.err")" -eq 1 ] || fail "$name said more than one line: $(cat "$tmp/$name.err")"
    grep -q "beacons-test-missing" "$tmp/$name.err" || fail "$name does not name the missing package"
    grep -q "sudo sh scripts/setup" "$tmp/$name.err" || fail "$name does not name the command"
    echo "$name: $(cat "$tmp/$name.err")"
}
run setup_missing 1 BEACONS_SETUP_PRETEND_MISSING=beacons-test-missing -- scripts/setup
one_line_naming_setup setup_missing
run run_missing 1 BEACONS_SETUP_PRETEND_MISSING=beacons-test-missing -- scripts/run
one_line_naming_setup run_missing
[ ! -e "$project/build" ] || fail "scripts/run went on to configure a build with packages missing"

if [ -n "$as_user" ]; then
    mkdir -p "$project/build/main"
    run foreign_build 1 -- scripts/run
    [ "$(wc -l <"$tmp/foreign_build.err")" -eq 1 ] && grep -q "build/main belongs to" "$tmp/foreign_build.err" ||
        fail "foreign build folder: $(cat "$tmp/foreign_build.err")"
    echo "foreign_build: $(cat "$tmp/foreign_build.err")"
fi

[ $status -eq 0 ] && echo "PASS: run and setup scripts"
exit $status
