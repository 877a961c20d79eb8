# Windows form of the library: QZ_DataProcess.dll with the fixed export table,
# and the C host that drives it through Microsoft's calling conventions.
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

# The host test: plain C, no library header, vtables built by hand.
if(EXISTS ${PROJECT_SOURCE_DIR}/tests/win32/host_test.c)
  enable_language(RC)
  add_executable(qz_host_test ${PROJECT_SOURCE_DIR}/tests/win32/host_test.c ${PROJECT_SOURCE_DIR}/tests/win32/host_test.rc)
  set_source_files_properties(${PROJECT_SOURCE_DIR}/tests/win32/host_test.rc PROPERTIES
    OBJECT_DEPENDS ${PROJECT_SOURCE_DIR}/tests/data/watermark/logo_8x6.y41a)
  target_include_directories(qz_host_test PRIVATE ${PROJECT_SOURCE_DIR}/tests/win32 ${PROJECT_SOURCE_DIR}/tests/data/watermark)
  # Calls leave the stack aligned as Microsoft's code does (4 bytes); argument
  # pops are not deferred, so the stack pointer checks see each call alone.
  target_compile_options(qz_host_test PRIVATE -O1 -mpreferred-stack-boundary=2 -fno-defer-pop -municode)
  target_link_options(qz_host_test PRIVATE -static-libgcc -municode)
  add_dependencies(qz_host_test QZ_DataProcess)
endif()

# The Win32 platform layer on its own, with the same resources.
if(EXISTS ${PROJECT_SOURCE_DIR}/tests/win32/platform_test.cpp)
  add_executable(qz_platform_test ${PROJECT_SOURCE_DIR}/tests/win32/platform_test.cpp
                                  ${PROJECT_SOURCE_DIR}/tests/win32/host_test.rc)
  target_include_directories(qz_platform_test PRIVATE ${PROJECT_SOURCE_DIR}/tests/data/watermark)
  target_compile_options(qz_platform_test PRIVATE -municode)
  target_link_libraries(qz_platform_test PRIVATE QZ_DataProcess_static)
  target_link_options(qz_platform_test PRIVATE -municode -static-libgcc -static-libstdc++)
endif()

# A C host that links the import library and calls the exports by name.
if(EXISTS ${PROJECT_SOURCE_DIR}/tests/win32/implib_test.c)
  add_executable(qz_implib_test ${PROJECT_SOURCE_DIR}/tests/win32/implib_test.c)
  target_link_libraries(qz_implib_test PRIVATE QZ_DataProcess)
  target_link_options(qz_implib_test PRIVATE -static-libgcc)
endif()
