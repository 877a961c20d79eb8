# SPDX-License-Identifier: BSD-2-Clause
# Resources embedded in a program at build time.
#
#   qz_embed_resource(TARGET target TYPE "Y41A" NAME "LOGO" FILE path)
#   qz_embed_resource(TARGET target TYPE "Y41A" ID 101 FILE path)
#
# turns the file into a generated C++ source, added to the target, that holds
# the bytes and registers them at start-up with QZRegisterResource as the
# resource (TYPE, NAME or integer ID) of the main program (null module). On
# Windows it adds a resource script instead, so the file becomes a real
# resource of the target's module. Elsewhere the target must link the
# QZ_DataProcess library; add the source to an executable or shared library
# (an object in a static library may be left out by the linker, and its
# registration with it).
#
# Run as a script (cmake -P) with the QZ_EMBED_* variables, this file writes
# the generated source; the build runs it so that no extra tool is needed.

if(CMAKE_SCRIPT_MODE_FILE)
  foreach(var QZ_EMBED_INPUT QZ_EMBED_OUTPUT QZ_EMBED_TYPE QZ_EMBED_NAME)
    if(NOT DEFINED ${var})
      message(FATAL_ERROR "QZResources.cmake: ${var} is not set")
    endif()
  endforeach()
  file(READ "${QZ_EMBED_INPUT}" hex HEX)
  string(LENGTH "${hex}" hex_length)
  math(EXPR size "${hex_length} / 2")
  # 16 bytes per line.
  string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
  string(REPEAT "0x[0-9a-f][0-9a-f]," 16 line)
  string(REGEX REPLACE "(${line})" "\\1\n    " bytes "${bytes}")
  if(QZ_EMBED_NAME MATCHES "^#([0-9]+)$")
    set(name_expr "QZ_MAKEINTRESOURCE(${CMAKE_MATCH_1})")
  else()
    set(name_expr "L\"${QZ_EMBED_NAME}\"")
  endif()
  get_filename_component(input_name "${QZ_EMBED_INPUT}" NAME)
  file(WRITE "${QZ_EMBED_OUTPUT}"
"// Generated from ${input_name}; do not edit.
#include \"QZ_Resource.h\"

namespace {

// One byte more than the file, so that an empty file still gives an array.
alignas(16) const unsigned char kData[${size} + 1] = {
    ${bytes}0x00};

struct Registration {
    Registration() { QZRegisterResource(nullptr, L\"${QZ_EMBED_TYPE}\", ${name_expr}, kData, ${size}); }
    // A plugin that is unloaded takes its bytes along: leave no entry behind.
    ~Registration() { QZRegisterResource(nullptr, L\"${QZ_EMBED_TYPE}\", ${name_expr}, nullptr, 0); }
};
const Registration registration;

}  // namespace
")
  return()
endif()

set(QZ_RESOURCES_SCRIPT "${CMAKE_CURRENT_LIST_FILE}" CACHE INTERNAL "Generator of embedded resources")
set(QZ_RESOURCES_INCLUDE_DIR "${CMAKE_CURRENT_LIST_DIR}/../include" CACHE INTERNAL "Where QZ_Resource.h is")

function(qz_embed_resource)
  cmake_parse_arguments(PARSE_ARGV 0 ARG "" "TARGET;TYPE;NAME;ID;FILE" "")
  if(ARG_UNPARSED_ARGUMENTS)
    message(FATAL_ERROR "qz_embed_resource: unknown arguments ${ARG_UNPARSED_ARGUMENTS}")
  endif()
  foreach(arg TARGET TYPE FILE)
    if(NOT ARG_${arg})
      message(FATAL_ERROR "qz_embed_resource: ${arg} is required")
    endif()
  endforeach()
  if(NOT TARGET ${ARG_TARGET})
    message(FATAL_ERROR "qz_embed_resource: ${ARG_TARGET} is not a target")
  endif()
  # The names go into wide string literals: keep them to plain characters.
  set(plain "^[A-Za-z0-9_. -]+$")
  if(NOT ARG_TYPE MATCHES "${plain}")
    message(FATAL_ERROR "qz_embed_resource: TYPE \"${ARG_TYPE}\" may hold only letters, digits, _ . - and spaces")
  endif()
  if(DEFINED ARG_ID AND DEFINED ARG_NAME)
    message(FATAL_ERROR "qz_embed_resource: give NAME or ID, not both")
  elseif(DEFINED ARG_ID)
    if(NOT ARG_ID MATCHES "^[0-9]+$" OR ARG_ID LESS 1 OR ARG_ID GREATER 65535)
      message(FATAL_ERROR "qz_embed_resource: ID must be an integer from 1 to 65535")
    endif()
    set(name "#${ARG_ID}")
  elseif(DEFINED ARG_NAME)
    if(NOT ARG_NAME MATCHES "${plain}")
      message(FATAL_ERROR "qz_embed_resource: NAME \"${ARG_NAME}\" may hold only letters, digits, _ . - and spaces")
    endif()
    set(name "${ARG_NAME}")
  else()
    message(FATAL_ERROR "qz_embed_resource: NAME or ID is required")
  endif()

  get_filename_component(input "${ARG_FILE}" ABSOLUTE BASE_DIR "${CMAKE_CURRENT_SOURCE_DIR}")
  string(MAKE_C_IDENTIFIER "qz_resource_${ARG_TARGET}_${ARG_TYPE}_${name}" symbol)

  if(WIN32)
    # Windows has real resources: a resource script that the RC compiler links
    # into the module, found by FindResourceW (which ignores case).
    set(rc_word "^[A-Za-z_][A-Za-z0-9_]*$")
    if(NOT ARG_TYPE MATCHES "${rc_word}" OR (DEFINED ARG_NAME AND NOT ARG_NAME MATCHES "${rc_word}"))
      message(FATAL_ERROR "qz_embed_resource: on Windows TYPE and NAME must be plain identifiers")
    endif()
    if(DEFINED ARG_ID)
      set(rc_name "${ARG_ID}")
    else()
      set(rc_name "${ARG_NAME}")
    endif()
    set(output "${CMAKE_CURRENT_BINARY_DIR}/qz_resources/${symbol}.rc")
    file(CONFIGURE OUTPUT "${output}" CONTENT "${rc_name} ${ARG_TYPE} \"${input}\"\n" @ONLY)
    target_sources(${ARG_TARGET} PRIVATE "${output}")
    set_source_files_properties("${output}" TARGET_DIRECTORY ${ARG_TARGET} PROPERTIES OBJECT_DEPENDS "${input}")
    return()
  endif()

  set(output "${CMAKE_CURRENT_BINARY_DIR}/qz_resources/${symbol}.cpp")
  add_custom_command(
    OUTPUT "${output}"
    COMMAND "${CMAKE_COMMAND}" "-DQZ_EMBED_INPUT=${input}" "-DQZ_EMBED_OUTPUT=${output}"
            "-DQZ_EMBED_TYPE=${ARG_TYPE}" "-DQZ_EMBED_NAME=${name}"
            -P "${QZ_RESOURCES_SCRIPT}"
    DEPENDS "${input}" "${QZ_RESOURCES_SCRIPT}"
    COMMENT "Embedding ${ARG_FILE} as resource ${ARG_TYPE}/${name}"
    VERBATIM)
  target_sources(${ARG_TARGET} PRIVATE "${output}")
  set_source_files_properties("${output}" TARGET_DIRECTORY ${ARG_TARGET} PROPERTIES
                              INCLUDE_DIRECTORIES "${QZ_RESOURCES_INCLUDE_DIR}")
endfunction()
