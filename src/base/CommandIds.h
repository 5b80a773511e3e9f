// Command and control ids. The code uses the program's own numbers everywhere
// (33105, 40000-40419, 50000-51000, 57600 ...); wxWidgets only accepts ids up
// to 32767, so menus, toolbars and accelerators translate at this one boundary:
// a command id from 32768 up is shifted down into 6000..32767 (just above
// wxWidgets' own ids); ids below 32768 (dialog controls) are used unchanged.
#pragma once

namespace cmd {

constexpr int kFirstShifted = 32768;
constexpr int kShift = 32768 - 6000;
constexpr int kLastCommand = 32767 + kShift;  // 59535: highest id that fits

// Logical id -> wxWidgets id.
constexpr int ToWx(int logical) { return logical >= kFirstShifted ? logical - kShift : logical; }
// wxWidgets id of a menu, toolbar or accelerator command -> logical id.
constexpr int FromWxCommand(int wxId) { return wxId >= 6000 && wxId <= 32767 ? wxId + kShift : wxId; }
constexpr bool IsMappable(int logical) { return logical <= kLastCommand; }

// The framework's own commands (their numbers as the resource script has them).
enum : int {
    ID_FILE_NEW = 0xE100,
    ID_FILE_OPEN = 0xE101,
    ID_FILE_CLOSE = 0xE102,
    ID_FILE_SAVE = 0xE103,
    ID_FILE_SAVE_AS = 0xE104,
    ID_FILE_PRINT_SETUP = 0xE106,
    ID_FILE_PRINT = 0xE107,
    ID_FILE_PRINT_PREVIEW = 0xE109,
    ID_FILE_MRU_FILE1 = 0xE110,
    ID_WINDOW_NEW = 0xE130,
    ID_WINDOW_ARRANGE = 0xE131,
    ID_WINDOW_CASCADE = 0xE132,
    ID_WINDOW_TILE_HORZ = 0xE133,
    ID_WINDOW_TILE_VERT = 0xE134,
    ID_APP_ABOUT = 0xE140,
    ID_APP_EXIT = 0xE141,
    ID_HELP_INDEX = 0xE142,
    ID_HELP = 0xE146,
    ID_VIEW_TOOLBAR = 0xE800,
    ID_VIEW_STATUS_BAR = 0xE801,
};

// Device and channel command ranges: base + device (by device) or
// base + global channel (device * kChannelsPerDevice + channel).
constexpr int kChannelsPerDevice = 8;
enum : int {
    ID_DEVICE_CONNECT = 40000,      // + device, 10 devices
    ID_DEVICE_SETTINGS = 40010,     // + device
    ID_CHANNEL_RECORD = 40020,      // + global channel, 80 channels
    ID_CHANNEL_RUN_METHOD = 40100,  // + global channel
    ID_CHANNEL_STOP = 40180,        // + global channel
    ID_CHANNEL_SHOW = 40260,        // + global channel
    ID_CHANNEL_APPLY_METHOD = 40340,  // + global channel
    ID_DEVICE_COMMANDS_LAST = 40419,
    ID_PLUGIN_FIRST = 50000,
    ID_PLUGIN_LAST = 51000,
};

static_assert(ToWx(ID_PLUGIN_LAST) <= 32767 && ToWx(ID_VIEW_STATUS_BAR) <= 32767);
static_assert(FromWxCommand(ToWx(ID_APP_ABOUT)) == ID_APP_ABOUT);

}  // namespace cmd
