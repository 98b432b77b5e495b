# The Debian package: cpack -G DEB in a build configured with CMAKE_INSTALL_PREFIX=/usr
# (scripts/package.sh does both). The libraries the binaries link are found by dpkg-shlibdeps;
# what the program loads without linking it is listed here.
set(SKOPRA_MAINTAINER "Skopra developers <skopra@example.org>" CACHE STRING
    "Maintainer of the package and its changelog: name <address>")

# The texts below hold quotes and semicolons: written to the CPack configuration as they are.
set(CPACK_VERBATIM_VARIABLES ON)
set(CPACK_PACKAGE_NAME skopra)
set(CPACK_PACKAGE_VENDOR "Skopra developers")
set(CPACK_PACKAGE_CONTACT "${SKOPRA_MAINTAINER}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "dashboards for devices on serial lines, UDP or MQTT")
set(CPACK_PACKAGE_DESCRIPTION
    "Skopra builds and runs dashboards for devices that send short text
commands such as \"#5F12,3;\" (channel 5, the number 12.3) over a serial
line, a UDP socket or an MQTT broker. It keeps the last value of 1000
channels and shows them on instruments placed on worksheets: numeric and
analog displays, bar graphs, LEDs, time and XY charts and a file recorder;
sliders, buttons and switch bars send values back.
.
The user interface is in German, English or Chinese. The package includes
skopra-devsim, a simulated device, and a demo project.")
set(CPACK_STRIP_FILES ON)
set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION electronics)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# Loaded, not linked: the SVG reader for the icons and pictures, Qt's own texts in German and
# Chinese, and the fonts the windows and the Chinese texts are set in.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "libqt6svg6, qt6-translations-l10n, fonts-dejavu-core, fonts-noto-cjk")

include(CPack)
