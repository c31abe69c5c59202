# Evaluated by cpack at packaging time: the file names and the sim package's tie to the
# program follow CPACK_PACKAGE_VERSION, also when it is given as `cpack -D`.
if(CPACK_GENERATOR STREQUAL "DEB")
    set(CPACK_DEBIAN_PACKAGE_VERSION "${CPACK_PACKAGE_VERSION}")
    set(CPACK_DEBIAN_PROGRAM_FILE_NAME "currentwriter_${CPACK_PACKAGE_VERSION}_amd64.deb")
    set(CPACK_DEBIAN_PCSC_FILE_NAME "currentwriter-pcsc_${CPACK_PACKAGE_VERSION}_amd64.deb")
    set(CPACK_DEBIAN_SIM_FILE_NAME "currentwriter-sim_${CPACK_PACKAGE_VERSION}_amd64.deb")
    set(CPACK_DEBIAN_SIM_PACKAGE_DEPENDS "currentwriter (= ${CPACK_PACKAGE_VERSION})")
    set(CPACK_DEBIAN_PCSC_PACKAGE_DEPENDS "currentwriter (= ${CPACK_PACKAGE_VERSION})")
endif()
