// SPDX-License-Identifier: BSD-2-Clause
#include "watermark/png_resource.h"

#include "platform/file.h"
#include "platform/resource.h"

namespace qz {

int WritePngResourceToFile(HMODULE module, const wchar_t* name, const wchar_t* path) {
    platform::Resource res;
    if (!platform::FindResource(module, L"PNG", name, &res)) return 0;
    // A shorter resource is refused instead of being read past its end.
    if (res.data == nullptr || res.size < kPngResourceBytes) return 0;
    return platform::CreateFileAndWrite(path, res.data, kPngResourceBytes) ? 1 : 0;
}

}  // namespace qz
