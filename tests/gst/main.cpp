// SPDX-License-Identifier: BSD-2-Clause
// The elements are registered with GStreamer from inside the test program.
#include <gst/gst.h>
#include <gtest/gtest.h>

#include <cstdlib>

#include "elements.h"

// Under the sanitizers: GLib allocates once for good in its library
// constructor; everything else must be freed. Full stacks, so that the
// suppression sees where an allocation came from.
extern "C" __attribute__((visibility("default"))) const char* __lsan_default_suppressions() { return "leak:_dl_init\n"; }
extern "C" __attribute__((visibility("default"))) const char* __asan_default_options() { return "fast_unwind_on_malloc=0"; }

int main(int argc, char** argv) {
    testing::InitGoogleTest(&argc, argv);
    setenv("GST_REGISTRY", QZ_GST_REGISTRY, 0);
    gst_init(&argc, &argv);
    gst_plugin_register_static(GST_VERSION_MAJOR, GST_VERSION_MINOR, "qzdataprocess", "QZ_DataProcess elements",
                               qz_register_elements, "1.0", "unknown", "qzdataprocess", "QZ_DataProcess", "tests");
    const int result = RUN_ALL_TESTS();
    gst_deinit();
    return result;
}
