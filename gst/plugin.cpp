// SPDX-License-Identifier: BSD-2-Clause
// libgstqzdataprocess.so: the library's video and audio processing as
// GStreamer elements.
#include "elements.h"

#define PACKAGE "qzdataprocess"

GST_PLUGIN_DEFINE(GST_VERSION_MAJOR, GST_VERSION_MINOR, qzdataprocess,
                  "Crop, scale, adjust, filter, flip and watermark video; resample and scale audio",
                  qz_register_elements, QZ_VERSION, "BSD", "QZ_DataProcess",
                  "QZ_DataProcess")
