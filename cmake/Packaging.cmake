# The Debian package: `cpack -G DEB` in the build folder makes
# tessaro_<version>_<arch>.deb from everything the install rules put in place.
# dpkg-shlibdeps works out the dependencies from the executables' shared
# libraries (the C and C++ run-times, and Qt once the desktop tool is built).
set(CPACK_PACKAGE_NAME tessaro)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "Tessaro developers <tessaro@example.org>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "${PROJECT_DESCRIPTION}")
string(CONCAT CPACK_PACKAGE_DESCRIPTION
    "Tessaro removes the halftone dot pattern, and the moire it causes, from scanned printed pictures. "
    "It reads a 24-bit BMP, smooths flat mid-to-light areas with an adaptive filter while edges and dark "
    "detail stay sharp, and writes a new BMP of the same size. The package holds the command-line tool "
    "tessaro-cli and the desktop tool Tessaro.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION graphics)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)

include(CPack)
