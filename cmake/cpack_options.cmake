# Read by cpack for each generator: the tarball for other distributions holds
# bin/ and share/ (and the kit's include/ and lib/) under one top directory
# (lastcallers-VERSION-Linux-ARCH/), to be unpacked as /opt/lastcallers; the
# Debian packages install under /usr.
if(CPACK_GENERATOR STREQUAL "TGZ")
  set(CPACK_PACKAGING_INSTALL_PREFIX "")
  set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY ON)
  set(CPACK_PACKAGE_FILE_NAME
      "${CPACK_PACKAGE_NAME}-${CPACK_PACKAGE_VERSION}-Linux-${CPACK_KIVA_ARCH}")
endif()
# Each Debian package's description starts with its own summary; CPack
# would put the project's summary before each of them.
if(CPACK_GENERATOR STREQUAL "DEB")
  unset(CPACK_PACKAGE_DESCRIPTION_SUMMARY)
endif()
