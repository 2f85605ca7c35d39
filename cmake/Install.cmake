# Install rules and the Debian package. Included after every room, so that each rule can ask
# whether its target is part of this build.
#
# Components, one Debian package each: "library" (libquorvex.so.1, package libquorvex1),
# "library86" (libquorvex86.so.1, package libquorvex86-1), "development" (headers, .so links,
# pkg-config files, CMake package; libquorvex-dev), "program" (tessaly with what it loads and
# starts, its menu entry and icon; tessaly) and "simulator" (qzsim with its README, only on
# request: cmake --install <build> --component simulator; not packaged).
#
# The program's own parts lie at fixed places below the prefix, which the program finds from
# its own file (tool/common/program_folders.cpp): bin/tessaly, share/tessaly/ (what ships
# read-only), lib/tessaly/lib/ (the vendor stand-ins it links) and lib/tessaly/bin/ (its helpers).
# The stand-ins lie a level below lib/tessaly/ because CPack gives every package with a library
# directly in a subfolder of /usr/lib an ldconfig call, which a private folder needs not.

include(GNUInstallDirs)
include(CMakePackageConfigHelpers)

set(TESSALY_INSTALL_CMAKEDIR ${CMAKE_INSTALL_LIBDIR}/cmake/quorvex)
set(TESSALY_INSTALL_PRIVATEDIR lib/tessaly/lib)
set(TESSALY_INSTALL_HELPERDIR lib/tessaly/bin)
set(TESSALY_INSTALL_SHAREDIR share/tessaly)
set(TESSALY_SOVERSION 1)
# Everything cmake --install and cpack take, so that one build target is enough for both.
add_custom_target(installable)

# A client library with its SONAME, header folder, pkg-config file and place in the exported
# CMake package (quorvex::<target>).
function(tessaly_install_client_library target component header_dir description)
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

  add_dependencies(installable ${target})
  install(TARGETS ${target} EXPORT quorvexTargets
    LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT ${component} NAMELINK_COMPONENT development)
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

tessaly_install_client_library(quorvex library ${PROJECT_SOURCE_DIR}/client/include
  "Client library of the storage appliances' binary management protocol")
tessaly_install_client_library(quorvex86 library86 ${PROJECT_SOURCE_DIR}/client/legacy/include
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

# Compressed as Debian wants it: best compression, no name or time stamp.
function(tessaly_gzip source packed)
  execute_process(COMMAND gzip -9n -c ${source} OUTPUT_FILE ${packed} COMMAND_ERROR_IS_FATAL ANY)
endfunction()

# A manual page (<name>.1.in, which may name @PROJECT_VERSION@) into share/man/man1.
function(tessaly_install_manual_page page component)
  get_filename_component(name ${page} NAME_WLE)
  configure_file(${page} ${PROJECT_BINARY_DIR}/man/${name} @ONLY)
  tessaly_gzip(${PROJECT_BINARY_DIR}/man/${name} ${PROJECT_BINARY_DIR}/man/${name}.gz)
  install(FILES ${PROJECT_BINARY_DIR}/man/${name}.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1
    COMPONENT ${component} ${ARGN})
endfunction()

if(TARGET tessaly)
  # The program finds its libraries beside itself, wherever the prefix lies.
  file(RELATIVE_PATH to_libdir /p/bin /p/${CMAKE_INSTALL_LIBDIR})
  set_target_properties(tessaly PROPERTIES
    INSTALL_RPATH "$ORIGIN/../${TESSALY_INSTALL_PRIVATEDIR};$ORIGIN/${to_libdir}")
  add_dependencies(installable tessaly)
  install(TARGETS tessaly RUNTIME DESTINATION bin COMPONENT program)
  foreach(vendor ferrolink olvo)
    if(TARGET ${vendor})
      add_dependencies(installable ${vendor})
      # A SONAME with a version, as CPack wants of every library it packages.
      set_target_properties(${vendor} PROPERTIES SOVERSION 1)
      install(TARGETS ${vendor} LIBRARY DESTINATION ${TESSALY_INSTALL_PRIVATEDIR} COMPONENT program NAMELINK_SKIP)
    endif()
  endforeach()
  # The program's helpers, built into the program's bin/ folder (the unpacker).
  foreach(helper ostrell)
    if(TARGET ${helper})
      add_dependencies(installable ${helper})
      install(TARGETS ${helper} RUNTIME DESTINATION ${TESSALY_INSTALL_HELPERDIR} COMPONENT program)
    endif()
  endforeach()
  install(FILES ${PROJECT_SOURCE_DIR}/tool/res/PATHCONFIG.INI ${PROJECT_SOURCE_DIR}/tool/res/UPGRADEVER.INI
    DESTINATION ${TESSALY_INSTALL_SHAREDIR} COMPONENT program)
  install(FILES ${PROJECT_SOURCE_DIR}/tool/res/tessaly.desktop
    DESTINATION ${CMAKE_INSTALL_DATADIR}/applications COMPONENT program)
  tessaly_install_manual_page(${PROJECT_SOURCE_DIR}/tool/res/tessaly.1.in program)
  if(EXISTS ${PROJECT_SOURCE_DIR}/tool/res/tessaly.svg)
    install(FILES ${PROJECT_SOURCE_DIR}/tool/res/tessaly.svg
      DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps COMPONENT program)
  endif()
endif()

if(TARGET qzsim)
  add_dependencies(installable qzsim)
  install(TARGETS qzsim RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT simulator EXCLUDE_FROM_ALL)
  # qzsim --help names this file.
  install(FILES ${PROJECT_SOURCE_DIR}/sim/README.md DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/qzsim
    COMPONENT simulator EXCLUDE_FROM_ALL)
  tessaly_install_manual_page(${PROJECT_SOURCE_DIR}/sim/qzsim.1.in simulator EXCLUDE_FROM_ALL)
endif()

# cpack -G DEB: a package per component (apt-get install ./*.deb), laid out as Debian packages a
# library: stripped, each with its copyright file and changelog.
set(TESSALY_MAINTAINER "Tessaly developers <developers@tessaly.org>")
# Component, package, and the target without which there is nothing to package.
set(TESSALY_PACKAGES library libquorvex1 quorvex  library86 libquorvex86-1 quorvex86
                     development libquorvex-dev quorvex  program tessaly tessaly)
set(deb ${PROJECT_BINARY_DIR}/debian)
configure_file(${PROJECT_SOURCE_DIR}/cmake/install/changelog.in ${deb}/changelog @ONLY)
tessaly_gzip(${deb}/changelog ${deb}/changelog.gz)
file(WRITE ${deb}/triggers "activate-noawait ldconfig\n")
set(packaged "")
while(TESSALY_PACKAGES)
  list(POP_FRONT TESSALY_PACKAGES component package target)
  if(NOT TARGET ${target})
    continue()
  endif()
  string(TOUPPER ${component} COMPONENT)
  set(CPACK_DEBIAN_${COMPONENT}_PACKAGE_NAME ${package})
  set(CPACK_DEBIAN_${COMPONENT}_FILE_NAME DEB-DEFAULT)
  install(FILES ${PROJECT_SOURCE_DIR}/cmake/install/copyright ${deb}/changelog.gz
    DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/${package} COMPONENT ${component})
  list(APPEND packaged ${component})
endwhile()

set(CPACK_PACKAGE_NAME tessaly)
set(CPACK_PACKAGE_VENDOR "Tessaly")
set(CPACK_PACKAGE_CONTACT "${TESSALY_MAINTAINER}")
# No CPACK_PACKAGE_DESCRIPTION_SUMMARY: CPack would put it before each package's own summary line.
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_INSTALL_PREFIX /usr)
# The pkg-config file is written with the prefix the package installs to.
set(CPACK_SET_DESTDIR ON)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_GROUPING IGNORE)
set(CPACK_COMPONENTS_ALL ${packaged})
set(CPACK_DEBIAN_PACKAGE_SOURCE tessaly)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# A shlibs file for each library with a SONAME: the packages that link it depend on its package.
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS ON)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
# dpkg-shlibdeps runs in a package's staging folder; the libraries of the others lie beside it.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS_PRIVATE_DIRS usr/${TESSALY_INSTALL_PRIVATEDIR} ../library/usr/${CMAKE_INSTALL_LIBDIR}
  ../library86/usr/${CMAKE_INSTALL_LIBDIR})
