# The Debian packages, one per install component (scripts/package builds
# them, scripts/check-packages checks and installs them):
#   varnex              the command-line tool, manual page, bash completion
#   varnex-maintenance  the desktop utility, .desktop file, hicolor icon,
#                       AppStream metainfo
#   libvarnex-dev       headers, libvarnex.a, CMake package and varnex.pc
# Run-time dependencies come from dpkg-shlibdeps; the development package
# names the -dev packages its static library needs at link time.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME varnex)
set(CPACK_PACKAGE_VENDOR "Tavik")
set(CPACK_PACKAGE_CONTACT "Tavik VARNEX developers <varnex@tavik.invalid>")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_HOMEPAGE_URL "https://tavik.invalid/varnex")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_ALL cli dev)
if(VARNEX_BUILD_GUI)
  list(APPEND CPACK_COMPONENTS_ALL gui)
endif()

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_RELEASE 1)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)

set(CPACK_DEBIAN_CLI_PACKAGE_NAME varnex)
set(CPACK_DEBIAN_CLI_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_CLI_DESCRIPTION
"verify, repair and optimize VARNEX database tables (command line)
 varnex checks the tables of a VARNEX database (a directory of data, index
 and BLOB files), repairs the damage it finds and explains it in plain log
 lines, optimizes and upgrades tables, and salvages what can be read of a
 table that cannot be repaired.")

set(CPACK_DEBIAN_GUI_PACKAGE_NAME varnex-maintenance)
set(CPACK_DEBIAN_GUI_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_GUI_DESCRIPTION
"verify, repair and optimize VARNEX database tables (desktop utility)
 Tavik VARNEX Maintenance 4 is the desktop utility that verifies, repairs,
 optimizes and upgrades the tables of a VARNEX database, showing every step
 in its log window.")

set(CPACK_DEBIAN_DEV_PACKAGE_NAME libvarnex-dev)
set(CPACK_DEBIAN_DEV_PACKAGE_SECTION libdevel)
set(CPACK_DEBIAN_DEV_PACKAGE_DEPENDS "zlib1g-dev, libicu-dev, nettle-dev, pkg-config")
set(CPACK_DEBIAN_DEV_DESCRIPTION
"VARNEX database engine (static library and headers)
 The VARNEX storage engine and its component layer (engine, session,
 database and table components) as the static library libvarnex.a, with
 its C++20 headers under varnex/, a CMake package (find_package(Varnex),
 target Varnex::varnex) and a pkg-config file (pkg-config --static varnex).")

include(CPack)
