#pragma once
// The key tables of appliances from server version 010401 on, made from the one settings table
// (ifaxhostparams.h): which text of a settings object holds each key and which keys are written
// to a given appliance.

#include "ifaxconnectconfig.h"

namespace fax::config {

// Index of each global key's text, in table order.
namespace gkey {
enum : int {
#define FAX_GLOBAL_KEY(key, kind, plugins, version) key,
#include "ifaxhostparams.h"
    COUNT
};
}  // namespace gkey

// Index of each port key's text (the two rows of ModemManualDial and of ModemManualWait share
// one text).
namespace pkey {
enum : int {
#define FAX_PORT_KEY(key, kind, portKinds, readOnly, version) key,
#include "ifaxhostparams.h"
    COUNT
};
}  // namespace pkey

namespace cfile {
enum : int {
#define FAX_CONTROL_FILE(file, plugins, version) file,
#include "ifaxhostparams.h"
    COUNT
};
}  // namespace cfile

struct GlobalKeyRow {
    int text;
    const char* key;
    int plugins;  // bit 1: read, never written
    int version;  // written from this server version on
};

struct PortKeyRow {
    int text;
    const char* key;
    int portKinds;
    bool readOnly;
    int version;
};

struct ControlFileRow {
    int file;
    const char* key;
    int plugins;
    int version;
};

inline constexpr GlobalKeyRow kGlobalKeyRows[] = {
#define FAX_GLOBAL_KEY(key, kind, plugins, version) {gkey::key, #key, plugins, version},
#include "ifaxhostparams.h"
};

inline constexpr PortKeyRow kPortKeyRows[] = {
#define FAX_PORT_KEY(key, kind, portKinds, readOnly, version) \
    {pkey::key, #key, portKinds, readOnly, version},
#define FAX_PORT_KEY_AGAIN(key, portKinds, readOnly, version) \
    {pkey::key, #key, portKinds, readOnly, version},
#include "ifaxhostparams.h"
};

inline constexpr ControlFileRow kControlFiles[] = {
#define FAX_CONTROL_FILE(file, plugins, version) {cfile::file, #file, plugins, version},
#include "ifaxhostparams.h"
};

// Plug-in mask bit of a row that is received but never written.
inline constexpr int kReadOnlyRow = 1;

// 2 plus one bit for each plug-in the appliance reports; 2 without an account.
int pluginMask(IFaxConnectConfig* config);

// Whether a global or control-file row is written to an appliance of that version whose
// settings carry that plug-in mask.
inline bool isRowWritten(int rowPlugins, int rowVersion, int mask, int serverVersion) {
    return (rowPlugins & kReadOnlyRow) == 0 && rowVersion <= serverVersion &&
           (rowPlugins & mask) != 0;
}

}  // namespace fax::config
