# SPDX-License-Identifier: BSD-2-Clause
# Installation: headers, the shared and static libraries, qzproc with its
# manual page, the GStreamer plugin, the VLC module, a CMake package
# (QZDataProcess::QZDataProcess and QZDataProcess::QZDataProcess_static, plus
# qz_embed_resource), a pkg-config file, and Debian packages through CPack
# (cpack -G DEB), one per component: lib, dev, qzproc, gst, vlc.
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
  RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT lib
  LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT lib NAMELINK_COMPONENT dev
  ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT dev
  INCLUDES DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})
install(FILES
  ${PROJECT_SOURCE_DIR}/include/QZ_DataProcess.h
  ${PROJECT_SOURCE_DIR}/include/QZ_DataProcessExt.h
  ${PROJECT_SOURCE_DIR}/include/QZ_Resource.h
  ${PROJECT_SOURCE_DIR}/include/QZ_Pixel.h
  ${PROJECT_SOURCE_DIR}/include/QZ_DataProcessExt.h
  DESTINATION ${CMAKE_INSTALL_INCLUDEDIR} COMPONENT dev)

# CMake package.
install(EXPORT QZDataProcessTargets
  NAMESPACE QZDataProcess::
  DESTINATION ${QZ_CMAKE_INSTALL_DIR} COMPONENT dev)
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
  DESTINATION ${QZ_CMAKE_INSTALL_DIR} COMPONENT dev)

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
  DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig COMPONENT dev)

# qzproc and its manual page, generated from docs/qzproc.md.
if(TARGET qzproc)
  # Finds the library beside it under any prefix; harmless under /usr.
  set_target_properties(qzproc PROPERTIES INSTALL_RPATH "$ORIGIN/../${CMAKE_INSTALL_LIBDIR}")
  install(TARGETS qzproc RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT qzproc)
  install(FILES ${QZ_MANUAL_PAGE} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1 COMPONENT qzproc)
endif()

# The VLC module: VLC's plugin directory, taken relative to VLC's prefix and
# put under this one (so the package, built for /usr, holds VLC's own path).
if(TARGET qzdataprocess_vlc)
  pkg_get_variable(QZ_VLC_PREFIX vlc-plugin prefix)
  pkg_get_variable(QZ_VLC_PLUGINS_DIR vlc-plugin pluginsdir)
  file(RELATIVE_PATH qz_vlc_rel "${QZ_VLC_PREFIX}" "${QZ_VLC_PLUGINS_DIR}")
  if(qz_vlc_rel MATCHES "^\\.\\.")
    set(qz_vlc_rel "${CMAKE_INSTALL_LIBDIR}/vlc/plugins")
  endif()
  set(QZ_VLC_INSTALL_DIR ${qz_vlc_rel}/video_filter)
  # The module finds the library beside it under any prefix.
  file(RELATIVE_PATH qz_vlc_to_lib "/prefix/${QZ_VLC_INSTALL_DIR}" "/prefix/${CMAKE_INSTALL_LIBDIR}")
  set_target_properties(qzdataprocess_vlc PROPERTIES INSTALL_RPATH "$ORIGIN/${qz_vlc_to_lib}")
  install(TARGETS qzdataprocess_vlc LIBRARY DESTINATION ${QZ_VLC_INSTALL_DIR} COMPONENT vlc)

  # Its package depends on VLC's plugin ABI, as Debian's vlc-plugin packages do.
  pkg_get_variable(qz_vlc_includedir vlc-plugin includedir)
  file(STRINGS "${qz_vlc_includedir}/vlc/plugins/vlc_plugin.h" qz_vlc_symbol REGEX "define MODULE_SYMBOL ")
  string(REGEX REPLACE ".*MODULE_SYMBOL +([0-9a-z_]+).*" "\\1" qz_vlc_abi "${qz_vlc_symbol}")
  string(REPLACE "_" "-" qz_vlc_abi "${qz_vlc_abi}")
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

# The GStreamer plugin: GStreamer's plugin directory, taken relative to
# GStreamer's prefix and put under this one, as for VLC.
if(TARGET gstqzdataprocess)
  pkg_get_variable(qz_gst_prefix gstreamer-1.0 prefix)
  pkg_get_variable(qz_gst_plugins gstreamer-1.0 pluginsdir)
  file(RELATIVE_PATH qz_gst_rel "${qz_gst_prefix}" "${qz_gst_plugins}")
  if(qz_gst_rel STREQUAL "" OR qz_gst_rel MATCHES "^\\.\\.")
    set(qz_gst_rel "${CMAKE_INSTALL_LIBDIR}/gstreamer-1.0")
  endif()
  set(QZ_GST_PLUGIN_DIR "${qz_gst_rel}" CACHE STRING
      "Where the GStreamer plugin is installed, under the prefix")
  file(RELATIVE_PATH qz_gst_to_lib "/prefix/${QZ_GST_PLUGIN_DIR}" "/prefix/${CMAKE_INSTALL_LIBDIR}")
  set_target_properties(gstqzdataprocess PROPERTIES INSTALL_RPATH "$ORIGIN/${qz_gst_to_lib}")
  install(TARGETS gstqzdataprocess LIBRARY DESTINATION ${QZ_GST_PLUGIN_DIR} COMPONENT gst)
