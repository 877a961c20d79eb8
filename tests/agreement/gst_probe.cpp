// SPDX-License-Identifier: BSD-2-Clause
// What the GStreamer elements take: the built plugin loaded from its file,
// each element's properties as JSON (type, declared range, enum and flag
// names), and then, for every "element<TAB>property<TAB>value" line on
// standard input, whether setting the value as gst-launch does is taken
// (the value reads back) or refused (with GLib's warning).
// Usage: gst_probe PLUGIN.so ELEMENT...
#include <gst/gst.h>

#include <cstdio>
#include <iostream>
#include <string>
#include "json_text.h"

// GLib's allocations while it is loaded are never freed; a sanitizer build checks for the others.
extern "C" __attribute__((visibility("default"))) const char* __lsan_default_suppressions() { return "leak:_dl_init\n"; }

namespace {


// The nicks of an enum or flags type as a JSON array, in the order of its class table. A type that
// is neither gives "[]".
std::string Names(GType type) {
    std::string out = "[";
    if (G_TYPE_IS_ENUM(type)) {
        // The class reference keeps the table of values alive during the loop. Each nick is copied
        // into the string, so the reference can be dropped right after.
        auto* klass = static_cast<GEnumClass*>(g_type_class_ref(type));
        for (guint i = 0; i < klass->n_values; ++i)
            out += (i ? "," : "") + qzhost::JsonString(klass->values[i].value_nick);
        g_type_class_unref(klass);
    } else if (G_TYPE_IS_FLAGS(type)) {
        auto* klass = static_cast<GFlagsClass*>(g_type_class_ref(type));
        for (guint i = 0; i < klass->n_values; ++i)
            out += (i ? "," : "") + qzhost::JsonString(klass->values[i].value_nick);
        g_type_class_unref(klass);
    }
    return out + "]";
}

// One JSON object keyed by property name, covering inherited properties as well as the element's
// own. Signed int and double properties carry their range, enum and flags properties their names;
// any other type, unsigned int included, gets its type name alone.
std::string Describe(GstElement* element) {
    guint count = 0;
    // The caller owns the returned array but not the specs in it, so one g_free of the array
    // releases all there is to release.
    GParamSpec** specs = g_object_class_list_properties(G_OBJECT_GET_CLASS(element), &count);
    std::string out = "{";
    for (guint i = 0; i < count; ++i) {
        GParamSpec* p = specs[i];
        std::string item = "{\"type\":" + qzhost::JsonString(g_type_name(p->value_type));
        if (G_IS_PARAM_SPEC_INT(p)) {
            const auto* s = G_PARAM_SPEC_INT(p);
            item += ",\"min\":" + std::to_string(s->minimum) + ",\"max\":" + std::to_string(s->maximum);
        } else if (G_IS_PARAM_SPEC_DOUBLE(p)) {
            const auto* s = G_PARAM_SPEC_DOUBLE(p);
            char range[80];
            // 17 significant digits let a double be read back exactly. Each bound takes at most 24
            // characters, so with the 14 of fixed text the 80 bytes suffice.
            std::snprintf(range, sizeof range, ",\"min\":%.17g,\"max\":%.17g", s->minimum, s->maximum);
            item += range;
        } else if (G_IS_PARAM_SPEC_ENUM(p) || G_IS_PARAM_SPEC_FLAGS(p)) {
            item += ",\"names\":" + Names(p->value_type);
        }
        out += std::string(i ? "," : "") + qzhost::JsonString(p->name) + ":" + item + "}";
    }
    g_free(specs);
    return out + "}";
}

// First warning since Try last cleared it; empty means none came. OnLog writes it and Try reads it
// right after setting a property.
std::string gWarning;

void OnLog(const gchar*, GLogLevelFlags, const gchar* message, gpointer) {
    if (gWarning.empty()) gWarning = message != nullptr ? message : "";
}

// Sets the property as gst-launch does; taken when no warning came and the
// value reads back as given.
std::string Try(const std::string& factory, const std::string& property, const std::string& value) {
    // Each call works on a new element, so a value set by an earlier line cannot influence the
    // read-back.
    GstElement* element = gst_element_factory_make(factory.c_str(), nullptr);
    if (element == nullptr) return "{\"error\":" + qzhost::JsonString("no element " + factory) + "}";
    std::string result;
    GParamSpec* spec = g_object_class_find_property(G_OBJECT_GET_CLASS(element), property.c_str());
    if (spec == nullptr) {
        result = "{\"error\":" + qzhost::JsonString("no property " + property) + "}";
    } else {
        // Cleared just before the set, so that warnings from creating the element or from an
        // earlier try do not count against this value.
        gWarning.clear();
        // This call returns nothing. A refusal shows only as a logged warning or as a property
        // that does not hold the given value.
        gst_util_set_object_arg(G_OBJECT(element), property.c_str(), value.c_str());
        GValue given = G_VALUE_INIT, got = G_VALUE_INIT;
        g_value_init(&given, spec->value_type);
        g_value_init(&got, spec->value_type);
        g_object_get_property(G_OBJECT(element), property.c_str(), &got);
        // The text is parsed a second time, apart from the element, to have something to compare
        // with. If a property quietly clamped 200 to 100, there would be no warning, but given 200
        // and got 100 differ and the value counts as refused.
        const bool parsed = gst_value_deserialize(&given, value.c_str());
        const bool taken = gWarning.empty() && parsed && gst_value_compare(&given, &got) == GST_VALUE_EQUAL;
        std::string why = gWarning;
        // GLib's own message takes precedence; these texts only fill in for a refusal that came
        // without one.
        if (!taken && why.empty()) why = parsed ? "the value did not read back" : "not a value of the property";
        result = std::string("{\"taken\":") + (taken ? "true" : "false") + ",\"message\":" + qzhost::JsonString(why) + "}";
        g_value_unset(&given);
        g_value_unset(&got);
    }
    gst_object_unref(element);
    return result;
}

}  // namespace

