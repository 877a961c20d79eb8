// SPDX-License-Identifier: BSD-2-Clause
// The check of every fuzz target: it names the condition, then traps so that
// libFuzzer reports a crash and keeps the input.
#pragma once

#include <cstdio>

#define QZ_FUZZ_CHECK(cond)                                                            \
    do {                                                                               \
        if (!(cond)) {                                                                 \
            std::fprintf(stderr, "check failed: %s (%s:%d)\n", #cond, __FILE__, __LINE__); \
            __builtin_trap();                                                          \
        }                                                                              \
    } while (0)
