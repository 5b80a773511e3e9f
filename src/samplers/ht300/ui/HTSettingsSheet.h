// The sheet of the HT300/HT310L and HT3100A settings windows: the main page
// and the two setup pages, the main page's timer run only while it is in
// front, and OK/Apply that check both setup pages in order, bring a failing
// one to the front and write nothing then, or write both into the driver
// (sending nothing) and rebuild the sample list.
#pragma once
#include <wx/bookctrl.h>

#include "base/StringTable.h"
#include "ui/PropertySheetMy.h"

template <class Sheet, class Driver, class MainT, class Setup1T, class Setup2T>
class HTSettingsSheet : public CPropertySheetMy {
public:
    HTSettingsSheet(wxWindow* parent, int captionId) : CPropertySheetMy(parent, captionId) {
        // These settings are not part of a method.
        ShowMethodButtons(false);
        Sheet& sheet = static_cast<Sheet&>(*this);
        m_pMain = new MainT(GetBookCtrl(), sheet);
        GetBookCtrl()->AddPage(m_pMain, U("Общие"));
        m_pSetup1 = new Setup1T(GetBookCtrl(), sheet);
        GetBookCtrl()->AddPage(m_pSetup1, U("Основные настройки"));
        m_pSetup2 = new Setup2T(GetBookCtrl(), sheet);
        GetBookCtrl()->AddPage(m_pSetup2, U("Дополнительные настройки"));
        GetBookCtrl()->Bind(wxEVT_BOOKCTRL_PAGE_CHANGED, &HTSettingsSheet::OnPageChanged, this);
    }

    // Binds the driver, loads the pages from it and runs the sheet; its result.
    int DoModalForDevice(Driver* driver) {
        m_pDriver = driver;
        PagesFromDevice();
        const int result = ShowModal();
        m_pMain->OnKillActive();
        return result;
    }

    void PagesFromDevice() {
        m_pSetup1->LoadFromDevice();
        m_pSetup2->LoadFromDevice();
    }

    void PagesToDevice() {
        m_pSetup1->SaveToDevice();
        m_pSetup2->SaveToDevice();
    }

    // Checks both setup pages and writes them; with close the sheet ends
    // with OK. A failing check brings its page to the front and writes nothing.
    void Apply(bool close) {
        if (const auto refusal = m_pSetup1->Check()) {
            ShowPage(m_pSetup1);
            m_pSetup1->ShowRefusal(*refusal);
            return;
        }
        if (const auto refusal = m_pSetup2->Check(m_pSetup1->GetValues().dose)) {
            ShowPage(m_pSetup2);
            m_pSetup2->ShowRefusal(*refusal);
            return;
        }
        PagesToDevice();
        m_pMain->FillSampleList();
        SetModified(false);
        if (close)
            CPropertySheetMy::OnOK();
        else
            CPropertySheetMy::OnApplyNow();
    }

    bool OnInitDialog() override {
        m_pMain->InitPage();
        m_pSetup1->InitPage();
        CPropertySheetMy::OnInitDialog();
        SetModified(false);
        if (GetBookCtrl()->GetCurrentPage() == m_pMain) m_pMain->OnSetActive();
        return true;
    }
    void OnOK() override { Apply(true); }
    void OnApplyNow() override { Apply(false); }

    Driver* GetDriver() const { return m_pDriver; }
    MainT& MainPage() { return *m_pMain; }
    Setup1T& Setup1() { return *m_pSetup1; }
    Setup2T& Setup2() { return *m_pSetup2; }

private:
    void OnPageChanged(wxBookCtrlEvent& event) {
        event.Skip();
        wxBookCtrlBase* book = GetBookCtrl();
        const int old = event.GetOldSelection(), now = event.GetSelection();
        if (old != wxNOT_FOUND && book->GetPage(static_cast<size_t>(old)) == m_pMain) m_pMain->OnKillActive();
        if (now == wxNOT_FOUND) return;
        wxWindow* page = book->GetPage(static_cast<size_t>(now));
        if (page == m_pMain) m_pMain->OnSetActive();
        if (page == m_pSetup2) m_pSetup2->OnSetActive();
    }

    void ShowPage(wxWindow* page) {
        GetBookCtrl()->SetSelection(static_cast<size_t>(GetBookCtrl()->FindPage(page)));
    }

    Driver* m_pDriver = nullptr;
    MainT* m_pMain;
    Setup1T* m_pSetup1;
    Setup2T* m_pSetup2;
};
