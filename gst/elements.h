// SPDX-License-Identifier: BSD-2-Clause
// The plugin's two elements, registered by the plugin and by the tests.
#pragma once

#include <gst/gst.h>

G_BEGIN_DECLS

#define QZ_TYPE_VIDEO_PROCESS (qz_video_process_get_type())
#define QZ_TYPE_AUDIO_PROCESS (qz_audio_process_get_type())
GType qz_video_process_get_type(void);
GType qz_audio_process_get_type(void);

// Registers qzvideoprocess and qzaudioprocess with the plugin.
gboolean qz_register_elements(GstPlugin* plugin);

G_END_DECLS
