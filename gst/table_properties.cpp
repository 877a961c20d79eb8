// SPDX-License-Identifier: BSD-2-Clause
#include "table_properties.h"

#include <gst/gst.h>
#include <gst/video/video.h>

#include <cctype>
#include <cstring>
#include <string>

namespace qzgst {

using qzhost::SettingKind;
using qzhost::SettingRow;

// Turns rows of the settings table into GObject properties and carries their values both ways.
// ElementRows picks a group's rows, RowParamSpec builds a property from a row, and StoreValue and
// LoadValue move values between a GValue and the settings structs. The row's kind selects the GLib
// type in each of them, so their switches must agree. Choice and flags rows also need a registered
// type, which RowType creates on first use and afterwards finds by name.
std::vector<const SettingRow*> ElementRows(qzhost::SettingGroup group) {
    std::vector<const SettingRow*> rows;
    // r must stay a reference: its address is kept, and a copy would leave pointers to a dead loop
    // variable.
    for (const SettingRow& r : qzhost::SettingRows())
        if (r.group == group && (r.hosts & qzhost::kHostGStreamer) != 0) rows.push_back(&r);
    return rows;
}

namespace {

// "watermark-position" -> "WatermarkPosition"; the position's type kept the shorter name it has always had.
std::string TypeName(const SettingRow& row, const char* prefix) {
    if (std::strcmp(row.name, "watermark-position") == 0) return std::string(prefix) + "Position";
    std::string camel = qzhost::CamelName(row);
    // toupper is undefined for negative char values, hence the cast to unsigned char.
    camel[0] = char(std::toupper(static_cast<unsigned char>(camel[0])));
    return prefix + camel;
}

// "watermark-position" -> "Watermark position".
const char* Nick(const SettingRow& row) {
    std::string nick = row.name;
    for (char& c : nick)
        if (c == '-') c = ' ';
    nick[0] = char(std::toupper(static_cast<unsigned char>(nick[0])));
    // Interned because RowParamSpec sets G_PARAM_STATIC_STRINGS: GLib keeps this pointer, and
    // nick's own buffer dies on return.
    return g_intern_string(nick.c_str());
}

}  // namespace

GType RowType(const SettingRow& row, const char* typePrefix) {
    if (row.kind != SettingKind::kChoice && row.kind != SettingKind::kFlags) return 0;
    static GMutex mutex;
    const std::string name = TypeName(row, typePrefix);
    // Held across both lookup and registration, so two threads cannot both miss the name and
    // register it twice. A static GMutex needs no init call.
    g_mutex_lock(&mutex);
    GType type = g_type_from_name(name.c_str());
    if (type == 0) {
        const auto aliases = qzhost::NickAliases(row.values, row.valueCount);
        // With 3 table values and 2 aliases, count is 5 and 6 zeroed entries are allocated: 0 to 2
        // for the table, 3 and 4 for the aliases, 5 left zero as the terminator GLib looks for.
        const size_t count = size_t(row.valueCount) + aliases.size();
        // The type's values live as long as the program, as GLib wants them.
        if (row.kind == SettingKind::kChoice) {
            auto* values = g_new0(GEnumValue, count + 1);
            for (int i = 0; i < row.valueCount; ++i)
                values[i] = GEnumValue{row.values[i].value, row.values[i].description, row.values[i].nick};
            // GLib's lookup by number returns the first match, so the table's own nick is the one
            // reported back. Only the string pointers are stored; the strings must outlive the
            // aliases vector.
            for (size_t i = 0; i < aliases.size(); ++i)
                values[size_t(row.valueCount) + i] = GEnumValue{aliases[i].first, aliases[i].second, aliases[i].second};
            type = g_enum_register_static(g_intern_string(name.c_str()), values);
        } else {
            auto* values = g_new0(GFlagsValue, count + 1);
            for (int i = 0; i < row.valueCount; ++i)
                values[i] = GFlagsValue{guint(row.values[i].value), row.values[i].description, row.values[i].nick};
            for (size_t i = 0; i < aliases.size(); ++i)
                values[size_t(row.valueCount) + i] =
                    GFlagsValue{guint(aliases[i].first), aliases[i].second, aliases[i].second};
            type = g_flags_register_static(g_intern_string(name.c_str()), values);
        }
        gst_type_mark_as_plugin_api(type, GstPluginAPIFlags(0));
    }
    g_mutex_unlock(&mutex);
    return type;
}

GParamSpec* RowParamSpec(const SettingRow& row, const char* typePrefix, bool controllable) {
    const GParamFlags flags = GParamFlags(G_PARAM_READWRITE | G_PARAM_STATIC_STRINGS | GST_PARAM_MUTABLE_PLAYING);
    const GParamFlags numbers = controllable ? GParamFlags(flags | GST_PARAM_CONTROLLABLE) : flags;
    const qzhost::SettingValue def = qzhost::DefaultValue(row);
    const char* nick = Nick(row);
    const char* name = qzhost::GStreamerName(row);
    switch (row.kind) {
    case SettingKind::kInteger:
        // GLib refuses a default outside min..max and returns no spec, so the row's default must
        // lie in its range.
        return g_param_spec_int(name, nick, row.help, int(row.min), int(row.max), int(def.integer), numbers);
    case SettingKind::kBoolean:
        return g_param_spec_boolean(name, nick, row.help, def.integer != 0, numbers);
    // Matched by the settings field the row stores into, not by name; RowType is then not called
    // for it.
    case SettingKind::kChoice:
        // The direction is GstVideoDirection's property: GStreamer's own enum, its values the table's.
        if (row.integer == &qzhost::Settings::videoDirection)
            return g_param_spec_enum(name, nick, row.help, GST_TYPE_VIDEO_ORIENTATION_METHOD, int(def.integer),
                                     numbers);
        return g_param_spec_enum(name, nick, row.help, RowType(row, typePrefix), int(def.integer), flags);
    case SettingKind::kFlags:
        return g_param_spec_flags(name, nick, row.help, RowType(row, typePrefix), guint(def.integer), flags);
    case SettingKind::kDecimal:
        // The row's limits are integers in hundredths, so a max of 250 becomes 2.5; the default
        // and the stored value are not scaled.
        return g_param_spec_double(name, nick, row.help, double(row.min) / 100, double(row.max) / 100,
                                   def.decimal, numbers);
    case SettingKind::kText:
    case SettingKind::kFile:
        return g_param_spec_string(name, nick, row.help, def.text.c_str(), flags);
    }
    // Reached only by a kind without a case above.
    return nullptr;
}

void StoreValue(const SettingRow& row, const GValue* value, qzhost::Settings* video, qzhost::AudioSettings* audio) {
    // Only the member that fits the row's kind is filled in.
    qzhost::SettingValue v;
    switch (row.kind) {
    case SettingKind::kInteger: v.integer = g_value_get_int(value); break;
    case SettingKind::kBoolean: v.integer = g_value_get_boolean(value) ? 1 : 0; break;
    case SettingKind::kChoice: v.integer = g_value_get_enum(value); break;
    // Widened from unsigned, so a set top bit stays positive (2147483648), and LoadValue's guint
    // cast restores the same bits.
    case SettingKind::kFlags: v.integer = int64_t(g_value_get_flags(value)); break;
    case SettingKind::kDecimal: v.decimal = g_value_get_double(value); break;
    case SettingKind::kText:
    case SettingKind::kFile: {
        const gchar* text = g_value_get_string(value);
        // A std::string cannot be built from null, so an unset string is stored as empty.
        v.text = text != nullptr ? text : "";
        break;
    }
    }
    qzhost::PutSetting(row, v, video, audio);
}

// value must already be initialised to the property's type, since the g_value_set calls check it.
void LoadValue(const SettingRow& row, const qzhost::Settings& video, const qzhost::AudioSettings& audio,
               GValue* value) {
    const qzhost::SettingValue v = qzhost::GetSetting(row, video, audio);
    switch (row.kind) {
    case SettingKind::kInteger: g_value_set_int(value, int(v.integer)); break;
    case SettingKind::kBoolean: g_value_set_boolean(value, v.integer != 0); break;
    case SettingKind::kChoice: g_value_set_enum(value, int(v.integer)); break;
    case SettingKind::kFlags: g_value_set_flags(value, guint(v.integer)); break;
    case SettingKind::kDecimal: g_value_set_double(value, v.decimal); break;
    case SettingKind::kText:
    // GLib copies the text, so v may go out of scope afterwards.
    case SettingKind::kFile: g_value_set_string(value, v.text.c_str()); break;
    }
}

}  // namespace qzgst
