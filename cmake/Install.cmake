# What `cmake --install` puts under the prefix, and the Debian package that
# CPack makes of it (make deb).
include(GNUInstallDirs)

set(VELLIX_ICON_SIZES 16 24 32 48 64 128 256)

install(TARGETS vellix RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES ${CMAKE_SOURCE_DIR}/data/vellix.1 DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES ${CMAKE_SOURCE_DIR}/data/vellix.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${CMAKE_SOURCE_DIR}/data/icons/vellix.svg
        DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)
foreach(size ${VELLIX_ICON_SIZES})
  install(FILES ${CMAKE_SOURCE_DIR}/data/icons/hicolor/${size}x${size}/apps/vellix.png
          DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps)
endforeach()
install(FILES ${CMAKE_SOURCE_DIR}/README.md DESTINATION ${CMAKE_INSTALL_DOCDIR})

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME vellix)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "Vellix developers <vellix@localhost>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "console window for the output of character-mode programs")
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
    "console window for the output of character-mode programs
 Vellix makes a named pipe (a FIFO) and shows everything
 programs write into it in a scrolling console window, one program after
 another, with Save As, Copy, Clear, several consoles and a line limit.")
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
# The libraries it links give the dependencies; the console needs a font too.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# libfuse3 is loaded at run time, so shlibdeps does not see it; fuse3 brings
# fusermount3, through which a user who is not root mounts the pipe file.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "fonts-dejavu-core, libfuse3-3, fuse3")
# Wide characters (CJK) come from a fallback font when one is there.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "fonts-wqy-microhei")
set(CPACK_STRIP_FILES ON)
set(CPACK_PACKAGE_DIRECTORY ${CMAKE_BINARY_DIR})
include(CPack)
