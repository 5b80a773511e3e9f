// Commands of the main window's menus and toolbars that are not the
// framework's own (those are in CommandIds.h), and the ids of the toolbar and
// menu resources.
#pragma once
#include "base/CommandIds.h"

namespace cmd {

enum : int {
    ID_METHOD_OPEN = 32817,
    ID_METHOD_NEW = 32850,
    ID_DB_ANALYSES = 33105,
    ID_DB_PLACES = 33106,
    ID_DB_COMPONENTS = 33107,
    ID_DB_NEW_ANALYSIS = 33108,
    ID_REPORT_PLACE = 33126,
    ID_REPORT_COMPONENT = 33127,
    ID_REPORT_DATE = 33128,
    ID_DB_COMPACT = 33129,
    ID_DB_REPAIR = 33130,
    ID_STATISTICS = 33132,
    ID_DEVICES_CONNECTION = 33135,
    ID_MERGE_TABLES = 33138,
    ID_OPTIONS = 33146,
    ID_OPEN_REPORT = 33160,
    ID_LOG_VIEW = 33161,
    ID_DENSITIES = 33165,
    ID_COPY_TABLE = 33168,  // Ctrl+C, Ctrl+Insert: the window's table to the clipboard
    ID_PLUGINS = 33175,
    ID_LOG_SAVE = 33182,
    ID_LOG_SEND = 33183,
    ID_VERIFICATION = 33192,
    ID_BATCH_PROCESSING = 33251,
    ID_CREATE_DEVICE_TOOLBARS = 39000,
    ID_FILE_MRU_LAST = ID_FILE_MRU_FILE1 + 15,
    ID_HELP_CONTENTS = 57667,
    ID_HELP_LICENSE = 57668,
    ID_HELP_KEY = 57670,  // F1
};

// Menu and toolbar resources: the main window without a document, the
// chromatogram window, the report windows and the spare chromatogram bar.
enum : int {
    IDR_MAINFRAME = 128,
    IDR_CHROMATOGRAM = 129,
    IDR_REPORT = 132,
    IDR_ENGINE_REPORT = 133,
    IDR_CHROMATOGRAM_SHORT = 183,
};

}  // namespace cmd
