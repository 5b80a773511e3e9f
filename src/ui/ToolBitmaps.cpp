#include "ui/ToolBitmaps.h"

#include <wx/artprov.h>

#include <cstring>
#include <string>

#include "base/CommandIds.h"
#include "base/MainMenuIds.h"

namespace {

// Every button is drawn at 16 x 16 and scaled by the bundle for the display.
const wxSize kToolSize(16, 16);

struct IconFile {
    const char* name;
    const char* svg;
};

// The drawings of res/icons/, in the build's generated ToolIcons.inc.
const IconFile kIcons[] = {
#include "ToolIcons.inc"
};

// A command's picture: a theme icon (a wxART_ id or a freedesktop icon name),
// a drawing of res/icons/, or both: the drawing serves where the theme lacks
// the icon.
struct ToolPicture {
    int id;
    const char* theme;
    const char* drawing;
};

const ToolPicture kPictures[] = {
    {cmd::ID_FILE_OPEN, wxART_FILE_OPEN, nullptr},
    {cmd::ID_FILE_SAVE, wxART_FILE_SAVE, nullptr},
    {33123, wxART_FILE_SAVE_AS, nullptr},  // save the report in a format
    {cmd::ID_FILE_PRINT, wxART_PRINT, nullptr},
    {33124, wxART_PRINT, nullptr},  // print the journal report
    {cmd::ID_FILE_PRINT_PREVIEW, "document-print-preview", "print-preview"},
    {cmd::ID_HELP_CONTENTS, wxART_HELP, nullptr},
    {57643, wxART_UNDO, nullptr},
    // The pages of a journal report.
    {33119, wxART_GOTO_FIRST, nullptr},
    {33118, wxART_GO_BACK, nullptr},
    {33117, wxART_GO_FORWARD, nullptr},
    {33120, wxART_GOTO_LAST, nullptr},
    {33116, "zoom-original", "normal-scale"},
    {33115, nullptr, "fit-width"},
    {33114, "zoom-fit-best", "whole-page"},
    // The chromatogram window.
    {33154, nullptr, "report-print"},
    {32795, nullptr, "passport"},
    {32805, nullptr, "method"},
    {33174, nullptr, "zoom-undo"},
    {32812, nullptr, "auto-marking"},
    {32864, nullptr, "identification"},
    {32865, nullptr, "concentrations"},
    {32877, nullptr, "report"},
    {32779, nullptr, "show-all"},
    {32818, nullptr, "fit-time"},
    {32831, nullptr, "fit-height"},
    {32855, nullptr, "unresolved-left"},
    {32841, nullptr, "add-peak"},
    {32856, nullptr, "unresolved-right"},
    {32810, nullptr, "delete-peak"},
    {32813, nullptr, "delete-all-peaks"},
    {33143, nullptr, "events"},
    {33153, nullptr, "groups"},
    {33145, nullptr, "drift"},
    {33150, nullptr, "hide-unrecognized"},
    {33151, nullptr, "cut-section"},
    {32871, nullptr, "stop-recording"},
    {33167, nullptr, "stop-series"},
    {33148, nullptr, "extend-run"},
};

const ToolPicture* FindPicture(int id) {
    for (const ToolPicture& p : kPictures)
        if (p.id == id) return &p;
    return nullptr;
}

// Seven-segment digits on the lower right of a channel's button (segments
// a-g as bits 0-6), so that the channels of one device tell apart.
std::string DigitPath(int digit) {
    static const int kSegments[10] = {0x3F, 0x06, 0x5B, 0x4F, 0x66, 0x6D, 0x7D, 0x07, 0x7F, 0x6F};
    static const char* const kStrokes[7] = {"M10.5 8.5h4", "M14.5 8.5v3.5", "M14.5 12v3.5", "M10.5 15.5h4",
                                            "M10.5 12v3.5", "M10.5 8.5v3.5", "M10.5 12h4"};
    std::string d;
    for (int s = 0; s < 7; ++s)
        if (kSegments[digit % 10] & (1 << s)) d += kStrokes[s];
    return "<path d=\"" + d + "\" fill=\"none\" stroke=\"#2e3436\" stroke-width=\"1.6\" stroke-linecap=\"square\"/>";
}

// The channel's run button: the drawing with the channel's number on it.
wxBitmapBundle ChannelPicture(int channel) {
    std::string svg = FindToolIcon("channel-run");
    svg.insert(svg.rfind("</svg>"), DigitPath(channel));
    return wxBitmapBundle::FromSVG(svg.c_str(), kToolSize);
}

bool IsChannelRun(int id) { return id >= cmd::ID_CHANNEL_RUN_METHOD && id < cmd::ID_CHANNEL_STOP; }

int ChannelNumber(int id) { return (id - cmd::ID_CHANNEL_RUN_METHOD) % cmd::kChannelsPerDevice + 1; }

const char* DrawingOf(int id) {
    if (id >= cmd::ID_DEVICE_CONNECT && id < cmd::ID_DEVICE_SETTINGS) return "device-connect";
    if (id >= cmd::ID_DEVICE_SETTINGS && id < cmd::ID_CHANNEL_RECORD) return "device-settings";
    const ToolPicture* p = FindPicture(id);
    return p ? p->drawing : nullptr;
}

wxBitmapBundle ThemeIcon(int id) {
    const ToolPicture* p = FindPicture(id);
    if (!p || !p->theme) return {};
    return wxArtProvider::GetBitmapBundle(p->theme, wxART_TOOLBAR, kToolSize);
}

}  // namespace

const char* FindToolIcon(const char* name) {
    for (const IconFile& icon : kIcons)
        if (std::strcmp(icon.name, name) == 0) return icon.svg;
    return nullptr;
}

wxBitmapBundle GetToolBitmap(int id) {
    if (IsChannelRun(id)) return ChannelPicture(ChannelNumber(id));
    if (wxBitmapBundle theme = ThemeIcon(id); theme.IsOk()) return theme;
    const char* drawing = DrawingOf(id);
    const char* svg = drawing ? FindToolIcon(drawing) : nullptr;
    return svg ? wxBitmapBundle::FromSVG(svg, kToolSize) : wxBitmapBundle();
}

wxBitmapBundle GetDeviceConnectingBitmap() {
    return wxBitmapBundle::FromSVG(FindToolIcon("device-connecting"), kToolSize);
}

wxString ToolPictureSource(int id) {
    if (IsChannelRun(id)) return wxString::Format("svg:channel-run-%d", ChannelNumber(id));
    if (ThemeIcon(id).IsOk()) return wxString("theme:") + FindPicture(id)->theme;
    const char* drawing = DrawingOf(id);
    return drawing && FindToolIcon(drawing) ? wxString("svg:") + drawing : wxString();
}
