/*
 * Translates the plug-in numbers an appliance reports into the bits of the settings' mask, which
 * isRowWritten tests against each row.
 */
#include "host/config/configkeytables.h"

namespace fax::config {
namespace {

struct PluginBit {
    int plugin;  // as the appliance reports it
    int bit;     // in the settings' mask
};
// The two numberings differ, so a reported number cannot be used as a mask bit: plug-ins 1 and 16
// together give 2 | 32 | 64 = 98.
constexpr PluginBit kPluginBits[] = {{1, 32},     {2, 4},      {4, 8},      {8, 128},
                                     {16, 64},    {32, 16},    {64, 512},   {128, 256},
                                     {256, 1024}, {512, 2048}, {1024, 4096}};

}  // namespace

int pluginMask(IFaxConnectConfig* config) {
    // Bit 1 is never set here, because in a row it means read-only.
    int mask = 2;
    if (config == nullptr)
        return mask;
    for (const PluginBit& row : kPluginBits)
        if (config->hasPlugin(row.plugin))
            mask |= row.bit;
    return mask;
}

}  // namespace fax::config
