// SPDX-License-Identifier: BSD-2-Clause
// The elements' properties are the table's rows for GStreamer: the same
// names, ranges, defaults and value names, and a new element starts at them.
#include <gst/gst.h>
#include <gst/video/video.h>
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "settings_table.h"

namespace {

using qzhost::SettingKind;
using qzhost::SettingRow;

// Value names of an enum or flags type, in declaration order, with their numbers.
std::vector<std::pair<std::string, int64_t>> TypeNicks(GType type) {
    std::vector<std::pair<std::string, int64_t>> out;
    if (G_TYPE_IS_ENUM(type)) {
        auto* klass = static_cast<GEnumClass*>(g_type_class_ref(type));
        for (guint i = 0; i < klass->n_values; ++i) out.emplace_back(klass->values[i].value_nick, klass->values[i].value);
        g_type_class_unref(klass);
    } else if (G_TYPE_IS_FLAGS(type)) {
        auto* klass = static_cast<GFlagsClass*>(g_type_class_ref(type));
        for (guint i = 0; i < klass->n_values; ++i) out.emplace_back(klass->values[i].value_nick, klass->values[i].value);
        g_type_class_unref(klass);
    }
    return out;
}

// The table's names of a row, then the other spellings, as the element's type must list them.
std::vector<std::pair<std::string, int64_t>> TableNicks(const SettingRow& row, bool aliases = true) {
    std::vector<std::pair<std::string, int64_t>> out;
    for (int i = 0; i < row.valueCount; ++i) out.emplace_back(row.values[i].nick, row.values[i].value);
    if (!aliases) return out;
    for (const auto& alias : qzhost::NickAliases(row.values, row.valueCount)) out.emplace_back(alias.second, alias.first);
    return out;
}

// The direction is GstVideoDirection's property, of GStreamer's own type: the
// table's names and numbers, then GStreamer's custom (which the element takes
// as identity); the table's other spellings are not that type's.
bool InterfaceRow(const SettingRow& row) { return std::string(row.name) == "video-direction"; }

std::vector<std::pair<std::string, int64_t>> ElementNicks(const SettingRow& row) {
    if (!InterfaceRow(row)) return TableNicks(row);
    std::vector<std::pair<std::string, int64_t>> out = TableNicks(row, false);
    out.emplace_back("custom", GST_VIDEO_ORIENTATION_CUSTOM);
    return out;
}

void CheckRow(const SettingRow& row, GParamSpec* spec) {
    SCOPED_TRACE(row.name);
    const qzhost::SettingValue def = qzhost::DefaultValue(row);
    switch (row.kind) {
    case SettingKind::kInteger: {
        ASSERT_TRUE(G_IS_PARAM_SPEC_INT(spec));
        const GParamSpecInt* p = G_PARAM_SPEC_INT(spec);
        EXPECT_EQ(p->minimum, row.min);
        EXPECT_EQ(p->maximum, row.max);
        EXPECT_EQ(p->default_value, def.integer);
        break;
    }
    case SettingKind::kBoolean:
        ASSERT_TRUE(G_IS_PARAM_SPEC_BOOLEAN(spec));
        EXPECT_EQ(G_PARAM_SPEC_BOOLEAN(spec)->default_value != FALSE, def.integer != 0);
        break;
    case SettingKind::kChoice:
        ASSERT_TRUE(G_IS_PARAM_SPEC_ENUM(spec));
        EXPECT_EQ(G_PARAM_SPEC_ENUM(spec)->default_value, def.integer);
        EXPECT_EQ(TypeNicks(G_PARAM_SPEC_VALUE_TYPE(spec)), ElementNicks(row));
        break;
    case SettingKind::kFlags:
        ASSERT_TRUE(G_IS_PARAM_SPEC_FLAGS(spec));
        EXPECT_EQ(int64_t(G_PARAM_SPEC_FLAGS(spec)->default_value), def.integer);
        EXPECT_EQ(TypeNicks(G_PARAM_SPEC_VALUE_TYPE(spec)), TableNicks(row));
        break;
    case SettingKind::kDecimal:
        ASSERT_TRUE(G_IS_PARAM_SPEC_DOUBLE(spec));
        EXPECT_EQ(G_PARAM_SPEC_DOUBLE(spec)->minimum * 100, double(row.min));
        EXPECT_EQ(G_PARAM_SPEC_DOUBLE(spec)->maximum * 100, double(row.max));
        EXPECT_EQ(G_PARAM_SPEC_DOUBLE(spec)->default_value, def.decimal);
        break;
    case SettingKind::kText:
    case SettingKind::kFile:
        ASSERT_TRUE(G_IS_PARAM_SPEC_STRING(spec));
        EXPECT_EQ(std::string(G_PARAM_SPEC_STRING(spec)->default_value ? G_PARAM_SPEC_STRING(spec)->default_value : ""),
                  def.text);
        break;
    }
    EXPECT_STREQ(g_param_spec_get_blurb(spec), row.help);
}

TEST(GstProperties, AreTheTablesRowsForGStreamer) {
    const struct {
        const char* element;
        qzhost::SettingGroup group;
    } elements[] = {{"qzvideoprocess", qzhost::SettingGroup::kVideo}, {"qzaudioprocess", qzhost::SettingGroup::kAudio}};
    for (const auto& e : elements) {
        SCOPED_TRACE(e.element);
        GstElement* element = gst_element_factory_make(e.element, nullptr);
        ASSERT_NE(element, nullptr);
        std::set<std::string> rows, properties;
        for (const SettingRow& row : qzhost::SettingRows()) {
            if (row.group != e.group || (row.hosts & qzhost::kHostGStreamer) == 0) continue;
            // By GStreamer's own name for the setting where it has one (n-threads).
            const char* name = qzhost::GStreamerName(row);
            rows.insert(name);
            GParamSpec* spec = g_object_class_find_property(G_OBJECT_GET_CLASS(element), name);
            EXPECT_NE(spec, nullptr) << name << " is missing";
            if (spec == nullptr) continue;
            CheckRow(row, spec);
            // A new element starts at the declared default.
            GValue value = G_VALUE_INIT, declared = G_VALUE_INIT;
            g_value_init(&value, G_PARAM_SPEC_VALUE_TYPE(spec));
            g_value_init(&declared, G_PARAM_SPEC_VALUE_TYPE(spec));
            g_object_get_property(G_OBJECT(element), name, &value);
            g_param_value_set_default(spec, &declared);
            EXPECT_EQ(g_param_values_cmp(spec, &value, &declared), 0) << name << " starts elsewhere";
            g_value_unset(&value);
            g_value_unset(&declared);
        }
        // Nothing beyond the table (the base classes' own properties aside).
        guint n = 0;
        GParamSpec** specs = g_object_class_list_properties(G_OBJECT_GET_CLASS(element), &n);
        for (guint i = 0; i < n; ++i)
            if (specs[i]->owner_type == G_OBJECT_TYPE(element)) properties.insert(g_param_spec_get_name(specs[i]));
        g_free(specs);
        EXPECT_EQ(properties, rows);
        gst_object_unref(element);
    }
}

// The value types keep the names saved pipelines and bindings know them by.
TEST(GstProperties, ValueTypesKeepTheirNames) {
    const struct {
        const char* element;
        const char* property;
        const char* type;
    } cases[] = {
        {"qzvideoprocess", "method", "QzVideoProcessMethod"},
        {"qzvideoprocess", "aspect", "QzVideoProcessAspect"},
        {"qzvideoprocess", "filters", "QzVideoProcessFilters"},
        {"qzvideoprocess", "watermark-position", "QzVideoProcessPosition"},
        {"qzvideoprocess", "watermark-size", "QzVideoProcessWatermarkSize"},
        {"qzvideoprocess", "snapshot-picture", "QzVideoProcessSnapshotPicture"},
        {"qzaudioprocess", "quality", "QzAudioProcessQuality"},
        {"qzvideoprocess", "video-direction", "GstVideoOrientationMethod"},
        {"qzvideoprocess", "n-threads", "gint"},  // as videoconvertscale names it
    };
    for (const auto& c : cases) {
        GstElement* element = gst_element_factory_make(c.element, nullptr);
        ASSERT_NE(element, nullptr);
        GParamSpec* spec = g_object_class_find_property(G_OBJECT_GET_CLASS(element), c.property);
        ASSERT_NE(spec, nullptr) << c.property;
        EXPECT_STREQ(g_type_name(G_PARAM_SPEC_VALUE_TYPE(spec)), c.type);
        gst_object_unref(element);
    }
}

// Every name the table takes, aliases included, sets its value through the
// GLib type as gst-launch does, and what is read back is the table's own name.
TEST(GstProperties, ChoicesTakeEveryNameTheTableTakes) {
    GstElement* video = gst_element_factory_make("qzvideoprocess", nullptr);
    GstElement* audio = gst_element_factory_make("qzaudioprocess", nullptr);
    for (const SettingRow& row : qzhost::SettingRows()) {
        if (row.kind != SettingKind::kChoice || (row.hosts & qzhost::kHostGStreamer) == 0) continue;
        GstElement* element = row.group == qzhost::SettingGroup::kVideo ? video : audio;
        const char* property = qzhost::GStreamerName(row);
        for (const auto& nick : TableNicks(row, !InterfaceRow(row))) {
            SCOPED_TRACE(std::string(row.name) + "=" + nick.first);
            gst_util_set_object_arg(G_OBJECT(element), property, nick.first.c_str());
            gint got = -1;
            g_object_get(element, property, &got, nullptr);
            EXPECT_EQ(got, nick.second);
            GValue value = G_VALUE_INIT;
            g_value_init(&value, G_PARAM_SPEC_VALUE_TYPE(g_object_class_find_property(G_OBJECT_GET_CLASS(element), property)));
            g_value_set_enum(&value, got);
            qzhost::SettingValue v;
            v.integer = got;
            EXPECT_STREQ(g_enum_get_value(static_cast<GEnumClass*>(g_type_class_peek(G_VALUE_TYPE(&value))), got)->value_nick,
                         qzhost::FormatSettingValue(row, v).c_str());
            g_value_unset(&value);
        }
    }
    gst_object_unref(video);
    gst_object_unref(audio);
}

}  // namespace
