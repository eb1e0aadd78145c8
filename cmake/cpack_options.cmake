# Read by cpack for each generator: the tarball for other distributions holds
# bin/ and share/ under one top directory (lastcallers-VERSION-Linux-ARCH/),
# to be unpacked as /opt/lastcallers; the Debian package installs under /usr.
if(CPACK_GENERATOR STREQUAL "TGZ")
  set(CPACK_PACKAGING_INSTALL_PREFIX "")
  set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY ON)
  set(CPACK_PACKAGE_FILE_NAME
      "${CPACK_PACKAGE_NAME}-${CPACK_PACKAGE_VERSION}-Linux-${CPACK_KIVA_ARCH}")
endif()
