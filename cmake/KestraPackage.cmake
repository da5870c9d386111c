# Packages of the installed tree: `cpack -G DEB` on Linux (Depends computed
# from the shared libraries by dpkg-shlibdeps), `cpack -G ZIP` from the
# Windows build.

set(CPACK_PACKAGE_NAME kestra)
set(CPACK_PACKAGE_VENDOR Halvik)
set(CPACK_PACKAGE_CONTACT "Halvik <support@halvik.com>")
set(CPACK_PACKAGE_HOMEPAGE_URL https://www.halvik.com/)
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Deployment and data program for the Kestra acoustic Doppler velocimeter")
set(CPACK_PACKAGE_DESCRIPTION
    "Plans deployments of the Kestra velocimeter, starts and stops them, shows live data, retrieves the recorder's files and converts them. Holds the desktop program kestra-gui, the command-line tool kestra and the simulated instrument kestra-sim.")
set(CPACK_STRIP_FILES ON)
set(CPACK_VERBATIM_VARIABLES ON)

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION science)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# Qt loads its display plug-ins at run time, out of dpkg-shlibdeps' sight.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "qt6-qpa-plugins")

if(WIN32)
  set(CPACK_GENERATOR ZIP)
  set(CPACK_SYSTEM_NAME windows-x86_64)
else()
  set(CPACK_GENERATOR DEB)
endif()

# The version is the one the built programs carry, written at every build,
# so the package and the programs' --version always agree.
set(CPACK_PROJECT_CONFIG_FILE ${PROJECT_BINARY_DIR}/KestraCPackVersion.cmake)
file(CONFIGURE OUTPUT ${CPACK_PROJECT_CONFIG_FILE} CONTENT [=[
file(STRINGS "@KESTRA_VERSION_FILE@" CPACK_PACKAGE_VERSION LIMIT_COUNT 1)
set(CPACK_DEBIAN_PACKAGE_VERSION "${CPACK_PACKAGE_VERSION}")
set(CPACK_PACKAGE_FILE_NAME "${CPACK_PACKAGE_NAME}-${CPACK_PACKAGE_VERSION}-${CPACK_SYSTEM_NAME}")
]=] @ONLY)

include(CPack)
