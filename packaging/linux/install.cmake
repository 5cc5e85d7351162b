# make install and make package on Linux: both programs with their man pages, and the
# saver where xscreensaver finds display programs, with the description its settings
# list it by.
include(GNUInstallDirs)

# xscreensaver looks in its own directories whatever our prefix is; these are Debian's.
set(ANIGIF_XSCREENSAVER_HACKDIR "/usr/libexec/xscreensaver" CACHE PATH
    "Where xscreensaver looks for display programs")
set(ANIGIF_XSCREENSAVER_CONFIGDIR "/usr/share/xscreensaver/config" CACHE PATH
    "Where xscreensaver's settings read display program descriptions")

install(TARGETS anigif-saver anigif RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES ${CMAKE_CURRENT_LIST_DIR}/anigif-saver.1 ${CMAKE_CURRENT_LIST_DIR}/anigif.1
        DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
# anigif.xml is written by the build from the saver's settings (host/saver_options.h).
install(FILES ${CMAKE_CURRENT_LIST_DIR}/anigif-saver.xml ${CMAKE_BINARY_DIR}/anigif.xml
        DESTINATION ${ANIGIF_XSCREENSAVER_CONFIGDIR})
# A link rather than a second copy of a program that carries its whole animation. The
# prefix is read at install time, as the package build installs under its own.
install(CODE "
  file(MAKE_DIRECTORY \"\$ENV{DESTDIR}${ANIGIF_XSCREENSAVER_HACKDIR}\")
  file(CREATE_LINK \"\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}/anigif-saver\"
       \"\$ENV{DESTDIR}${ANIGIF_XSCREENSAVER_HACKDIR}/anigif-saver\" SYMBOLIC)
")

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME anigif-saver)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "anigif maintainers <anigif@localhost>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Full-screen animated GIF screen saver and the anigif tool")
set(CPACK_PACKAGE_DESCRIPTION
    "A screen saver that covers every monitor: a looping animated GIF scene with the time and the date. Works as an xscreensaver display program and as the command of xss-lock or xautolock. Comes with anigif, a command-line tool to inspect, render and play animated GIF files.")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION x11)
# Library dependencies come from the binaries; the font the labels are set in is data.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# libcurl is opened when a remote read first starts, libpng when the first picture is written
# and libwebp when the first WebP is read, so the binaries do not name them.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "libcurl4, libpng16-16, libwebpdemux2")
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "fonts-liberation")
set(CPACK_DEBIAN_PACKAGE_SUGGESTS "xscreensaver | xss-lock | xautolock")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_INSTALL_PREFIX /usr)
# The xscreensaver paths are absolute: stage them under DESTDIR, never the real system.
set(CPACK_SET_DESTDIR ON)
set(CPACK_STRIP_FILES ON)
include(CPack)
