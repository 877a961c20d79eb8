# Instruction-set flags per source file, by suffix: *_sse41.cpp is compiled
# with SSE4.1, *_avx2.cpp with AVX2 and *_avx512.cpp with AVX-512 (F, BW, VL,
# VBMI) enabled, every other file for the
# baseline processor. The vector rows in those files run only after the CPU
# check of src/interface/cpu.h.
#
# Whatever such a file defines with external linkage is compiled for its
# level, inline functions and templates of the headers it includes too; a
# copy of those might be the one the linker keeps. So these files include
# <immintrin.h> and their family's header (declarations only) and keep their
# helpers in an unnamed namespace.
function(qz_simd_sources target)
  if(NOT CMAKE_SYSTEM_PROCESSOR MATCHES "^(x86_64|AMD64|amd64|i[3-6]86|x86)$")
    message(FATAL_ERROR "the vector kernels of ${target} are written for x86 processors")
  endif()
  get_target_property(sources ${target} SOURCES)
  foreach(f IN LISTS sources)
    if(f MATCHES "_sse41\\.cpp$")
      set_source_files_properties(${f} TARGET_DIRECTORY ${target} PROPERTIES COMPILE_OPTIONS "-msse4.1")
    elseif(f MATCHES "_avx2\\.cpp$")
      set_source_files_properties(${f} TARGET_DIRECTORY ${target} PROPERTIES COMPILE_OPTIONS "-mavx2")
    elseif(f MATCHES "_avx512\\.cpp$")
      set_source_files_properties(${f} TARGET_DIRECTORY ${target} PROPERTIES COMPILE_OPTIONS
                                  "-mavx512f;-mavx512bw;-mavx512vl;-mavx512vbmi")
    endif()
  endforeach()
endfunction()
