// The sheet of a sampler's settings window with two pages, "Общие" (the
// operator's page, whose refresh timer runs only while it is in front) and
// "Основные настройки" (the sampler's parameters). The sheet binds the
// driver, loads the pages from it when it opens and runs modally; OK and
// Apply go to the derived sheet's Apply (close), which checks and writes.
// Sheet derives from this template and provides PagesFromDevice and
// Apply; MainT has InitPage, OnSetActive and OnKillActive, SetupT InitPage;
// both are made with (parent, Sheet&).
#pragma once
#include <wx/bookctrl.h>

#include "base/StringTable.h"
#include "ui/PropertySheetMy.h"

template <class Sheet, class Driver, class MainT, class SetupT>
class CTwoPageSheet : public CPropertySheetMy {
public:
    CTwoPageSheet(wxWindow* parent, int captionId) : CPropertySheetMy(parent, captionId) {
        // A sampler's settings are not kept in methods.
        ShowMethodButtons(false);
        Sheet& sheet = static_cast<Sheet&>(*this);
        m_pMain = new MainT(GetBookCtrl(), sheet);
        GetBookCtrl()->AddPage(m_pMain, U("Общие"));
        m_pSetup = new SetupT(GetBookCtrl(), sheet);
        GetBookCtrl()->AddPage(m_pSetup, U("Основные настройки"));
        GetBookCtrl()->Bind(wxEVT_BOOKCTRL_PAGE_CHANGED, &CTwoPageSheet::OnPageChanged, this);
    }

    // Binds the driver, loads the pages from it and runs the sheet; its result.
    int DoModalForDevice(Driver* driver) {
        m_pDriver = driver;
        static_cast<Sheet&>(*this).PagesFromDevice();
        const int result = ShowModal();
        m_pMain->OnKillActive();
        return result;
    }

    bool OnInitDialog() override {
        m_pMain->InitPage();
        m_pSetup->InitPage();
        CPropertySheetMy::OnInitDialog();
        SetModified(false);
        if (GetBookCtrl()->GetCurrentPage() == m_pMain) m_pMain->OnSetActive();
        return true;
    }
    void OnOK() override { static_cast<Sheet&>(*this).Apply(true); }
    void OnApplyNow() override { static_cast<Sheet&>(*this).Apply(false); }

    Driver* GetDriver() const { return m_pDriver; }
    void SetDriver(Driver* driver) { m_pDriver = driver; }
    MainT& MainPage() { return *m_pMain; }
    SetupT& SetupPage() { return *m_pSetup; }
    // Brings the page to the front.
    void ActivatePage(wxWindow* page) {
        const int index = GetBookCtrl()->FindPage(page);
        if (index != wxNOT_FOUND) GetBookCtrl()->SetSelection(static_cast<size_t>(index));
    }

protected:
    // Apply's end: with close the sheet ends with OK.
    void Finish(bool close) {
        SetModified(false);
        if (close)
            CPropertySheetMy::OnOK();
        else
            CPropertySheetMy::OnApplyNow();
    }

    MainT* m_pMain;
    SetupT* m_pSetup;

private:
    void OnPageChanged(wxBookCtrlEvent& event) {
        event.Skip();
        wxBookCtrlBase* book = GetBookCtrl();
        const int old = event.GetOldSelection(), now = event.GetSelection();
        if (old != wxNOT_FOUND && book->GetPage(static_cast<size_t>(old)) == m_pMain) m_pMain->OnKillActive();
        if (now != wxNOT_FOUND && book->GetPage(static_cast<size_t>(now)) == m_pMain) m_pMain->OnSetActive();
    }

    Driver* m_pDriver = nullptr;
};