# Package dependencies follow the component dependencies, at this very version.
set(CPACK_DEBIAN_ENABLE_COMPONENT_DEPENDS ON)

set(CPACK_DEBIAN_LIBRARY_PACKAGE_SECTION libs)
set(CPACK_DEBIAN_LIBRARY_PACKAGE_CONTROL_EXTRA ${deb}/triggers)
set(CPACK_DEBIAN_LIBRARY_DESCRIPTION "Client library of the storage appliances' management protocol
libquorvex speaks the binary management protocol of networked video-storage
appliances over TCP and exports a flat C interface. This package holds
libquorvex.so.1; libquorvex86-1 holds its older build libquorvex86,
libquorvex-dev the headers and build files of both.")
set(CPACK_DEBIAN_LIBRARY86_PACKAGE_SECTION libs)
set(CPACK_DEBIAN_LIBRARY86_PACKAGE_CONTROL_EXTRA ${deb}/triggers)
set(CPACK_DEBIAN_LIBRARY86_DESCRIPTION "Client library of the storage appliances' older management protocol
libquorvex86 is the older build of libquorvex, for appliances of the older
protocol version, with its alarm-state polling and alarm channels. This
package holds libquorvex86.so.1; libquorvex1 holds libquorvex,
libquorvex-dev the headers and build files of both.")
set(CPACK_COMPONENT_DEVELOPMENT_DEPENDS library library86)
set(CPACK_DEBIAN_DEVELOPMENT_PACKAGE_SECTION libdevel)
set(CPACK_DEBIAN_DEVELOPMENT_DESCRIPTION "Storage appliances' management protocol client libraries (development files)
Headers (quorvex.h, quorvex86.h, quorvex_common.h), .so links, pkg-config
files (quorvex, quorvex86) and CMake package (find_package(quorvex):
quorvex::quorvex, quorvex::quorvex86) of the client libraries libquorvex
(the appliances' binary management protocol over TCP, flat C interface) and
libquorvex86 (its older build for the older protocol version).")
set(CPACK_COMPONENT_PROGRAM_DEPENDS library)
set(CPACK_DEBIAN_PROGRAM_PACKAGE_SECTION utils)
# What the program starts or shows rather than links.
set(CPACK_DEBIAN_PROGRAM_PACKAGE_DEPENDS "libqt6svg6, iputils-ping, fonts-wqy-microhei")
set(CPACK_DEBIAN_PROGRAM_PACKAGE_RECOMMENDS "xdg-utils")
set(CPACK_DEBIAN_PROGRAM_DESCRIPTION "Service engineer's tool for networked video-storage appliances
The desktop program tessaly: device list, patch and baseline upgrades, log
download and summary, scan and detection, discovery and network set-up. It
talks to the appliances through libquorvex (package libquorvex1);
libquorvex86, the older build, is packaged as libquorvex86-1.")
include(CPack)
