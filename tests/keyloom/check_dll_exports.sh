#!/bin/sh
# Builds Keyloom as a 32-bit Windows DLL with the mingw-w64 cross compiler and
# checks what a Windows caller relies on: every entry is stdcall with one
# 4-byte slot per argument, and the export table holds exactly the six
# undecorated names at ordinals 1 to 6. The DLL cannot be run here.
# Usage: check_dll_exports.sh WORK_DIR DEF_FILE INCLUDE_DIR... -- SOURCE...
set -eu
work=$1
def=$2
shift 2
includes=""
while [ "$1" != "--" ]; do
    includes="$includes -I$1"
    shift
done
shift

cxx=i686-w64-mingw32-g++
objdump=i686-w64-mingw32-objdump
nm=i686-w64-mingw32-nm
for tool in $cxx $objdump $nm; do
    command -v "$tool" >/dev/null 2>&1 || { echo "SKIP: $tool not installed"; exit 77; }
done

rm -rf "$work"
mkdir -p "$work"
status=0

# Decorated names show the convention: _NAME@bytes of arguments popped by the callee.
objects=""
for src in "$@"; do
    obj="$work/$(basename "$src" .cpp).o"
    # shellcheck disable=SC2086
    $cxx -std=c++17 -O2 -Wall -Wextra -ffp-contract=off $includes -c "$src" -o "$obj"
    objects="$objects $obj"
done
# shellcheck disable=SC2086
decorated=$($nm --defined-only $objects | awk '$2 == "T" { print $3 }')
for symbol in _BUF2FILETEST@8 _BUF2WAVFILE@24 _CWAVDLLVERSION@0 _FILE2WAVBUF@24 \
    _CWAVGENFILE@32 _LOC2BEARING@16; do
    if ! echo "$decorated" | grep -qx "$symbol"; then
        echo "FAIL: no stdcall symbol $symbol"
        status=1
    fi
done

# -static keeps the DLL free of the compiler's runtime DLLs.
# shellcheck disable=SC2086
$cxx -shared -static -static-libgcc -static-libstdc++ -o "$work/keyloom.dll" $objects "$def" \
    -Wl,--kill-at,--enable-stdcall-fixup
$objdump -p "$work/keyloom.dll" > "$work/headers.txt"

base=$(sed -n 's/^Ordinal Base[[:space:]]*\([0-9]*\).*/\1/p' "$work/headers.txt")
if [ "$base" != 1 ]; then
    echo "FAIL: ordinal base is '$base', not 1"
    status=1
fi

# "[Ordinal/Name Pointer] Table" rows read "[ i] NAME", i being the ordinal
# less the base.
table=$(awk '/^\[Ordinal\/Name Pointer\] Table/ { on = 1; next }
             on && NF == 0 { exit }
             on { gsub(/[][]/, " "); print $1 + 1, $2 }' "$work/headers.txt" | sort -n)
expected="1 BUF2FILETEST
2 BUF2WAVFILE
3 CWAVDLLVERSION
4 FILE2WAVBUF
5 CWAVGENFILE
6 LOC2BEARING"
echo "exports (ordinal name):"; echo "$table"
if [ "$table" != "$expected" ]; then
    echo "FAIL: export table differs from:"; echo "$expected"
    status=1
fi

imports=$(sed -n 's/^[[:space:]]*DLL Name: //p' "$work/headers.txt" | sort)
echo "imports:"; echo "$imports"
for dll in $imports; do
    case $dll in
        KERNEL32.dll|msvcrt.dll) ;;
        *) echo "FAIL: the DLL needs $dll"; status=1 ;;
    esac
done
exit $status
