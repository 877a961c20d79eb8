// SPDX-License-Identifier: BSD-2-Clause
// Resource registry for POSIX systems, which have no resource section.
#include "platform/resource.h"

#include <dlfcn.h>

#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <tuple>

#include "QZ_Resource.h"

namespace qz::platform {
namespace {

// A type or name: an integer identifier, or a string compared exactly
// (Win32 ignores case here; exact comparison keeps distinct names distinct).
struct Name {
    uintptr_t id = 0;  // 0 for strings
    std::wstring text;

    bool operator<(const Name& o) const { return std::tie(id, text) < std::tie(o.id, o.text); }
};

struct Key {
    void* module;
    Name type;
    Name name;

    bool operator<(const Key& o) const { return std::tie(module, type, name) < std::tie(o.module, o.type, o.name); }
};

Name MakeName(const wchar_t* name) {
    Name n;
    if (IsIntResource(name))
        n.id = reinterpret_cast<uintptr_t>(name);
    else
        n.text = name;
    return n;
}

// The program and a null handle are one module.
void* NormaliseModule(void* module) {
    static void* const program = dlopen(nullptr, RTLD_NOW);
    return module == program ? nullptr : module;
}

struct Registry {
    std::mutex lock;  // plugins may register while another thread looks up
    std::map<Key, Resource> entries;
};

// Process-wide, like the system's resource tables; never destroyed, so static
// constructors and destructors of other modules may use it in any order.
Registry& TheRegistry() {
    static Registry* const registry = new Registry;
    return *registry;
}

}  // namespace

bool IsIntResource(const wchar_t* name) { return (reinterpret_cast<uintptr_t>(name) >> 16) == 0; }

bool RegisterResource(void* module, const wchar_t* type, const wchar_t* name, const void* data, size_t size) {
    if (type == nullptr || name == nullptr) return false;
    Key key{NormaliseModule(module), MakeName(type), MakeName(name)};
    Registry& r = TheRegistry();
    std::lock_guard<std::mutex> guard(r.lock);
    if (data == nullptr)
        r.entries.erase(key);
    else
        r.entries[key] = Resource{data, size};
    return true;
}

bool FindResource(void* module, const wchar_t* type, const wchar_t* name, Resource* out) {
    if (type == nullptr || name == nullptr || out == nullptr) return false;
    Key key{NormaliseModule(module), MakeName(type), MakeName(name)};
    Registry& r = TheRegistry();
    std::lock_guard<std::mutex> guard(r.lock);
    auto it = r.entries.find(key);
    if (it == r.entries.end()) return false;
    *out = it->second;
    return true;
}

}  // namespace qz::platform

extern "C" QZ_EXPORT int QZ_API QZRegisterResource(HMODULE module, const wchar_t* type, const wchar_t* name,
                                                   const void* data, size_t size) {
    return qz::platform::RegisterResource(module, type, name, data, size) ? 1 : 0;
}
