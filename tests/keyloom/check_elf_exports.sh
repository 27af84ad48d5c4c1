#!/bin/sh
# Checks that libkeyloom.so needs nothing but the C++ standard library and the
# C runtime, and that its dynamic symbol table holds exactly the six entries
# and the ordinal lookup.
# Usage: check_elf_exports.sh path/to/libkeyloom.so
set -eu
lib=$1
for tool in readelf nm; do
    command -v "$tool" >/dev/null 2>&1 || { echo "SKIP: $tool not installed"; exit 77; }
done

needed=$(readelf -d "$lib" | sed -n 's/.*(NEEDED).*\[\(.*\)\].*/\1/p' | sort)
echo "NEEDED:"; echo "$needed"
status=0
for entry in $needed; do
    case $entry in
        libstdc++.so.*|libm.so.*|libgcc_s.so.*|libc.so.*) ;;
        *) echo "FAIL: unexpected NEEDED entry $entry"; status=1 ;;
    esac
done

exported=$(nm -D --defined-only "$lib" | awk '{ print $NF }' | sort)
expected=$(printf '%s\n' BUF2FILETEST BUF2WAVFILE CWAVDLLVERSION CWAVGENFILE FILE2WAVBUF \
    KeyloomEntry LOC2BEARING | sort)
echo "exported:"; echo "$exported"
if [ "$exported" != "$expected" ]; then
    echo "FAIL: exported symbols differ from:"; echo "$expected"
    status=1
fi
exit $status
