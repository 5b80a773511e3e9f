// What the settings pages of the HT300/HT310L and HT3100A sheets share: the
// setup page that reads its number edits, choices and check boxes into its
// values on every change and marks the sheet modified, the refusal shown
// with the focus on its control; the two setup pages themselves ("Основные
// настройки" and "Дополнительные настройки") over a driver's configuration,
// whose differences each sheet gives (its values, its extra controls, the
// rows of its injection washes); and the makers of their controls.
#pragma once
#include <functional>
#include <optional>
#include <utility>
#include <vector>

#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/panel.h>
#include <wx/sizer.h>
#include <wx/textctrl.h>

#include "base/Prompt.h"
#include "samplers/ht/HtPages.h"
#include "ui/PropertySheetMy.h"

class CSerialADC;
class wxImageList;
class wxStaticBoxSizer;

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
// The devices of the driver's list (none without a list).
int DeviceCount(const CSerialADC* driver);
bool SetText(wxWindow* page, int id, const wxString& text);
// A list column's width: the one asked, or more where its title needs it.
int ColumnWidth(const wxWindow* list, const wxString& title, int width);
// The sample list's marks: in work (index 0) and not (1).
wxImageList* NewMarkImages();

// A row of a group of "Дополнительные настройки": its label, one control
// and a second one or none; the label takes labelId.
using WashRow = std::function<void(const char* label, wxWindow* first, wxWindow* second, int labelId)>;
// The page's groups: "Промывка при дозировании" with the rows the sheet
// gives (controls made in box), then "Устранение пузырьков", "Ручная
// промывка" and the internal standard.
wxSizer* BuildSetup2Controls(wxWindow* page, const std::function<void(wxWindow* box, const WashRow& row)>& washRows);

}  // namespace htui

template <class Values>
class HTSetupPage : public wxPanel {
public:
    // The page's choices and check boxes and the fields they hold.
    using Choices = std::vector<std::pair<int, int Values::*>>;
    using Boxes = std::vector<std::pair<int, bool Values::*>>;

    HTSetupPage(wxWindow* parent, CPropertySheetMy& sheet, const std::vector<HTPageEdit<Values>>& edits,
                Choices choices = {}, Boxes boxes = {})
        : wxPanel(parent), m_sheet(sheet), m_edits(edits), m_choices(std::move(choices)), m_boxes(std::move(boxes)) {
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
    // A choice's selection into the field; none keeps it.
    void TakeChoice(int id, int& field) const {
        const int s = wxStaticCast(FindWindow(id), wxChoice)->GetSelection();
        if (s != wxNOT_FOUND) field = s;
    }
    void SelectChoice(int id, int index) const {
        auto* c = wxStaticCast(FindWindow(id), wxChoice);
        c->SetSelection(index >= 0 && index < static_cast<int>(c->GetCount()) ? index : wxNOT_FOUND);
    }
    // The values into the edits, choices and boxes (no change is taken
    // meanwhile), then the page's own controls.
    void ValuesToControls() {
        m_bFilling = true;
        for (const auto& [id, field] : m_choices) SelectChoice(id, m_values.*field);
        for (const auto& [id, field] : m_boxes) wxStaticCast(FindWindow(id), wxCheckBox)->SetValue(m_values.*field);
        for (const auto& e : m_edits)
            Edit(e.control)->ChangeValue(e.real ? HTEditText(m_values.*e.real) : HTEditText(m_values.*e.whole));
        OwnValuesToControls();
        m_bFilling = false;
        ShowByValues();
    }
    // Every change: the edits (a text that is no number yet keeps its
    // field), the choices and boxes, the page's own controls, the sheet modified.
    void TakeControls() {
        if (m_bFilling) return;
        for (const auto& e : m_edits) ReadHTEdit(m_values, e, Edit(e.control)->GetValue());
        for (const auto& [id, field] : m_choices) TakeChoice(id, m_values.*field);
        for (const auto& [id, field] : m_boxes) m_values.*field = wxStaticCast(FindWindow(id), wxCheckBox)->GetValue();
        TakeOwnControls();
        ShowByValues();
        m_sheet.SetModified(true);
    }
    // The page's controls beyond the tables (filling), and what depends on the values.
    virtual void OwnValuesToControls() {}
    virtual void TakeOwnControls() {}
    // What the page shows or hides by its values.
    virtual void ShowByValues() {}

    CPropertySheetMy& m_sheet;
    const std::vector<HTPageEdit<Values>>& m_edits;
    const Choices m_choices;
    const Boxes m_boxes;
    Values m_values;
    bool m_bFilling = false;
};

// "Основные настройки" over the driver's configuration: the dose, speeds
// and times, the linked device, the injector mode and the channel rows of
// its injectors, and what else the sheet's values hold (its boxes).
template <class Values, class Driver>
class HTSetup1Page : public HTSetupPage<Values> {
    using Base = HTSetupPage<Values>;

public:
    HTSetup1Page(wxWindow* parent, CPropertySheetMy& sheet, const std::vector<HTPageEdit<Values>>& edits,
                 typename Base::Boxes boxes = {})
        : Base(parent, sheet, edits, {{IDC_HT300_DEVICE, &Values::device}, {IDC_HT300_INJECTORS, &Values::injectors}},
               std::move(boxes)) {}

