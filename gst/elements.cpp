// SPDX-License-Identifier: BSD-2-Clause
#include "elements.h"

// Makes both elements creatable by name, video first; a failed registration skips the rest and
// returns FALSE.
gboolean qz_register_elements(GstPlugin* plugin) {
    return gst_element_register(plugin, "qzvideoprocess", GST_RANK_NONE, QZ_TYPE_VIDEO_PROCESS) &&
           gst_element_register(plugin, "qzaudioprocess", GST_RANK_NONE, QZ_TYPE_AUDIO_PROCESS);
}
