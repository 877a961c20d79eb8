# SPDX-License-Identifier: BSD-2-Clause
# The vector levels of the target and the instruction-set flags per source
# file, by suffix: *_sse41.cpp is compiled with SSE4.1, *_avx2.cpp with AVX2
# and *_avx512.cpp with AVX-512 (F, BW, VL, VBMI) enabled, *_neon.cpp for
# AArch64 (where NEON is the baseline), every other file for the baseline
# processor. The vector rows in those files run only after the CPU check of
# src/interface/cpu.h.
#
# Which levels exist is decided by what the compiler targets (its predefined
# macros), not by CMAKE_SYSTEM_PROCESSOR: a toolchain may report a processor
# it does not generate code for (emscripten says x86).
#   x86 (32 or 64 bit)  sse41 avx2 avx512
#   AArch64             neon
#   WebAssembly         wasm (*_wasm.cpp, rows written for wasm_simd128.h),
#                       and sse41 when QZ_WASM_SSE41 is on (emscripten's SSE
#                       headers over 128-bit SIMD; never AVX2 or AVX-512)
#   anything else       none: the plain rows serve
# QZ_VECTOR_LEVELS holds the list; each level also becomes the definition
# QZ_HAVE_<LEVEL>_ROWS=1 (0 when absent) that guards the table entries.
#
# Whatever such a file defines with external linkage is compiled for its
# level, inline functions and templates of the headers it includes too; a
# copy of those might be the one the linker keeps. So these files include
# the intrinsics header and their family's header (declarations only) and
# keep their helpers in an unnamed namespace.
include(CheckCXXSourceCompiles)

# True when the compiler's predefined macros satisfy condition.
function(qz_target_defines out condition)
  check_cxx_source_compiles("
#if !(${condition})
#error not this target
#endif
int main() { return 0; }" ${out})
  set(${out} ${${out}} PARENT_SCOPE)
endfunction()

qz_target_defines(QZ_TARGET_X86 "defined(__x86_64__) || defined(__i386__)")
qz_target_defines(QZ_TARGET_AARCH64 "defined(__aarch64__)")
qz_target_defines(QZ_TARGET_WASM "defined(__wasm__)")
# The records are little-endian byte layouts read and written in place.
qz_target_defines(QZ_TARGET_LITTLE_ENDIAN
                  "defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__")
if(NOT QZ_TARGET_LITTLE_ENDIAN)
  message(FATAL_ERROR "QZ_DataProcess needs a little-endian processor: its pictures, bitmaps and "
                      "format records are little-endian byte layouts used in place, and this compiler "
                      "targets a big-endian (or unknown byte order) processor")
endif()

option(QZ_WASM_SSE41 "WebAssembly: build the SSE4.1 rows through emscripten's SSE headers" OFF)

if(QZ_TARGET_X86)
  set(QZ_VECTOR_LEVELS sse41 avx2 avx512)
elseif(QZ_TARGET_AARCH64)
  set(QZ_VECTOR_LEVELS neon)
elseif(QZ_TARGET_WASM AND QZ_WASM_SSE41)
  set(QZ_VECTOR_LEVELS sse41 wasm)
elseif(QZ_TARGET_WASM)
  set(QZ_VECTOR_LEVELS wasm)
else()
  set(QZ_VECTOR_LEVELS)
endif()
message(STATUS "Vector levels of the target: ${QZ_VECTOR_LEVELS}")

# Instruction-set flags of each level's files (NEON is part of AArch64).
set(QZ_FLAGS_sse41 -msse4.1)
if(QZ_TARGET_WASM)
  set(QZ_FLAGS_sse41 -msimd128 -msse4.1)
endif()
set(QZ_FLAGS_avx2 -mavx2)
set(QZ_FLAGS_avx512 -mavx512f -mavx512bw -mavx512vl -mavx512vbmi)
set(QZ_FLAGS_neon)
set(QZ_FLAGS_wasm -msimd128)

foreach(level sse41 avx2 avx512 neon wasm)
  string(TOUPPER ${level} upper)
  if(level IN_LIST QZ_VECTOR_LEVELS)
    add_compile_definitions(QZ_HAVE_${upper}_ROWS=1)
  else()
    add_compile_definitions(QZ_HAVE_${upper}_ROWS=0)
  endif()
endforeach()

# Every file on every target: a contracted multiply-add rounds once where the
# defined arithmetic rounds twice (GCC contracts by default on AArch64 and
# riscv64), which changes the converters' double results.
add_compile_options(-ffp-contract=off)

# files without the vector files of levels the target does not have.
function(qz_filter_vector_sources out)
  set(kept)
  foreach(f IN LISTS ARGN)
    if(f MATCHES "_(sse41|avx2|avx512|neon|wasm)\\.cpp$" AND NOT CMAKE_MATCH_1 IN_LIST QZ_VECTOR_LEVELS)
      continue()
    endif()
    list(APPEND kept ${f})
  endforeach()
  set(${out} ${kept} PARENT_SCOPE)
endfunction()

function(qz_simd_sources target)
  get_target_property(sources ${target} SOURCES)
  foreach(f IN LISTS sources)
    if(f MATCHES "_(sse41|avx2|avx512|neon|wasm)\\.cpp$")
      set(level ${CMAKE_MATCH_1})
      if(NOT level IN_LIST QZ_VECTOR_LEVELS)
        message(FATAL_ERROR "${f}: the target has no ${level} level (filter with qz_filter_vector_sources)")
      endif()
      if(QZ_FLAGS_${level})
        set_source_files_properties(${f} TARGET_DIRECTORY ${target} PROPERTIES COMPILE_OPTIONS
                                    "${QZ_FLAGS_${level}}")
      endif()
    endif()
  endforeach()
endfunction()
