// A page of the gas chromatograph's settings sheet other than General: the
// sheet tells it when it comes to the front and when it leaves; it reaches
// the instrument and the edited block through the sheet.
#pragma once
#include <wx/panel.h>

class CQuarlenSettingsSheet;

class CQuarlenSheetPage : public wxPanel {
public:
    CQuarlenSheetPage(wxWindow* parent, CQuarlenSettingsSheet& sheet) : wxPanel(parent, wxID_ANY), m_sheet(sheet) {}

    // The page comes to the front: its timer starts, its controls show the values.
    virtual void OnSetActive() {}
    // The page leaves the front (or the sheet ends): false keeps it there.
    virtual bool OnKillActive() { return true; }
    // The sheet has ended: its timer, if any, stops (nothing is asked).
    virtual void StopTimer() {}
    // Before an apply: the page's fields can be taken (otherwise it has said
    // why and put the focus there).
    virtual bool CheckValues() { return true; }

protected:
    CQuarlenSettingsSheet& m_sheet;
};
