/*
 * Shows a file's decoded text in a read-only control that fills the frame above two buttons. The
 * constructor and the reload button both go through Reload, so opening and refreshing behave
 * alike.
 */
#include "ui/TextViewFrame.h"

#include <wx/button.h>
#include <wx/panel.h>
#include <wx/sizer.h>
#include <wx/textctrl.h>

#include "base/Cp1251.h"
#include "base/FileUtil.h"
#include "base/StringTable.h"

CTextViewFrame::CTextViewFrame(wxWindow* parent, const wxString& title, const wxString& path)
    : wxFrame(parent, wxID_ANY, title, wxDefaultPosition, wxSize(800, 600)), m_strPath(path) {
    auto* panel = new wxPanel(this);
    m_pText = new wxTextCtrl(panel, wxID_ANY, wxString(), wxDefaultPosition, wxDefaultSize,
                             wxTE_MULTILINE | wxTE_READONLY | wxTE_BESTWRAP);
    auto* reload = new wxButton(panel, wxID_REFRESH, U("Обновить"));
    auto* close = new wxButton(panel, wxID_CLOSE, U("Закрыть"));
    reload->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { Reload(); });
    close->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { Close(); });

    auto* buttons = new wxBoxSizer(wxHORIZONTAL);
    buttons->Add(reload, wxSizerFlags().Border(wxRIGHT));
    buttons->Add(close);
    auto* sizer = new wxBoxSizer(wxVERTICAL);
    sizer->Add(m_pText, wxSizerFlags(1).Expand().Border());
    sizer->Add(buttons, wxSizerFlags().Right().Border(wxLEFT | wxRIGHT | wxBOTTOM));
    panel->SetSizer(sizer);
    Reload();
}

void CTextViewFrame::Reload() {
    std::vector<uint8_t> bytes;
    wxString error;
    // When reading fails, the path and the error text take the place of the contents, so the
    // window still opens and a later reload can succeed.
    const wxString text = ReadFileBytes(m_strPath, bytes, &error)
                              ? cp1251::Decode(reinterpret_cast<const char*>(bytes.data()), bytes.size())
                              : m_strPath + "\n" + error;
    // ChangeValue replaces the whole text without sending a text-changed event. The scroll to the
    // end must follow it, as the last position depends on the new text.
    m_pText->ChangeValue(text);
    m_pText->ShowPosition(m_pText->GetLastPosition());
    m_pText->SetInsertionPointEnd();
}
