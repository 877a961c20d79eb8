// SPDX-License-Identifier: BSD-2-Clause
// The elements' properties from the hosts' table of settings: one GParamSpec
// per row the GStreamer host has, with the row's range, default and value
// names, and GValues to and from the row's value.
#pragma once

#include <glib-object.h>

#include <vector>

#include "settings_table.h"

namespace qzgst {

// The rows of group for the GStreamer elements, in the table's order; the
// property id of rows[i] is i + 1.
std::vector<const qzhost::SettingRow*> ElementRows(qzhost::SettingGroup group);
// The GLib enum (choices) or flags type of a row, named typePrefix followed
// by the row's name in CamelCase; the other spellings of the table's names
// are values of the same number after the table's own, so gst-launch takes
// them too. 0 for other kinds.
GType RowType(const qzhost::SettingRow& row, const char* typePrefix);
// The row's property, by the row's GStreamer name (qzhost::GStreamerName);
// numbers and booleans are controllable when controllable is set.
GParamSpec* RowParamSpec(const qzhost::SettingRow& row, const char* typePrefix, bool controllable);
// The property's value into the settings, and back.
void StoreValue(const qzhost::SettingRow& row, const GValue* value, qzhost::Settings* video,
                qzhost::AudioSettings* audio);
void LoadValue(const qzhost::SettingRow& row, const qzhost::Settings& video, const qzhost::AudioSettings& audio,
               GValue* value);

}  // namespace qzgst