    void InitPage() {
        htui::FillDeviceChoice(this, TheDriver());
        this->ValuesToControls();
    }
    void LoadFromDevice() {
        if (Driver* driver = TheDriver()) this->m_values = Values::FromConfig(*driver->GetUserConfig());
    }
    void SaveToDevice() {
        if (Driver* driver = TheDriver()) driver->WithConfig([this](auto& config) { this->m_values.ToConfig(config); });
    }
    std::optional<HTPageRefusal> Check() {
        if (auto refusal = this->ReadEdits()) return refusal;
        Driver* driver = TheDriver();
        if (!driver) return std::nullopt;
        return ValidateHT300Setup1(this->m_values, driver->GetStatus().syringeVolume,
                                   htui::DeviceCount(driver));
    }

protected:
    virtual Driver* TheDriver() const = 0;
    void OwnValuesToControls() override { htui::ChannelsToBoxes(this, this->m_values); }
    void TakeOwnControls() override { htui::BoxesToChannels(this, this->m_values); }
    void ShowByValues() override { htui::ShowChannelRows(this, this->m_values.injectors); }
};

// "Дополнительные настройки" over the driver's configuration: the washes,
// bubbles, manual wash and internal standard, with the injection washes'
// rows and choices the sheet gives. The internal standard with the dose is
// checked always when standardAlways, else only while it is in use.
template <class Values, class Driver>
class HTSetup2Page : public HTSetupPage<Values> {
    using Base = HTSetupPage<Values>;

public:
    HTSetup2Page(wxWindow* parent, CPropertySheetMy& sheet, const std::vector<HTPageEdit<Values>>& edits,
                 typename Base::Choices washChoices, bool standardAlways,
                 const std::function<void(wxWindow* box, const htui::WashRow& row)>& washRows)
        : Base(parent, sheet, edits, WithCommonChoices(std::move(washChoices)), {{IDC_HT300_USE_IS, &Values::useIS}}),
          m_bStandardAlways(standardAlways) {
        this->SetSizer(htui::BuildSetup2Controls(this, washRows));
    }

    void LoadFromDevice() {
        if (Driver* driver = TheDriver()) this->m_values = Values::FromConfig(*driver->GetUserConfig());
        OnSetActive();
        this->ValuesToControls();
    }
    void SaveToDevice() {
        if (Driver* driver = TheDriver()) driver->WithConfig([this](auto& config) { this->m_values.ToConfig(config); });
    }
    // Fills the internal-standard vials from the driver's sample list.
    void OnSetActive() {
        auto* vials = wxStaticCast(this->FindWindow(IDC_HT300_IS_VIAL), wxChoice);
        std::vector<wxString> names;
        if (Driver* driver = TheDriver())
            for (int i = 0; i < driver->GetSampleCount(); ++i) names.push_back(driver->GetSampleName(i));
        this->m_bFilling = true;
        vials->Clear();
        for (const wxString& text : HTVialChoiceTexts(names)) vials->Append(text);
        this->SelectChoice(IDC_HT300_IS_VIAL, this->m_values.isVial);
        this->m_bFilling = false;
    }
    std::optional<HTPageRefusal> Check(double dose) {
        if (auto refusal = this->ReadEdits()) return refusal;
        Driver* driver = TheDriver();
        if (!driver) return std::nullopt;
        return ValidateHT300Setup2(this->m_values, dose, driver->GetStatus().syringeVolume, m_bStandardAlways);
    }

protected:
    virtual Driver* TheDriver() const = 0;

private:
    static typename Base::Choices WithCommonChoices(typename Base::Choices choices) {
        for (const auto& common : typename Base::Choices{{IDC_HT300_PRE_SOLVENT, &Values::preSolvent},
                                                         {IDC_HT300_POST_SOLVENT, &Values::postSolvent},
                                                         {IDC_HT300_WASH_MODE, &Values::washMode},
                                                         {IDC_HT300_BUBBLE_STROKES, &Values::bubbleStrokes},
                                                         {IDC_HT300_BUBBLE_DELAY, &Values::bubbleDelay},
                                                         {IDC_HT300_HAND_SOLVENT, &Values::handWashSolvent},
                                                         {IDC_HT300_HAND_COUNT, &Values::handWashCount},
                                                         {IDC_HT300_IS_VIAL, &Values::isVial}})
            choices.push_back(common);
        return choices;
    }

    const bool m_bStandardAlways;
};
