# The Debian package "beacons": the program, its data and desktop files, and
# Keyloom (run-time library, development link, header, keyloom.pc). Built by
# cpack from a configured and built tree (scripts/package).
#
# Dependencies come from dpkg-shlibdeps over the packaged program and library;
# CPACK_DEBIAN_PACKAGE_DEPENDS adds what the program loads by name at run time,
# which dpkg-shlibdeps cannot see.

set(BEACONS_PACKAGE_MAINTAINER "Beacons developers <beacons@example.org>"
    CACHE STRING "Maintainer field of the Debian package: name <e-mail address>")

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME beacons)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "${BEACONS_PACKAGE_MAINTAINER}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "monitor for the international HF beacon network")
# The long description, wrapped as dpkg shows it.
set(CPACK_PACKAGE_DESCRIPTION [[
Beacons follows the eighteen beacons of the NCDXF and IARU on 14.100,
18.110, 21.150, 24.930 and 28.200 MHz by the clock, tunes the receiver
over its serial port, turns the audio from the sound card into a
waterfall per beacon and band, and marks the beacon on the air on a world
map with its distance and bearing. Without a radio it runs on a built-in
simulated receiver.

The package includes Keyloom, the program's signal library (Maidenhead
locator distance and bearing, Morse tone generation, WAV files), with its
C header and pkg-config file.]])
# The package installs to /usr whatever prefix the build tree was configured with.
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT) # beacons_<version>_<architecture>.deb
set(CPACK_DEBIAN_PACKAGE_SECTION hamradio)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "${BEACONS_HOMEPAGE}")
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# A shlibs file, so that packages linking libkeyloom.so.1 depend on this one.
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS ON)
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS_POLICY ">=")
# The program's icon is SVG: the window shows it through Qt's SVG icon engine,
# a plugin loaded by name. (Qt's X11 platform plugin comes with libqt6gui6 and
# the web engine's helper process through libqt6webenginecore6's own
# dependencies.)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "libqt6svg6, libqt6sql6-sqlite")

include(CPack)
