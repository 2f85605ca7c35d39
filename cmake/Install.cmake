# Install rules and the Debian package. Included after every room, so that each rule can ask
# whether its target is part of this build.
#
# Components: "library" (the shared objects), "development" (header, pkg-config file, CMake
# package), "program" (tessaly with what it loads and starts, its menu entry and icon) and
# "simulator" (qzsim, only on request: cmake --install <build> --component simulator).
#
# The program's own parts lie at fixed places below the prefix, which the program finds from
# its own file (tool/common/program_folders.cpp): bin/tessaly, share/tessaly/ (what ships
# read-only), lib/tessaly/ (the vendor stand-ins it links) and lib/tessaly/bin/ (its helpers).

include(GNUInstallDirs)
include(CMakePackageConfigHelpers)

set(TESSALY_INSTALL_CMAKEDIR ${CMAKE_INSTALL_LIBDIR}/cmake/quorvex)
set(TESSALY_INSTALL_PRIVATEDIR lib/tessaly)
set(TESSALY_INSTALL_HELPERDIR lib/tessaly/bin)
set(TESSALY_INSTALL_SHAREDIR share/tessaly)
set(TESSALY_SOVERSION 1)

# A client library with its SONAME, header folder, pkg-config file and place in the exported
# CMake package (quorvex::<target>).
function(tessaly_install_client_library target header_dir description)
  if(NOT TARGET ${target})
    return()
  endif()
  set_target_properties(${target} PROPERTIES VERSION ${PROJECT_VERSION} SOVERSION ${TESSALY_SOVERSION}
                                             EXPORT_NAME ${target})
  # The rooms name their include folders for the build tree; the installed target gets the
  # installed include folder instead.
  get_target_property(dirs ${target} INTERFACE_INCLUDE_DIRECTORIES)
  set(wrapped "")
  foreach(dir IN LISTS dirs)
    if(dir MATCHES "^\\$<")
      list(APPEND wrapped "${dir}")
    else()
      list(APPEND wrapped "$<BUILD_INTERFACE:${dir}>")
    endif()
  endforeach()
  list(APPEND wrapped "$<INSTALL_INTERFACE:${CMAKE_INSTALL_INCLUDEDIR}>")
  set_property(TARGET ${target} PROPERTY INTERFACE_INCLUDE_DIRECTORIES "${wrapped}")

  install(TARGETS ${target} EXPORT quorvexTargets
    LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT library NAMELINK_COMPONENT development)
  if(EXISTS ${header_dir})
    install(DIRECTORY ${header_dir}/ DESTINATION ${CMAKE_INSTALL_INCLUDEDIR} COMPONENT development
      FILES_MATCHING PATTERN "*.h")
  endif()
  # Written at install time, so that the prefix given to cmake --install or by CPack holds.
  set(pc_in ${PROJECT_SOURCE_DIR}/cmake/install/client.pc.in)
  install(CODE "
    set(PC_NAME \"${target}\")
    set(PC_DESCRIPTION \"${description}\")
    set(PC_VERSION \"${PROJECT_VERSION}\")
    set(PC_LIBDIR \"${CMAKE_INSTALL_LIBDIR}\")
    set(PC_INCLUDEDIR \"${CMAKE_INSTALL_INCLUDEDIR}\")
    set(PC_PREFIX \"\${CMAKE_INSTALL_PREFIX}\")
    set(pc \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_LIBDIR}/pkgconfig/${target}.pc\")
    message(STATUS \"Installing: \${pc}\")
    configure_file(\"${pc_in}\" \"\${pc}\" @ONLY)
    list(APPEND CMAKE_INSTALL_MANIFEST_FILES \"\${pc}\")
  " COMPONENT development)
endfunction()

tessaly_install_client_library(quorvex ${PROJECT_SOURCE_DIR}/client/include
  "Client library of the storage appliances' binary management protocol")
tessaly_install_client_library(quorvex86 ${PROJECT_SOURCE_DIR}/client/legacy/include
  "Client library of the storage appliances' older management protocol")

if(TARGET quorvex OR TARGET quorvex86)
  install(EXPORT quorvexTargets NAMESPACE quorvex:: DESTINATION ${TESSALY_INSTALL_CMAKEDIR}
    COMPONENT development)
  configure_package_config_file(${PROJECT_SOURCE_DIR}/cmake/install/quorvexConfig.cmake.in
    ${PROJECT_BINARY_DIR}/install/quorvexConfig.cmake INSTALL_DESTINATION ${TESSALY_INSTALL_CMAKEDIR})
  write_basic_package_version_file(${PROJECT_BINARY_DIR}/install/quorvexConfigVersion.cmake
    VERSION ${PROJECT_VERSION} COMPATIBILITY SameMajorVersion)
  install(FILES ${PROJECT_BINARY_DIR}/install/quorvexConfig.cmake
                ${PROJECT_BINARY_DIR}/install/quorvexConfigVersion.cmake
    DESTINATION ${TESSALY_INSTALL_CMAKEDIR} COMPONENT development)
endif()

if(TARGET tessaly)
  # The program finds its libraries beside itself, wherever the prefix lies.
  file(RELATIVE_PATH to_libdir /p/bin /p/${CMAKE_INSTALL_LIBDIR})
  set_target_properties(tessaly PROPERTIES
    INSTALL_RPATH "$ORIGIN/../${TESSALY_INSTALL_PRIVATEDIR};$ORIGIN/${to_libdir}")
  install(TARGETS tessaly RUNTIME DESTINATION bin COMPONENT program)
  foreach(vendor ferrolink olvo)
    if(TARGET ${vendor})
      install(TARGETS ${vendor} LIBRARY DESTINATION ${TESSALY_INSTALL_PRIVATEDIR} COMPONENT program)
    endif()
  endforeach()
  # The program's helpers, built into the program's bin/ folder (the unpacker).
  foreach(helper ostrell)
    if(TARGET ${helper})
      install(TARGETS ${helper} RUNTIME DESTINATION ${TESSALY_INSTALL_HELPERDIR} COMPONENT program)
    endif()
  endforeach()
  install(FILES ${PROJECT_SOURCE_DIR}/tool/res/PATHCONFIG.INI ${PROJECT_SOURCE_DIR}/tool/res/UPGRADEVER.INI
    DESTINATION ${TESSALY_INSTALL_SHAREDIR} COMPONENT program)
  install(FILES ${PROJECT_SOURCE_DIR}/tool/res/tessaly.desktop
    DESTINATION ${CMAKE_INSTALL_DATADIR}/applications COMPONENT program)
  if(EXISTS ${PROJECT_SOURCE_DIR}/tool/res/tessaly.svg)
    install(FILES ${PROJECT_SOURCE_DIR}/tool/res/tessaly.svg
      DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps COMPONENT program)
  endif()
endif()

if(TARGET qzsim)
  install(TARGETS qzsim RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT simulator EXCLUDE_FROM_ALL)
endif()

# cpack -G DEB: one package with the program and the library, for apt-get install ./<file>.deb.
set(CPACK_PACKAGE_NAME tessaly)
set(CPACK_PACKAGE_VENDOR "Tessaly")
set(CPACK_PACKAGE_CONTACT "Tessaly developers <tessaly@localhost>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Service engineer's tool for networked video-storage appliances")
set(CPACK_PACKAGE_DESCRIPTION
  "The desktop program tessaly (device list, patch and baseline upgrades, log download and summary, scan and detection, discovery and network set-up) with the client library libquorvex, its header, pkg-config file and CMake package.")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_INSTALL_PREFIX /usr)
# The pkg-config file is written with the prefix the package installs to.
set(CPACK_SET_DESTDIR ON)
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_GROUPING ALL_COMPONENTS_IN_ONE)
set(CPACK_COMPONENTS_ALL library development program)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS ON)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS_PRIVATE_DIRS ${TESSALY_INSTALL_PRIVATEDIR})
# What the program starts or shows rather than links.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "libqt6svg6, iputils-ping, fonts-wqy-microhei")
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "xdg-utils")
include(CPack)
