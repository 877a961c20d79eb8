// SPDX-License-Identifier: BSD-2-Clause
// The logging facility: it keeps the module path it is given at load, for
// diagnostics and tests, and prints nothing.
#include "platform/log.h"

#include <cwchar>

namespace qz {

namespace {
struct LogState {
    wchar_t path[512] = {};
    int registrations = 0;
};
LogState& State() {
    static LogState state;
    return state;
}
}  // namespace

void LogRegisterModule(const wchar_t* modulePath) {
    LogState& s = State();
    ++s.registrations;
    if (modulePath == nullptr) {
        s.path[0] = L'\0';
        return;
    }
    std::wcsncpy(s.path, modulePath, 511);
    s.path[511] = L'\0';
}

const wchar_t* LoggedModulePath() { return State().path; }
int LogRegistrationCount() { return State().registrations; }

}  // namespace qz
