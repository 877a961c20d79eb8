// SPDX-License-Identifier: BSD-2-Clause
/**
 * @file
 * QZ_DataProcess resources: the stand-in for a module's resource section on
 * systems without one. A module registers blobs by type and name; the
 * watermark loaders find them as they would find Win32 resources.
 *
 * cmake/QZResources.cmake (qz_embed_resource) turns a file into a resource
 * of the program at build time, on Windows through a resource script.
 */
#ifndef QZ_RESOURCE_H
#define QZ_RESOURCE_H

#include "QZ_DataProcess.h"

/** An integer resource identifier (1..0xFFFF) carried in a name pointer. */
#define QZ_MAKEINTRESOURCE(id) ((const wchar_t*)(uintptr_t)(uint16_t)(id))
/** True when a name pointer carries an integer identifier, not a string. */
#define QZ_IS_INTRESOURCE(name) (((uintptr_t)(name) >> 16) == 0)

/* Windows modules have real resources (FindResourceW); the registry exists on
 * the other systems only. */
#if !defined(_WIN32)
#ifdef __cplusplus
extern "C" {
#endif

/**
 * Registers size bytes at data as the resource (type, name) of module.
 * module: null or the handle of dlopen(NULL) for the program itself, or a
 * plugin's dlopen handle. type and name: wide strings, compared exactly (case
 * matters), or integer identifiers made with QZ_MAKEINTRESOURCE, compared by
 * value. The bytes are not copied and must stay valid for as long as the
 * resource may be looked up, like a loaded module's resources. Registering
 * the same (module, type, name) again replaces the entry; null data removes
 * it. Returns 1, or 0 when type or name is null.
 */
QZ_EXPORT int QZ_API QZRegisterResource(HMODULE module, const wchar_t* type, const wchar_t* name, const void* data,
                                        size_t size);

#ifdef __cplusplus
}
#endif
#endif

#endif
