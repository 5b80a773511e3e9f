// The sheet of the HT300/HT310L and HT3100A settings windows: the main page
// and the two setup pages, the main page's timer run only while it is in
// front, and OK/Apply that check both setup pages in order, bring a failing
// one to the front and write nothing then, or write both into the driver
// (sending nothing) and rebuild the sample list.
#pragma once
#include <wx/bookctrl.h>

#include "base/StringTable.h"
#include "samplers/common/ui/TwoPageSheet.h"

template <class Sheet, class Driver, class MainT, class Setup1T, class Setup2T>
class HTSettingsSheet : public CTwoPageSheet<Sheet, Driver, MainT, Setup1T> {
    using Base = CTwoPageSheet<Sheet, Driver, MainT, Setup1T>;

public:
    HTSettingsSheet(wxWindow* parent, int captionId) : Base(parent, captionId) {
        m_pSetup2 = new Setup2T(this->GetBookCtrl(), static_cast<Sheet&>(*this));
        this->GetBookCtrl()->AddPage(m_pSetup2, U("Дополнительные настройки"));
        this->GetBookCtrl()->Bind(wxEVT_BOOKCTRL_PAGE_CHANGED, &HTSettingsSheet::OnPageChanged, this);
    }

    void PagesFromDevice() {
        this->m_pSetup->LoadFromDevice();
        m_pSetup2->LoadFromDevice();
    }

    void PagesToDevice() {
        this->m_pSetup->SaveToDevice();
        m_pSetup2->SaveToDevice();
    }

    // Checks both setup pages and writes them; with close the sheet ends
    // with OK. A failing check brings its page to the front and writes nothing.
    void Apply(bool close) {
        if (const auto refusal = this->m_pSetup->Check()) {
            this->ActivatePage(this->m_pSetup);
            this->m_pSetup->ShowRefusal(*refusal);
            return;
        }
        if (const auto refusal = m_pSetup2->Check(this->m_pSetup->GetValues().dose)) {
            this->ActivatePage(m_pSetup2);
            m_pSetup2->ShowRefusal(*refusal);
            return;
        }
        PagesToDevice();
        this->m_pMain->FillSampleList();
        this->Finish(close);
    }

    Setup1T& Setup1() { return *this->m_pSetup; }
    Setup2T& Setup2() { return *m_pSetup2; }

private:
    // The second setup page refreshes itself when it comes to the front.
    void OnPageChanged(wxBookCtrlEvent& event) {
        event.Skip();
        const int now = event.GetSelection();
        if (now != wxNOT_FOUND && this->GetBookCtrl()->GetPage(static_cast<size_t>(now)) == m_pSetup2)
            m_pSetup2->OnSetActive();
    }

    Setup2T* m_pSetup2;
};
