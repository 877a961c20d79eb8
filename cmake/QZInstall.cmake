# Installation: headers, the shared and static libraries, qzproc with its
# manual page, a CMake package (QZDataProcess::QZDataProcess and
# QZDataProcess::QZDataProcess_static, plus qz_embed_resource), a pkg-config
# file, and a Debian package through CPack (cpack -G DEB).
#
# Included by the top-level CMakeLists.txt after every target exists.

include(GNUInstallDirs)
include(CMakePackageConfigHelpers)

set(QZ_CMAKE_INSTALL_DIR "${CMAKE_INSTALL_LIBDIR}/cmake/QZDataProcess")

# libQZ_DataProcess.so -> .so.1 -> .so.1.0.0; the version is the project's.
set_target_properties(QZ_DataProcess PROPERTIES
  VERSION ${PROJECT_VERSION}
  SOVERSION ${PROJECT_VERSION_MAJOR}
  EXPORT_NAME QZDataProcess)
set_target_properties(QZ_DataProcess_static PROPERTIES EXPORT_NAME QZDataProcess_static)
if(NOT WIN32)
  # On Windows the DLL's import library may carry this name.
  set_target_properties(QZ_DataProcess_static PROPERTIES OUTPUT_NAME QZ_DataProcess)
endif()

install(TARGETS QZ_DataProcess QZ_DataProcess_static
  EXPORT QZDataProcessTargets
  RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR}
  LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}
  ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR})
install(FILES
  ${PROJECT_SOURCE_DIR}/include/QZ_DataProcess.h
  ${PROJECT_SOURCE_DIR}/include/QZ_Resource.h
  ${PROJECT_SOURCE_DIR}/include/QZ_Pixel.h
  DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})

# CMake package.
install(EXPORT QZDataProcessTargets
  NAMESPACE QZDataProcess::
  DESTINATION ${QZ_CMAKE_INSTALL_DIR})
configure_package_config_file(
  ${CMAKE_CURRENT_LIST_DIR}/QZDataProcessConfig.cmake.in
  ${PROJECT_BINARY_DIR}/QZDataProcessConfig.cmake
  INSTALL_DESTINATION ${QZ_CMAKE_INSTALL_DIR}
  PATH_VARS CMAKE_INSTALL_INCLUDEDIR)
# The exported functions keep their meaning within a major version.
write_basic_package_version_file(
  ${PROJECT_BINARY_DIR}/QZDataProcessConfigVersion.cmake
  VERSION ${PROJECT_VERSION}
  COMPATIBILITY SameMajorVersion)
install(FILES
  ${PROJECT_BINARY_DIR}/QZDataProcessConfig.cmake
  ${PROJECT_BINARY_DIR}/QZDataProcessConfigVersion.cmake
  ${PROJECT_SOURCE_DIR}/cmake/QZResources.cmake
  DESTINATION ${QZ_CMAKE_INSTALL_DIR})

if(WIN32)
  return()
endif()

# pkg-config, relative to the .pc file so that --prefix at install time and
# the package's /usr both work.
file(RELATIVE_PATH QZ_PC_TO_PREFIX
  "/prefix/${CMAKE_INSTALL_LIBDIR}/pkgconfig" "/prefix")
string(REGEX REPLACE "/$" "" QZ_PC_TO_PREFIX "${QZ_PC_TO_PREFIX}")
set(QZ_PC_LIBS_PRIVATE)
foreach(lib IN LISTS CMAKE_DL_LIBS)
  string(APPEND QZ_PC_LIBS_PRIVATE " -l${lib}")
endforeach()
configure_file(${CMAKE_CURRENT_LIST_DIR}/qzdataprocess.pc.in
  ${PROJECT_BINARY_DIR}/qzdataprocess.pc @ONLY)
install(FILES ${PROJECT_BINARY_DIR}/qzdataprocess.pc
  DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig)

