/*
 * Supplies the HT300-specific parts of a shared three-page sheet and hooks that sheet into the
 * device kinds. The installed lambda turns the generic device into an HT300 and runs a modal sheet
 * on it. The sheet keeps the driver pointer and the pages fetch it from there, so they have no
 * driver until DoModalForDevice has set it.
 */
#include "samplers/ht300/ui/HT300Settings.h"

#include "base/StringTable.h"
#include "devices/DeviceKinds.h"
#include "method/blocks/DeviceKindId.h"

using namespace htui;

namespace {

constexpr int kCaption = 506;  // "Настройки дозатора"

}  // namespace

// ---- "Общие" ----------------------------------------------------------------------------

HT300Main::HT300Main(wxWindow* parent, HT300Settings& sheet)
    : HTMainPage(parent, sheet, wxSize(380, 260), IDC_RUN_STATE,
                 U("Ожидание готовности хроматографа 2, дальний испаритель")) {
    // The order must match RowTexts, which returns the name first and the vial number second.
    SetColumns({{U("Проба"), 300}, {U("Виала"), 45}});
}

CHtRun* HT300Main::Driver() const { return static_cast<HT300Settings&>(m_sheet).GetDriver(); }

// The base page is set up first; the list and the status are then filled from the driver the sheet
// already holds.
void HT300Main::InitPage() {
    HTMainPage::InitPage();
    FillSampleList();
    ShowStatus();
}

std::vector<wxString> HT300Main::RowTexts(const CHtRun::Vial& vial, int index) const {
    return {vial.name, wxString::Format("%d", index)};
}

// ---- "Основные настройки" ---------------------------------------------------------------

HT300Setup1::HT300Setup1(wxWindow* parent, HT300Settings& sheet) : HTSetup1Page(parent, sheet, HT300Setup1Edits()) {
    SetSizer(BuildSetup1Controls(this));
}

HT300* HT300Setup1::TheDriver() const { return static_cast<HT300Settings&>(m_sheet).GetDriver(); }

// ---- "Дополнительные настройки" ---------------------------------------------------------

HT300Setup2::HT300Setup2(wxWindow* parent, HT300Settings& sheet)
    : HTSetup2Page(parent, sheet, HT300Setup2Edits(), {{IDC_HT300_WASH_COUNT, &HT300Setup2Values::washCount}}, true,
                   [](wxWindow* box, const WashRow& row) {
                       // The choices run from "0" to "15", so the selected index is the wash count
                       // itself.
                       row("Количество промывок", NewChoice(box, IDC_HT300_WASH_COUNT, Counts()), nullptr, wxID_ANY);
                       row("Перед дозированием", NewChoice(box, IDC_HT300_PRE_SOLVENT, Solvents(4)),
                           NewEdit(box, IDC_HT300_PRE_VOLUME), wxID_ANY);
                       row("Промывка пробой", NewEdit(box, IDC_HT300_RINSE_VOLUME), nullptr, wxID_ANY);
                       row("После дозирования", NewChoice(box, IDC_HT300_POST_SOLVENT, Solvents(4)),
                           NewEdit(box, IDC_HT300_POST_VOLUME), wxID_ANY);
                       // Index 0 washes before every injection, index 1 before every new sample;
                       // swapping the texts would swap the stored meaning.
                       row("Режим промывки",
                           NewChoice(box, IDC_HT300_WASH_MODE,
                                     {U("Перед каждой посадкой"), U("Перед каждой новой пробой")}),
                           nullptr, wxID_ANY);
                   }) {}

HT300* HT300Setup2::TheDriver() const { return static_cast<HT300Settings&>(m_sheet).GetDriver(); }

// ---- The sheet --------------------------------------------------------------------------

HT300Settings::HT300Settings(wxWindow* parent) : HTSettingsSheet(parent, kCaption) {}

void InstallHT300Windows() {
    // HT310L derives from HT300, so the cast accepts both kinds. A driver of another class gives
    // 0, the same result as a cancelled sheet.
    auto show = [](CSerialADC& device) {
        auto* driver = dynamic_cast<HT300*>(&device);
        if (!driver) return 0;
        HT300Settings sheet(nullptr);
        return sheet.DoModalForDevice(driver) == wxID_OK ? 1 : 0;
    };
    GetDeviceKinds().SetSettingsWindow(DeviceHT300, show);
    GetDeviceKinds().SetSettingsWindow(DeviceHT310L, show);
}
