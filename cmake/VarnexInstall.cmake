# What `cmake --install` puts where, by component:
#   cli  the tool varnex, its manual page and bash completion (cli/)
#   gui  the desktop utility with its .desktop file, icon and AppStream
#        metainfo (app/)
#   dev  the public headers (include/varnex/), libvarnex.a, the CMake package
#        (find_package(Varnex) -> Varnex::varnex) and varnex.pc
# The packages (scripts/package) are made from the same components.
include(GNUInstallDirs)
include(CMakePackageConfigHelpers)

set(VARNEX_CMAKE_DIR ${CMAKE_INSTALL_LIBDIR}/cmake/Varnex)

install(TARGETS varnex_library EXPORT VarnexTargets
  ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT dev)
install(DIRECTORY ${PROJECT_SOURCE_DIR}/include/varnex
  DESTINATION ${CMAKE_INSTALL_INCLUDEDIR} COMPONENT dev)
install(EXPORT VarnexTargets NAMESPACE Varnex:: DESTINATION ${VARNEX_CMAKE_DIR}
  COMPONENT dev)

configure_package_config_file(${PROJECT_SOURCE_DIR}/cmake/VarnexConfig.cmake.in
  ${PROJECT_BINARY_DIR}/VarnexConfig.cmake INSTALL_DESTINATION ${VARNEX_CMAKE_DIR})
write_basic_package_version_file(${PROJECT_BINARY_DIR}/VarnexConfigVersion.cmake
  VERSION ${PROJECT_VERSION} COMPATIBILITY SameMajorVersion)
install(FILES ${PROJECT_BINARY_DIR}/VarnexConfig.cmake
              ${PROJECT_BINARY_DIR}/VarnexConfigVersion.cmake
  DESTINATION ${VARNEX_CMAKE_DIR} COMPONENT dev)

# varnex.pc finds its prefix from its own place, so a package installed
# under any prefix (cmake --install --prefix) is right.
file(RELATIVE_PATH VARNEX_PC_TO_PREFIX
  /${CMAKE_INSTALL_LIBDIR}/pkgconfig /)
string(REGEX REPLACE "/$" "" VARNEX_PC_TO_PREFIX "${VARNEX_PC_TO_PREFIX}")
configure_file(${PROJECT_SOURCE_DIR}/cmake/varnex.pc.in ${PROJECT_BINARY_DIR}/varnex.pc @ONLY)
install(FILES ${PROJECT_BINARY_DIR}/varnex.pc
  DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig COMPONENT dev)

include(VarnexPackage)
