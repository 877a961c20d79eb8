# SPDX-License-Identifier: BSD-2-Clause
# Windows form of the library: QZ_DataProcess.dll with the fixed export table
# (its host tests are in tests/win32).
if(NOT WIN32)
  return()
endif()

# A host built with Microsoft's compiler keeps the stack 4-byte aligned; code
# that needs more realigns it on entry.
# Doubles are computed in SSE2 registers, as on x86-64: the x87 unit's excess
# precision would round some resampler positions differently.
if(CMAKE_SIZEOF_VOID_P EQUAL 4)
  foreach(lib IN LISTS QZ_ALL_OBJECTS)
    target_compile_options(${lib} PRIVATE -mincoming-stack-boundary=2 -msse2 -mfpmath=sse)
  endforeach()
endif()

# Exports by ordinal from the module-definition file; the runtime linked in,
# so that the DLL imports only system DLLs.
target_sources(QZ_DataProcess PRIVATE ${PROJECT_SOURCE_DIR}/win32/QZ_DataProcess.def)
set_target_properties(QZ_DataProcess PROPERTIES PREFIX "" OUTPUT_NAME QZ_DataProcess IMPORT_PREFIX "")
target_link_options(QZ_DataProcess PRIVATE -static-libgcc -static-libstdc++ -static -Wl,--kill-at)
# The linker's import library loses the @n of the __stdcall names with
# --kill-at; dlltool's keeps them for callers and imports by ordinal or name.
find_program(QZ_DLLTOOL NAMES ${CMAKE_C_COMPILER_TARGET}-dlltool i686-w64-mingw32-dlltool dlltool REQUIRED)
add_custom_command(TARGET QZ_DataProcess POST_BUILD
  COMMAND ${QZ_DLLTOOL} --kill-at --input-def ${PROJECT_SOURCE_DIR}/win32/QZ_DataProcess.def
          --dllname QZ_DataProcess.dll --output-lib $<TARGET_LINKER_FILE:QZ_DataProcess>
  VERBATIM)
