# Installation: headers, the shared and static libraries, qzproc with its
# manual page, the GStreamer plugin, a CMake package
# (QZDataProcess::QZDataProcess and QZDataProcess::QZDataProcess_static, plus
# qz_embed_resource), a pkg-config file, and Debian packages through CPack
# (cpack -G DEB), one per component: lib, dev, qzproc, gst.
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

# The targets were given source-tree include directories (src/ too, for the
# tests); consumers of the installed package get include/ alone.
foreach(target QZ_DataProcess QZ_DataProcess_static)
  get_target_property(dirs ${target} INTERFACE_INCLUDE_DIRECTORIES)
  set(wrapped)
  foreach(dir IN LISTS dirs)
    if(dir MATCHES "^\\$<")
      list(APPEND wrapped "${dir}")
    else()
      list(APPEND wrapped "$<BUILD_INTERFACE:${dir}>")
    endif()
  endforeach()
  set_property(TARGET ${target} PROPERTY INTERFACE_INCLUDE_DIRECTORIES "${wrapped}")
endforeach()

install(TARGETS QZ_DataProcess QZ_DataProcess_static
  EXPORT QZDataProcessTargets
  RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT lib
  LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT lib NAMELINK_COMPONENT dev
  ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT dev
  INCLUDES DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})
install(FILES
  ${PROJECT_SOURCE_DIR}/include/QZ_DataProcess.h
  ${PROJECT_SOURCE_DIR}/include/QZ_Resource.h
  ${PROJECT_SOURCE_DIR}/include/QZ_Pixel.h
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

# qzproc and its manual page: generated from docs/qzproc.md when pandoc is
# there, else the hand-written docs/qzproc.1.
if(TARGET qzproc)
  # Finds the library beside it under any prefix; harmless under /usr.
  set_target_properties(qzproc PROPERTIES INSTALL_RPATH "$ORIGIN/../${CMAKE_INSTALL_LIBDIR}")
  install(TARGETS qzproc RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT qzproc)

  find_program(QZ_PANDOC pandoc)
  set(qz_man_md ${PROJECT_SOURCE_DIR}/docs/qzproc.md)
  if(QZ_PANDOC AND EXISTS ${qz_man_md})
    set(qz_man ${PROJECT_BINARY_DIR}/man/qzproc.1)
    add_custom_command(OUTPUT ${qz_man}
      COMMAND ${CMAKE_COMMAND} -E make_directory ${PROJECT_BINARY_DIR}/man
      # The "## qzproc(1)" heading becomes the title, "###" the sections.
      COMMAND ${QZ_PANDOC} -f markdown -t man -s --shift-heading-level-by=-2
              -M "footer=QZ_DataProcess ${PROJECT_VERSION}" -M "header=User Commands"
              ${qz_man_md} -o ${qz_man}
      DEPENDS ${qz_man_md}
      COMMENT "Generating qzproc.1 from docs/qzproc.md"
      VERBATIM)
    add_custom_target(qzproc_man ALL DEPENDS ${qz_man})
  elseif(EXISTS ${PROJECT_SOURCE_DIR}/docs/qzproc.1)
    set(qz_man ${PROJECT_BINARY_DIR}/man/qzproc.1)
    configure_file(${PROJECT_SOURCE_DIR}/docs/qzproc.1 ${qz_man} @ONLY)
  else()
    set(qz_man)
  endif()
  if(qz_man)
    install(FILES ${qz_man} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1 COMPONENT qzproc)
  endif()
endif()

# The GStreamer plugin: lib/gstreamer-1.0 under the prefix, which is the
# system's plugin directory for /usr (the multiarch libdir).
if(TARGET gstqzdataprocess)
  set(QZ_GST_PLUGIN_DIR "${CMAKE_INSTALL_LIBDIR}/gstreamer-1.0" CACHE STRING
      "Where the GStreamer plugin is installed, under the prefix")
  set_target_properties(gstqzdataprocess PROPERTIES INSTALL_RPATH "$ORIGIN/..")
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
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS ON)
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS_POLICY ">=")
# With the shlibs file CPack also runs ldconfig after installation and removal.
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
endfunction()

# JPEG snapshots load libturbojpeg.so.0 on first use; BMP works without it.
qz_deb_package(lib libqzdataprocess1 libs "" libturbojpeg0 "the shared library")
qz_deb_package(dev libqzdataprocess-dev libdevel "${QZ_DEB_NEEDS_LIB}" ""
  "the headers, the static library and the CMake and pkg-config files")
qz_deb_package(qzproc qzproc video "${QZ_DEB_NEEDS_LIB}" "" "the qzproc command-line program and its manual"
  qzproc)
qz_deb_package(gst gstreamer1.0-qzdataprocess video "${QZ_DEB_NEEDS_LIB}" ""
  "the GStreamer elements qzvideoprocess and qzaudioprocess" gstqzdataprocess)
include(CPack)
