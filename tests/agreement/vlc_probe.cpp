// SPDX-License-Identifier: BSD-2-Clause
// The VLC module's options as VLC declares them, as JSON: each option's
// type, its integer range and its list of names. VLC holds an integer to its
// declared range and a choice to its list, so these are what the module takes.
// Usage: VLC_PLUGIN_PATH=DIR vlc_probe
#include <vlc_common.h>
#include <vlc_configuration.h>
#include <vlc_modules.h>
#include <vlc_plugin.h>
#include <vlc/vlc.h>

#include <cstdio>
#include <string>
#include "json_text.h"

namespace {

// A null text (an option without one) as the empty string.
std::string Quote(const char* text) { return qzhost::JsonString(text != nullptr ? text : ""); }

const char* TypeName(int type) {
    switch (type) {
    case CONFIG_ITEM_INTEGER: return "integer";
    case CONFIG_ITEM_BOOL: return "boolean";
    case CONFIG_ITEM_FLOAT: return "float";
    case CONFIG_ITEM_STRING: return "string";
    case CONFIG_ITEM_LOADFILE: return "loadfile";
    case CONFIG_ITEM_SAVEFILE: return "savefile";
    default: return "other";
    }
}

}  // namespace

int main() {
    const char* const args[] = {"--no-plugins-cache", "--no-audio", "--no-lua", "--quiet"};
    libvlc_instance_t* vlc = libvlc_new(int(sizeof args / sizeof args[0]), args);
    if (vlc == nullptr) {
        std::fprintf(stderr, "vlc_probe: libvlc_new failed\n");
        return 1;
    }
    module_t* module = module_find("qzdataprocess");
    if (module == nullptr) {
        std::fprintf(stderr, "vlc_probe: no module qzdataprocess on VLC_PLUGIN_PATH\n");
        libvlc_release(vlc);
        return 1;
    }
    unsigned count = 0;
    module_config_t* config = module_config_get(module, &count);
    std::string out = "{";
    bool first = true;
    for (unsigned i = 0; i < count; ++i) {
        const module_config_t& item = config[i];
        if (item.psz_name == nullptr || !CONFIG_ITEM(item.i_type)) continue;
        std::string entry = "{\"type\":" + Quote(TypeName(item.i_type));
        if (item.i_type == CONFIG_ITEM_INTEGER)
            entry += ",\"min\":" + std::to_string(item.min.i) + ",\"max\":" + std::to_string(item.max.i);
        if (item.i_type == CONFIG_ITEM_FLOAT) {
            char range[80];
            std::snprintf(range, sizeof range, ",\"min\":%.17g,\"max\":%.17g", double(item.min.f), double(item.max.f));
            entry += range;
        }
        if (item.i_type == CONFIG_ITEM_STRING && item.list_count > 0) {
            entry += ",\"names\":[";
            for (int k = 0; k < item.list_count; ++k) entry += (k ? "," : "") + Quote(item.list.psz[k]);
            entry += "]";
        }
        out += (first ? "" : ",") + Quote(item.psz_name) + ":" + entry + "}";
        first = false;
    }
    module_config_free(config);
    libvlc_release(vlc);
    std::printf("%s}\n", out.c_str());
    return 0;
}
