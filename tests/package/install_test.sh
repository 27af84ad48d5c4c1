#!/bin/sh
# Installs the built tree the way a user or a packager does, then uses what
# was installed:
#   prefix   cmake --install --prefix <tmp>/prefix, pkg-config through
#            PKG_CONFIG_PATH (a user's own prefix);
#   destdir  DESTDIR=<tmp>/stage cmake --install --prefix /usr, pkg-config
#            through PKG_CONFIG_SYSROOT_DIR (a staging root, as a package is
#            built).
# Checks the installed layout (the --collect user unit naming the installed
# program among it) and Keyloom's soname and links, builds a C
# program against the installed library with
# "pkg-config --cflags --libs keyloom" and runs it, validates the desktop
# file and the AppStream metainfo, and asks the installed program for its
# version without a display.
#
# Usage: install_test.sh BUILD_DIR CLIENT_C MODE APP_ID BINDIR LIBDIR INCLUDEDIR DATADIR
#   (the last four relative to the prefix, as GNUInstallDirs gives them)
set -eu
build=$1 client=$2 mode=$3 app_id=$4 bindir=$5 libdir=$6 includedir=$7 datadir=$8

for tool in cmake pkg-config cc readelf desktop-file-validate appstreamcli; do
    command -v "$tool" >/dev/null 2>&1 || { echo "SKIP: $tool not installed"; exit 77; }
done

tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
status=0
fail() { echo "FAIL: $*"; status=1; }

case $mode in
    prefix)
        root=$tmp/prefix
        installed=$root
        cmake --install "$build" --prefix "$root" >"$tmp/install.log"
        export PKG_CONFIG_PATH="$root/$libdir/pkgconfig"
        ;;
    destdir)
        root=$tmp/stage/usr
        installed=/usr
        DESTDIR=$tmp/stage cmake --install "$build" --prefix /usr >"$tmp/install.log"
        export PKG_CONFIG_SYSROOT_DIR="$tmp/stage" PKG_CONFIG_LIBDIR="$root/$libdir/pkgconfig"
        ;;
    *) echo "unknown mode $mode"; exit 2 ;;
esac

# ---- layout
for file in \
    "$bindir/Beacons" \
    "$libdir/libkeyloom.so.1" "$libdir/libkeyloom.so" "$libdir/pkgconfig/keyloom.pc" \
    "$libdir/beacons/libbeacons_browser.so" \
    "$includedir/keyloom.h" \
    "$datadir/beacons/Welcome.htm" "$datadir/beacons/worldmap.png" \
    "$datadir/beacons/volcano.pal" \
    "$datadir/applications/$app_id.desktop" \
    "$datadir/icons/hicolor/scalable/apps/$app_id.svg" \
    "$datadir/metainfo/$app_id.metainfo.xml" \
    "$datadir/systemd/user/beacons-collect.service"; do
    [ -e "$root/$file" ] || fail "$file not installed"
done
# Run-time name and development link are links to the one library file.
[ "$(readlink "$root/$libdir/libkeyloom.so")" = libkeyloom.so.1 ] ||
    fail "libkeyloom.so does not link to libkeyloom.so.1"
[ -L "$root/$libdir/libkeyloom.so.1" ] && [ -f "$root/$libdir/libkeyloom.so.1" ] ||
    fail "libkeyloom.so.1 is not a link to the library file"
soname=$(readelf -d "$root/$libdir/libkeyloom.so.1" | sed -n 's/.*(SONAME).*\[\(.*\)\].*/\1/p')
[ "$soname" = libkeyloom.so.1 ] || fail "soname is '$soname'"
# Nothing of the build tree is left in the installed program's search path.
runpath=$(readelf -d "$root/$bindir/Beacons" | sed -n 's/.*(RUNPATH).*\[\(.*\)\].*/\1/p')
case $runpath in *"$build"*) fail "installed program searches the build tree: $runpath" ;; esac

# The user unit starts the program where it was installed.
grep -qx "ExecStart=$installed/$bindir/Beacons --collect" \
    "$root/$datadir/systemd/user/beacons-collect.service" ||
    fail "beacons-collect.service does not start $installed/$bindir/Beacons --collect"

# ---- a C program against the installed library
flags=$(pkg-config --cflags --libs keyloom) || fail "pkg-config does not know keyloom"
echo "pkg-config --cflags --libs keyloom: $flags"
case $flags in *"$root/$includedir"*) ;; *) fail "flags do not name $root/$includedir" ;; esac
[ "$(pkg-config --modversion keyloom)" = 1.0.0 ] || fail "keyloom.pc version"
# shellcheck disable=SC2086
if cc -std=c99 -Wall -Werror -o "$tmp/client" "$client" $flags -lm; then
    needed=$(readelf -d "$tmp/client" | sed -n 's/.*(NEEDED).*\[\(libkeyloom.*\)\].*/\1/p')
    [ "$needed" = libkeyloom.so.1 ] || fail "client needs '$needed', not libkeyloom.so.1"
    LD_LIBRARY_PATH="$root/$libdir" "$tmp/client" || fail "client got wrong results"
else
    fail "C program does not build with pkg-config's flags"
fi

# ---- desktop files
desktop-file-validate "$root/$datadir/applications/$app_id.desktop" ||
    fail "desktop file refused"
appstreamcli validate --no-net "$root/$datadir/metainfo/$app_id.metainfo.xml" ||
    fail "metainfo refused"

# ---- the installed program, without a display
version=$(env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM "$root/$bindir/Beacons" --version) ||
    fail "installed Beacons --version failed"
echo "installed Beacons --version: $version"
case $version in "Beacons "[0-9]*) ;; *) fail "version text '$version'" ;; esac

[ $status -eq 0 ] && echo "PASS: $mode install"
exit $status
