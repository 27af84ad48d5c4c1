# Writes and installs keyloom.pc, the pkg-config description of the installed
# library. Included from the install script, where CMAKE_INSTALL_PREFIX is the
# prefix of this install (DESTDIR, when set, goes in front of it); the caller
# sets KEYLOOM_PC_LIBDIR and KEYLOOM_PC_INCLUDEDIR (relative to the prefix, or
# absolute) and KEYLOOM_PC_VERSION.
#
# keyloom.pc, line by line:
#   prefix=<install prefix>
#   libdir=${prefix}/<libdir>           (or the absolute libdir)
#   includedir=${prefix}/<includedir>   (or the absolute includedir)
#   Name: keyloom
#   Description: one line
#   Version: the library's version (major.minor.patch)
#   Libs: -L${libdir} -lkeyloom
#   Cflags: -I${includedir}

foreach(kind LIBDIR INCLUDEDIR)
    if(IS_ABSOLUTE "${KEYLOOM_PC_${kind}}")
        set(pc_${kind} "${KEYLOOM_PC_${kind}}")
    else()
        set(pc_${kind} "\${prefix}/${KEYLOOM_PC_${kind}}")
    endif()
endforeach()
string(REPLACE "\${prefix}" "${CMAKE_INSTALL_PREFIX}" pc_pkgconfig_folder "${pc_LIBDIR}/pkgconfig")

set(pc_file "$ENV{DESTDIR}${pc_pkgconfig_folder}/keyloom.pc")
message(STATUS "Installing: ${pc_file}")
file(WRITE "${pc_file}"
"prefix=${CMAKE_INSTALL_PREFIX}
libdir=${pc_LIBDIR}
includedir=${pc_INCLUDEDIR}

Name: keyloom
Description: Maidenhead locator distance and bearing, Morse tone generation and WAV files
Version: ${KEYLOOM_PC_VERSION}
Libs: -L\${libdir} -lkeyloom
Cflags: -I\${includedir}
")
# Listed in install_manifest.txt like every other installed file.
list(APPEND CMAKE_INSTALL_MANIFEST_FILES "${pc_file}")
