// The base of the resizable dialogs (journal, sampling points, calibration,
// batch processing, browsers and report windows). A derived dialog builds its
// controls as direct children of the dialog at their initial places (by hand
// or with a sizer laid out once), then registers for each control that must
// follow the window how it follows a change of the client size, one
// ResizeMode per axis (base/ControlMath.h):
//
//   CMyDlg::CMyDlg(wxWindow* parent) : CFormDialog(parent, wxID_ANY, U("Анализы"), true) {
//       ...controls and SetSizerAndFit(...)...
//       AddResizeControl(ID_GRID, RESIZE_GROW, RESIZE_GROW);   // fills the window
//       AddResizeControl(wxID_OK, RESIZE_MOVE, RESIZE_MOVE);   // bottom-right corner
//   }
//
// On every resize each registered control is placed from its registered
// rectangle and the total change of the client size since the reference was
// taken, so resizing back restores the exact pixels. Once a control is
// registered the dialog's sizer is no longer applied on resizing; controls not
// registered stay where they are. The dialog works modal (ShowModal) and
// modeless (Show).
#pragma once
#include <map>

#include <wx/artprov.h>
#include <wx/dialog.h>

#include "base/ControlMath.h"

class CFormDialog : public wxDialog {
public:
    // A registered control: its rectangle in the dialog's client coordinates
    // when it was registered and its two modes.
    struct CResizeAction {
        CRectI rcRegistered;
        int nModeX = RESIZE_KEEP;
        int nModeY = RESIZE_KEEP;
    };

    // bMinSize: the window cannot be made smaller than its size when the
    // reference is taken. The first form is for a dialog created later with Create.
    explicit CFormDialog(bool bMinSize = false);
    CFormDialog(wxWindow* parent, wxWindowID id, const wxString& title, bool bMinSize = false,
                const wxPoint& pos = wxDefaultPosition, const wxSize& size = wxDefaultSize,
                long style = wxDEFAULT_DIALOG_STYLE | wxRESIZE_BORDER);
    bool Create(wxWindow* parent, wxWindowID id, const wxString& title, const wxPoint& pos = wxDefaultPosition,
                const wxSize& size = wxDefaultSize, long style = wxDEFAULT_DIALOG_STYLE | wxRESIZE_BORDER);

    // The window's icon (small and big) from the desktop's art; empty for none.
    // May be called before or after the window exists.
    void SetIconId(const wxArtID& iconId);
    const wxArtID& GetIconId() const { return m_nIconId; }

    // Registers the child nID at its current rectangle with the two modes;
    // registering an id again replaces its entry. An id that names no child is
    // ignored. The first registration takes the reference (below).
    void AddResizeControl(wxWindowID nID, int nModeX, int nModeY);
    // Places a registered control: its registered rectangle moved by (dx, dy),
    // its right edge moved by dWidth more and its bottom by dHeight more.
    void MoveControl(wxWindowID nID, int dx, int dy, int dWidth, int dHeight);

    // The reference: the client rectangle every resize is computed from and,
    // with bMinSize, the minimum window size. Taken once, at the first
    // registration or the first showing, whichever comes first.
    bool HasReference() const { return m_bReference; }
    CRectI GetInitialClient() const { return m_rcInitialClient; }
    const std::map<int, CResizeAction>& GetResizeMap() const { return m_mapResize; }

    bool Show(bool show = true) override;
    int ShowModal() override;

private:
    void TakeReference();
    void ApplyIcon();
    void OnSize(wxSizeEvent& event);

    CRectI m_rcInitialClient;
    bool m_bReference = false;
    bool m_bMinSize;
    wxArtID m_nIconId;
    std::map<int, CResizeAction> m_mapResize;
};