# qzproc and its manual page, generated from docs/qzproc.md.
if(TARGET qzproc)
  # Finds the library beside it under any prefix; harmless under /usr.
  set_target_properties(qzproc PROPERTIES INSTALL_RPATH "$ORIGIN/../${CMAKE_INSTALL_LIBDIR}")
  install(TARGETS qzproc RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
  install(FILES ${QZ_MANUAL_PAGE} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
endif()

# The VLC module: VLC's own plugin directory under VLC's prefix, else
# lib/vlc/plugins/video_filter under this prefix (for VLC_PLUGIN_PATH).
if(TARGET qzdataprocess_vlc)
  pkg_get_variable(QZ_VLC_PREFIX vlc-plugin prefix)
  pkg_get_variable(QZ_VLC_PLUGINS_DIR vlc-plugin pluginsdir)
  if(CMAKE_INSTALL_PREFIX STREQUAL QZ_VLC_PREFIX)
    set(QZ_VLC_INSTALL_DIR ${QZ_VLC_PLUGINS_DIR}/video_filter)
  else()
    set(QZ_VLC_INSTALL_DIR lib/vlc/plugins/video_filter)
  endif()
  # The module finds the library beside it under any prefix.
  file(RELATIVE_PATH qz_vlc_to_lib "/prefix/${QZ_VLC_INSTALL_DIR}" "/prefix/${CMAKE_INSTALL_LIBDIR}")
  if(IS_ABSOLUTE "${QZ_VLC_INSTALL_DIR}")
    file(RELATIVE_PATH qz_vlc_to_lib "${QZ_VLC_INSTALL_DIR}" "${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_LIBDIR}")
  endif()
  set_target_properties(qzdataprocess_vlc PROPERTIES INSTALL_RPATH "$ORIGIN/${qz_vlc_to_lib}")
  install(TARGETS qzdataprocess_vlc LIBRARY DESTINATION ${QZ_VLC_INSTALL_DIR} COMPONENT vlc)

  # Its package depends on VLC's plugin ABI, as Debian's vlc-plugin packages do.
  pkg_get_variable(qz_vlc_includedir vlc-plugin includedir)
  file(STRINGS "${qz_vlc_includedir}/vlc/plugins/vlc_plugin.h" qz_vlc_symbol REGEX "define MODULE_SYMBOL ")
  string(REGEX REPLACE ".*MODULE_SYMBOL +([0-9a-z_]+).*" "\\1" qz_vlc_abi "${qz_vlc_symbol}")
  string(REPLACE "_" "-" qz_vlc_abi "${qz_vlc_abi}")
  set(CPACK_DEB_COMPONENT_INSTALL ON)
  set(CPACK_DEBIAN_UNSPECIFIED_PACKAGE_NAME qzdataprocess)
  set(CPACK_DEBIAN_VLC_PACKAGE_NAME vlc-plugin-qzdataprocess)
  set(CPACK_DEBIAN_VLC_PACKAGE_SECTION video)
  set(CPACK_DEBIAN_VLC_PACKAGE_SHLIBDEPS OFF)
  set(CPACK_DEBIAN_VLC_PACKAGE_GENERATE_SHLIBS OFF)  # a module, not a library
  set(CPACK_DEBIAN_VLC_PACKAGE_DEPENDS
      "qzdataprocess (= ${PROJECT_VERSION}), vlc-plugin-abi-${qz_vlc_abi}, libvlccore9, libpng16-16, libyuv0, libstdc++6, libgcc-s1, libc6")
  set(CPACK_COMPONENT_VLC_DESCRIPTION "QZ_DataProcess video filter for VLC
The qzdataprocess video filter module crops, scales, letterboxes, adjusts,
filters, flips and watermarks VLC's pictures with QZ_DataProcess.")
  # VLC's plugin cache, refreshed after installation and removal.
  foreach(script postinst postrm)
    file(WRITE ${PROJECT_BINARY_DIR}/vlc-deb/${script}
"#!/bin/sh
set -e
gen=${QZ_VLC_PLUGINS_DIR}/../vlc-cache-gen
if [ -x \"$gen\" ]; then \"$gen\" ${QZ_VLC_PLUGINS_DIR} || true; fi
")
    file(CHMOD ${PROJECT_BINARY_DIR}/vlc-deb/${script} PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE
         GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
  endforeach()
  set(CPACK_DEBIAN_VLC_PACKAGE_CONTROL_EXTRA ${PROJECT_BINARY_DIR}/vlc-deb/postinst ${PROJECT_BINARY_DIR}/vlc-deb/postrm)
endif()

# Debian package of the library, its development files and qzproc.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME qzdataprocess)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "QZ_DataProcess developers")
set(CPACK_PACKAGE_CONTACT "QZ_DataProcess developers <qzdataprocess@localhost>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "post-processing of decoded YV12 video and PCM audio")
set(CPACK_PACKAGE_DESCRIPTION
"QZ_DataProcess wraps a media player's video or audio decoder in a process
object with the same interface. Frames come out cropped, scaled,
letterboxed, colour-adjusted, filtered, flipped and watermarked; snapshots
go to BMP or JPEG files; audio comes out resampled and volume-scaled.
This package holds the shared and static libraries, the headers, the CMake
and pkg-config files, and the qzproc command-line program.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION libs)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS ON)
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS_POLICY ">=")
# JPEG snapshots load libturbojpeg.so.0 on first use; BMP works without it.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS libturbojpeg0)
# With the shlibs file CPack also runs ldconfig after installation and removal.
set(CPACK_STRIP_FILES ON)
include(CPack)
