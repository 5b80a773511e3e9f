// What the setup pages of the HT300/HT310L and HT3100A sheets share: the
// page that reads its number edits and choices into its values on every
// change and marks the sheet modified, the refusal shown with the focus on
// its control, and the makers of their controls.
#pragma once
#include <optional>
#include <vector>

#include <wx/choice.h>
#include <wx/panel.h>
#include <wx/textctrl.h>

#include "base/Prompt.h"
#include "samplers/ht300/HT300Pages.h"
#include "ui/PropertySheetMy.h"

template <class Values>
class HTSetupPage : public wxPanel {
public:
    HTSetupPage(wxWindow* parent, CPropertySheetMy& sheet, const std::vector<HTPageEdit<Values>>& edits)
        : wxPanel(parent), m_sheet(sheet), m_edits(edits) {
        Bind(wxEVT_TEXT, [this](wxCommandEvent&) { TakeControls(); });
        Bind(wxEVT_CHOICE, [this](wxCommandEvent&) { TakeControls(); });
        Bind(wxEVT_CHECKBOX, [this](wxCommandEvent&) { TakeControls(); });
    }

    const Values& GetValues() const { return m_values; }
    // Reads every edit strictly: the first text that is no number, the values untouched then.
    std::optional<HTPageRefusal> ReadEdits() {
        Values read = m_values;
        for (const auto& e : m_edits)
            if (auto refusal = ReadHTEdit(read, e, Edit(e.control)->GetValue())) return refusal;
        m_values = read;
        return std::nullopt;
    }
    // The message with the warning icon, then the focus on its control.
    void ShowRefusal(const HTPageRefusal& refusal) {
        TalveroMessageBox(refusal.text, MB_OK | MB_ICONWARNING);
        if (wxWindow* control = FindWindow(refusal.control)) {
            control->SetFocus();
            if (auto* text = wxDynamicCast(control, wxTextCtrl)) text->SelectAll();
        }
    }

protected:
    wxTextCtrl* Edit(int id) const { return wxStaticCast(FindWindow(id), wxTextCtrl); }
    void ValuesToEdits() {
        for (const auto& e : m_edits)
            Edit(e.control)->ChangeValue(e.real ? HTEditText(m_values.*e.real) : HTEditText(m_values.*e.whole));
    }
    // A choice's selection into the field; none keeps it.
    void TakeChoice(int id, int& field) const {
        const int s = wxStaticCast(FindWindow(id), wxChoice)->GetSelection();
        if (s != wxNOT_FOUND) field = s;
    }
    void SelectChoice(int id, int index) const {
        auto* c = wxStaticCast(FindWindow(id), wxChoice);
        c->SetSelection(index >= 0 && index < static_cast<int>(c->GetCount()) ? index : wxNOT_FOUND);
    }
    // Every change: the edits (a text that is no number yet keeps its
    // field), the page's own controls, the sheet modified.
    void TakeControls() {
        if (m_bFilling) return;
        for (const auto& e : m_edits) ReadHTEdit(m_values, e, Edit(e.control)->GetValue());
        TakeOwnControls();
        m_sheet.SetModified(true);
    }
    virtual void TakeOwnControls() = 0;

    CPropertySheetMy& m_sheet;
    const std::vector<HTPageEdit<Values>>& m_edits;
    Values m_values;
    bool m_bFilling = false;
};

class CSerialADC;
class wxImageList;
class wxSizer;

namespace htui {

wxChoice* NewChoice(wxWindow* parent, int id, const std::vector<wxString>& items);
// "0" to "15".
std::vector<wxString> Counts();
// "A" and on, count letters.
std::vector<wxString> Solvents(int count);
wxTextCtrl* NewEdit(wxWindow* parent, int id);
// The controls of "Основные настройки" common to both sheets: the number
// edits, the device and injector choices and the two channel rows.
wxSizer* BuildSetup1Controls(wxWindow* page);
// Shows the channel rows of the injectors of the mode.
void ShowChannelRows(wxWindow* page, int injectors);
// The channel boxes to and from the values.
void ChannelsToBoxes(wxWindow* page, const HT300Setup1Values& v);
void BoxesToChannels(wxWindow* page, HT300Setup1Values& v);
// The device choice filled from the driver's device list.
void FillDeviceChoice(wxWindow* page, const CSerialADC* driver);
bool SetText(wxWindow* page, int id, const wxString& text);
// A list column's width: the one asked, or more where its title needs it.
int ColumnWidth(const wxWindow* list, const wxString& title, int width);
// The sample list's marks: in work (index 0) and not (1).
wxImageList* NewMarkImages();

}  // namespace htui