endif()

# Debian packages, split as Debian does: one per component, each with its own
# dependencies. dpkg-shlibdeps adds the system libraries each one links; the
# packages that link the library depend on it by version.
set(CPACK_GENERATOR DEB)
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_PACKAGE_NAME qzdataprocess)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "QZ_DataProcess developers")
set(CPACK_PACKAGE_CONTACT "QZ_DataProcess developers <qzdataprocess@localhost>")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# The library is not installed yet when the other packages are made: found in
# the build tree, and depended on by name below.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS_PRIVATE_DIRS ${PROJECT_BINARY_DIR})
# The library package's shlibs file is written here (CPack adds the ldconfig
# calls for the library directory itself):
# CPack's own generation applies to every package and warns about the
# plugins, which are modules without a soname.
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS OFF)
file(WRITE ${PROJECT_BINARY_DIR}/lib-deb/shlibs
     "libQZ_DataProcess ${PROJECT_VERSION_MAJOR} libqzdataprocess${PROJECT_VERSION_MAJOR} (>= ${PROJECT_VERSION})\n")
set(CPACK_DEBIAN_LIB_PACKAGE_CONTROL_EXTRA ${PROJECT_BINARY_DIR}/lib-deb/shlibs)
set(CPACK_STRIP_FILES ON)

set(QZ_DEB_ABOUT
"QZ_DataProcess wraps a media player's video or audio decoder in a process
object with the same interface. Frames come out cropped, scaled,
letterboxed, colour-adjusted, filtered, flipped and watermarked; snapshots
go to BMP or JPEG files; audio comes out resampled and volume-scaled.")
set(QZ_DEB_NEEDS_LIB "libqzdataprocess1 (= ${PROJECT_VERSION})")
set(CPACK_COMPONENTS_ALL)
# component, package, section, depends beyond the shared libraries it links,
# recommends, what the package holds, and the target it needs when not
# every build has it.
function(qz_deb_package component package section depends recommends holds)
  if(ARGC GREATER 6 AND NOT TARGET ${ARGV6})
    return()
  endif()
  string(TOUPPER ${component} c)
  set(CPACK_DEBIAN_${c}_PACKAGE_NAME ${package} PARENT_SCOPE)
  set(CPACK_DEBIAN_${c}_FILE_NAME DEB-DEFAULT PARENT_SCOPE)
  set(CPACK_DEBIAN_${c}_PACKAGE_SECTION ${section} PARENT_SCOPE)
  set(CPACK_DEBIAN_${c}_PACKAGE_DEPENDS "${depends}" PARENT_SCOPE)
  set(CPACK_DEBIAN_${c}_PACKAGE_RECOMMENDS "${recommends}" PARENT_SCOPE)
  set(CPACK_DEBIAN_${c}_DESCRIPTION "QZ_DataProcess video and audio post-processing: ${holds}\n${QZ_DEB_ABOUT}\nThis package holds ${holds}." PARENT_SCOPE)
  set(CPACK_COMPONENTS_ALL ${CPACK_COMPONENTS_ALL} ${component} PARENT_SCOPE)
  # Debian wants the licence of every package in its own doc directory.
  install(FILES ${PROJECT_BINARY_DIR}/debian-copyright DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/doc/${package}
          RENAME copyright COMPONENT ${component})
endfunction()
configure_file(${CMAKE_CURRENT_LIST_DIR}/debian-copyright.in ${PROJECT_BINARY_DIR}/debian-copyright @ONLY)

# JPEG snapshots load libturbojpeg.so.0 on first use; BMP works without it.
qz_deb_package(lib libqzdataprocess1 libs "" libturbojpeg0 "the shared library")
qz_deb_package(dev libqzdataprocess-dev libdevel "${QZ_DEB_NEEDS_LIB}" ""
  "the headers, the static library and the CMake and pkg-config files")
qz_deb_package(qzproc qzproc video "${QZ_DEB_NEEDS_LIB}" "" "the qzproc command-line program and its manual"
  qzproc)
qz_deb_package(gst gstreamer1.0-qzdataprocess video "${QZ_DEB_NEEDS_LIB}" ""
  "the GStreamer elements qzvideoprocess and qzaudioprocess" gstqzdataprocess)
qz_deb_package(vlc vlc-plugin-qzdataprocess video "${QZ_DEB_NEEDS_LIB}, vlc-plugin-abi-${qz_vlc_abi}" ""
  "the VLC video filter module qzdataprocess" qzdataprocess_vlc)
# The module is built for one Python minor version.
if(TARGET qz_python)
math(EXPR qz_py_next "${Python3_VERSION_MINOR} + 1")
qz_deb_package(python python3-qzdataprocess python
  "${QZ_DEB_NEEDS_LIB}, python3 (>= ${Python3_VERSION_MAJOR}.${Python3_VERSION_MINOR}), python3 (<< ${Python3_VERSION_MAJOR}.${qz_py_next}), python3-numpy"
  "python3-av, python3-distributed, python3-dask" "the Python module qzdataprocess (numpy frames, files through FFmpeg, Dask batches)"
  qz_python)
endif()
include(CPack)