int main(int argc, char** argv) {
    // gst_init removes the options it recognises from argc and argv, so the arguments are counted
    // after it.
    gst_init(&argc, &argv);
    if (argc < 3) {
        std::fprintf(stderr, "usage: gst_probe PLUGIN.so ELEMENT...\n");
        return 2;
    }
    GError* error = nullptr;
    // Loading the file also registers its element factories, which the lookups by name below rely
    // on.
    GstPlugin* plugin = gst_plugin_load_file(argv[1], &error);
    if (plugin == nullptr) {
        std::fprintf(stderr, "gst_probe: cannot load %s: %s\n", argv[1], error != nullptr ? error->message : "");
        return 1;
    }
    // The refusals are GLib's warnings: collected, not printed or made fatal.
    g_log_set_handler("GLib-GObject", GLogLevelFlags(G_LOG_LEVEL_WARNING | G_LOG_LEVEL_CRITICAL), OnLog, nullptr);
    // Log handlers belong to one domain each, so GStreamer's messages need a registration of their
    // own.
    g_log_set_handler("GStreamer", GLogLevelFlags(G_LOG_LEVEL_WARNING | G_LOG_LEVEL_CRITICAL), OnLog, nullptr);
    std::string out = "{";
    for (int i = 2; i < argc; ++i) {
        GstElement* element = gst_element_factory_make(argv[i], nullptr);
        // The descriptions are printed after the loop, so a missing element leaves standard output
        // empty.
        if (element == nullptr) {
            std::fprintf(stderr, "gst_probe: no element %s in %s\n", argv[i], argv[1]);
            return 1;
        }
        out += std::string(i > 2 ? "," : "") + qzhost::JsonString(argv[i]) + ":" + Describe(element);
        gst_object_unref(element);
    }
    // std::endl flushes here and after each answer, so a program driving this one through pipes
    // can wait for a reply before sending its next line.
    std::cout << out << "}" << std::endl;
    std::string line;
    while (std::getline(std::cin, line)) {
        // Only the first two tabs separate. In "qz<TAB>mode<TAB>a<TAB>b" a is 2 and b is 7, so the
        // property is the 4 characters "mode" and the value keeps its own tab. Without a first tab
        // b is npos too, and one test covers both.
        const size_t a = line.find('\t'), b = a == std::string::npos ? a : line.find('\t', a + 1);
        if (b == std::string::npos) {
            std::cout << "{\"error\":\"expected element, property and value\"}" << std::endl;
            continue;
        }
        std::cout << Try(line.substr(0, a), line.substr(a + 1, b - a - 1), line.substr(b + 1)) << std::endl;
    }
    gst_object_unref(plugin);
    gst_deinit();
    return 0;
}
