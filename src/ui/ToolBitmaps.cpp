#include "ui/ToolBitmaps.h"

#include <wx/artprov.h>
#include <wx/dcmemory.h>
#include <wx/image.h>

#include "base/CommandIds.h"
#include "base/MainMenuIds.h"
#include "base/NumberFormat.h"

namespace {

const wxSize kToolSize(16, 15);

wxBitmap Art(const wxArtID& id) { return wxArtProvider::GetBitmap(id, wxART_TOOLBAR, kToolSize); }

}  // namespace

wxBitmap MakeSignBitmap(const wxString& text, const wxColour& colour) {
    wxBitmap bitmap(kToolSize.x, kToolSize.y, 24);
    {
        wxMemoryDC dc(bitmap);
        dc.SetBackground(*wxWHITE_BRUSH);
        dc.Clear();
        dc.SetPen(wxPen(colour.ChangeLightness(60)));
        dc.SetBrush(wxBrush(colour));
        dc.DrawRoundedRectangle(0, 0, kToolSize.x, kToolSize.y, 3);
        wxFont font(wxFontInfo(7).Bold());
        dc.SetFont(font);
        dc.SetTextForeground(*wxWHITE);
        const wxSize extent = dc.GetTextExtent(text);
        dc.DrawText(text, (kToolSize.x - extent.x) / 2, (kToolSize.y - extent.y) / 2);
    }
    wxImage image = bitmap.ConvertToImage();
    image.SetMaskColour(255, 255, 255);
    return wxBitmap(image);
}

wxBitmap GetToolBitmap(int id) {
    switch (id) {
        case cmd::ID_FILE_OPEN:
            return Art(wxART_FILE_OPEN);
        case cmd::ID_FILE_SAVE:
            return Art(wxART_FILE_SAVE);
        case cmd::ID_FILE_PRINT:
        case 33124:
            return Art(wxART_PRINT);
        case cmd::ID_FILE_PRINT_PREVIEW:
            return Art(wxART_FIND);
        case cmd::ID_HELP_CONTENTS:
            return Art(wxART_HELP);
        case 57643:  // undo
            return Art(wxART_UNDO);
        case 33123:  // save as
            return Art(wxART_FILE_SAVE_AS);
        case 32810:  // delete a peak
            return Art(wxART_DELETE);
        case 32841:  // add a peak
            return Art(wxART_PLUS);
        case 33119:
            return Art(wxART_GOTO_FIRST);
        case 33118:
            return Art(wxART_GO_BACK);
        case 33117:
            return Art(wxART_GO_FORWARD);
        case 33120:
            return Art(wxART_GOTO_LAST);
        default:
            break;
    }
    if (id >= cmd::ID_DEVICE_CONNECT && id < cmd::ID_DEVICE_SETTINGS) return MakeSignBitmap("C", wxColour(0, 110, 0));
    if (id >= cmd::ID_DEVICE_SETTINGS && id < cmd::ID_CHANNEL_RECORD) return MakeSignBitmap("S", wxColour(90, 90, 160));
    if (id >= cmd::ID_CHANNEL_RUN_METHOD && id < cmd::ID_CHANNEL_STOP)
        return MakeSignBitmap(FormatC("%d", (id - cmd::ID_CHANNEL_RUN_METHOD) % cmd::kChannelsPerDevice + 1), wxColour(200, 60, 0));
    // Any other command: a sign coloured by its number.
    const unsigned h = static_cast<unsigned>(id) * 2654435761u;
    return MakeSignBitmap(FormatC("%c", static_cast<char>('A' + id % 26)),
                          wxColour(60 + (h >> 8) % 140, 60 + (h >> 16) % 140, 60 + (h >> 24) % 140));
}
