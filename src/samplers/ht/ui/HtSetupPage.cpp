/*
 * Builds the controls of two setup pages and holds the helpers that fill, read and show them, as
 * free functions without shared state. The controls are tied together by window id: a builder
 * creates them and later functions look them up on the same page, so the builder has to run first.
 * Each builder returns a sizer that the caller still has to put to use. The sample marks, label
 * update and column width used by the main page are here too.
 */
#include "samplers/ht/ui/HtSetupPage.h"

#include <algorithm>

#include <wx/checkbox.h>
#include <wx/dcmemory.h>
#include <wx/imaglist.h>
#include <wx/sizer.h>
#include <wx/statbox.h>
#include <wx/stattext.h>

#include "base/StringTable.h"
#include "devices/ADCManager.h"
#include "devices/SerialADC.h"
#include "samplers/common/LinkedInstrument.h"

namespace htui {

namespace {

wxSizerFlags LabelFlags() { return wxSizerFlags().CentreVertical(); }

// A filled green circle for a sample in work, an empty grey ring for one that is not.
wxBitmap MarkBitmap(bool inWork) {
    wxBitmap bitmap(16, 16, 24);
    wxMemoryDC dc(bitmap);
    // White is the background and also the mask colour below, so the corners, and the inside of
    // the idle ring, come out transparent.
    dc.SetBackground(*wxWHITE_BRUSH);
    dc.Clear();
    dc.SetPen(wxPen(inWork ? wxColour(0, 120, 0) : wxColour(150, 150, 150), 2));
    dc.SetBrush(inWork ? wxBrush(wxColour(60, 190, 60)) : *wxWHITE_BRUSH);
    dc.DrawCircle(8, 8, 5);
    // The bitmap has to leave the DC before a mask is made from it.
    dc.SelectObject(wxNullBitmap);
    bitmap.SetMask(new wxMask(bitmap, *wxWHITE));
    return bitmap;
}

}  // namespace

wxChoice* NewChoice(wxWindow* parent, int id, const std::vector<wxString>& items) {
    auto* c = new wxChoice(parent, id);
    for (const wxString& item : items) c->Append(item);
    return c;
}

// Text and position agree from 0 to 15, so a selection index is the count itself.
std::vector<wxString> Counts() {
    std::vector<wxString> items;
    for (int n = 0; n <= 15; ++n) items.push_back(wxString::Format("%d", n));
    return items;
}

std::vector<wxString> Solvents(int count) {
    std::vector<wxString> items;
    for (int n = 0; n < count; ++n) items.push_back(wxString(static_cast<char>('A' + n)));
    return items;
}

wxTextCtrl* NewEdit(wxWindow* parent, int id) {
    return new wxTextCtrl(parent, id, wxString(), wxDefaultPosition, parent->FromDIP(wxSize(70, -1)));
}

wxSizer* BuildSetup1Controls(wxWindow* page) {
    auto* grid = new wxFlexGridSizer(3, page->FromDIP(wxSize(8, 5)));
    grid->AddGrowableCol(0);
    // Each call adds exactly three cells, an empty unit included, because the grid places cells by
    // order alone.
    auto edit = [&](const char* text, int id, const char* unit, int labelId = wxID_ANY) {
        grid->Add(new wxStaticText(page, labelId, U(text)), LabelFlags());
        grid->Add(NewEdit(page, id), wxSizerFlags().Expand());
        grid->Add(new wxStaticText(page, wxID_ANY, U(unit)), LabelFlags());
    };
    edit("Объём дозы (мкл)", IDC_HT300_DOSE, "");
    edit("Количество дозирований в серии", IDC_HT300_REPEAT, "", IDC_HT300_REPEAT_LABEL);
    edit("Скорость набора пробы", IDC_HT300_ASP_SPEED, "мкл/сек");
    edit("Скорость дозирования", IDC_HT300_INJ_SPEED, "мкл/сек");
    edit("Время внутри испарителя перед дозированием", IDC_HT300_PRE_TIME, "сек");
    edit("Время внутри испарителя после дозирования", IDC_HT300_POST_TIME, "сек");

    auto* choices = new wxFlexGridSizer(2, page->FromDIP(wxSize(8, 5)));
    choices->AddGrowableCol(1);
    choices->Add(new wxStaticText(page, wxID_ANY, U("Прибор")), LabelFlags());
    // Left empty here; FillDeviceChoice adds the devices.
    choices->Add(new wxChoice(page, IDC_HT300_DEVICE), wxSizerFlags().Expand());
    choices->Add(new wxStaticText(page, wxID_ANY, U("Выбор испарителя для дозирования")), LabelFlags());
    // The order fits the numbers ShowChannelRows tests: 0 near, 1 far, 2 and 3 both.
    choices->Add(NewChoice(page, IDC_HT300_INJECTORS, {U("Ближний"), U("Дальний"), U("Оба"), U("Оба (выс.произв)")}),
                 wxSizerFlags().Expand());
    for (const int injector : {0, 1}) {
        choices->Add(new wxStaticText(page, injector ? IDC_HT300_FAR_ROW : IDC_HT300_NEAR_ROW,
                                      U(injector ? "Запуск каналов для дальнего испарителя"
                                                 : "Запуск каналов для ближнего испарителя")),
                     LabelFlags());
        auto* row = new wxBoxSizer(wxHORIZONTAL);
        const int first = injector ? IDC_HT300_FAR_CHANNEL1 : IDC_HT300_NEAR_CHANNEL1;
        for (int c = 0; c < 4; ++c)
            row->Add(new wxCheckBox(page, first + c, wxString::Format("%d", c + 1)), wxSizerFlags().Border(wxRIGHT));
        choices->Add(row, LabelFlags());
    }

    auto* all = new wxBoxSizer(wxVERTICAL);
    all->Add(grid, wxSizerFlags().Expand().Border());
    all->Add(choices, wxSizerFlags().Expand().Border());
    return all;
}

// 0 shows the near row alone, 1 the far row alone, and other numbers both, including the -1 of a
// choice with nothing selected.
void ShowChannelRows(wxWindow* page, int injectors) {
    const bool near = injectors != 1, far = injectors != 0;
    page->FindWindow(IDC_HT300_NEAR_ROW)->Show(near);
    page->FindWindow(IDC_HT300_FAR_ROW)->Show(far);
    for (int c = 0; c < 4; ++c) {
        page->FindWindow(IDC_HT300_NEAR_CHANNEL1 + c)->Show(near);
        page->FindWindow(IDC_HT300_FAR_CHANNEL1 + c)->Show(far);
    }
    // Hidden controls take no room in a sizer, so the rows close up here.
    page->Layout();
}

// Boxes are found by arithmetic on the first near id: injector 1 with c = 2 gives
// IDC_HT300_NEAR_CHANNEL1 + 6. The eight ids must therefore run on without a gap, the far four
// right after the near four.
void ChannelsToBoxes(wxWindow* page, const HT300Setup1Values& v) {
    for (int injector = 0; injector < 2; ++injector)
        for (int c = 0; c < 4; ++c)
            wxStaticCast(page->FindWindow(IDC_HT300_NEAR_CHANNEL1 + 4 * injector + c), wxCheckBox)
                ->SetValue(v.channels[injector][c]);
}

// Boxes in a hidden row are read too, so their ticks are kept in v.
void BoxesToChannels(wxWindow* page, HT300Setup1Values& v) {
    for (int injector = 0; injector < 2; ++injector)
        for (int c = 0; c < 4; ++c)
            v.channels[injector][c] =
                wxStaticCast(page->FindWindow(IDC_HT300_NEAR_CHANNEL1 + 4 * injector + c), wxCheckBox)->GetValue();
}

// Clears the list even without a driver or manager, and with it the selection, which has to be set
// again afterwards.
void FillDeviceChoice(wxWindow* page, const CSerialADC* driver) {
    auto* devices = wxStaticCast(page->FindWindow(IDC_HT300_DEVICE), wxChoice);
    devices->Clear();
    if (driver && driver->GetManager())
        for (const wxString& text : samplers::DeviceChoiceTexts(*driver->GetManager())) devices->Append(text);
}

int DeviceCount(const CSerialADC* driver) {
    return driver && driver->GetManager() ? driver->GetManager()->GetDeviceCount() : 0;
}

// True only when the label had to change, which lets ShowStatus skip the layout; a missing control
// and an equal text both give false and touch nothing.
bool SetText(wxWindow* page, int id, const wxString& text) {
    wxWindow* w = page->FindWindow(id);
    if (!w || w->GetLabel() == text) return false;
    w->SetLabel(text);
    return true;
}

// The title may widen a column but not narrow it: at 100% scale a 70 pixel title needs 86, so a
// width of 60 becomes 86 and 100 stays.
int ColumnWidth(const wxWindow* list, const wxString& title, int width) {
    return std::max(width, list->GetTextExtent(title).x + list->FromDIP(16));
}

// washRows is called once, during the build, to fill the first group. Its controls must be
// children of the box it receives, since the row function takes the label's parent from the first
// control.
wxSizer* BuildSetup2Controls(wxWindow* page, const std::function<void(wxWindow* box, const WashRow& row)>& washRows) {
    auto group = [page](const char* title) {
        auto* box = new wxStaticBoxSizer(wxVERTICAL, page, U(title));
        auto* grid = new wxFlexGridSizer(3, page->FromDIP(wxSize(8, 5)));
        grid->AddGrowableCol(0);
        box->Add(grid, wxSizerFlags().Expand().Border());
        return std::pair(box, grid);
    };
    auto rowOf = [](wxFlexGridSizer* grid) {
        // grid is captured by value: rowOf's parameter is gone when the returned function runs.
        return [grid](const char* label, wxWindow* first, wxWindow* second, int labelId) {
            grid->Add(new wxStaticText(first->GetParent(), labelId, U(label)), LabelFlags());
            grid->Add(first, wxSizerFlags().Expand());
            // A row without a second control still needs a third cell, or the next label would
            // move up into it.
            if (second)
                grid->Add(second, wxSizerFlags().Expand());
            else
                grid->AddSpacer(0);
        };
    };

    auto [injection, washGrid] = group("Промывка при дозировании");
    washRows(injection->GetStaticBox(), rowOf(washGrid));

    auto [bubbles, bubbleGrid] = group("Устранение пузырьков");
    wxWindow* box = bubbles->GetStaticBox();
    const WashRow bubbleRow = rowOf(bubbleGrid);
    bubbleRow("Количество качков", NewChoice(box, IDC_HT300_BUBBLE_STROKES, Counts()), nullptr, wxID_ANY);
    bubbleRow("Задержка между качками", NewChoice(box, IDC_HT300_BUBBLE_DELAY, Counts()), nullptr, wxID_ANY);

    auto [hand, handGrid] = group("Ручная промывка");
    box = hand->GetStaticBox();
    const WashRow handRow = rowOf(handGrid);
    handRow("Раствор", NewChoice(box, IDC_HT300_HAND_SOLVENT, Solvents(4)), NewEdit(box, IDC_HT300_HAND_VOLUME),
            wxID_ANY);
    handRow("Количество промывок", NewChoice(box, IDC_HT300_HAND_COUNT, Counts()), nullptr, wxID_ANY);

    auto* standard = new wxFlexGridSizer(2, page->FromDIP(wxSize(8, 5)));
    standard->AddGrowableCol(1);
    standard->Add(new wxCheckBox(page, IDC_HT300_USE_IS, U("Использовать внутренний стандарт")), LabelFlags());
    standard->AddSpacer(0);
    standard->Add(new wxStaticText(page, wxID_ANY, U("Пробирка для внутреннего стандарта")), LabelFlags());
    standard->Add(new wxChoice(page, IDC_HT300_IS_VIAL), wxSizerFlags().Expand());
    standard->Add(new wxStaticText(page, wxID_ANY, U("Объём внутреннего стандарта")), LabelFlags());
    standard->Add(NewEdit(page, IDC_HT300_IS_VOLUME));

    auto* all = new wxBoxSizer(wxVERTICAL);
    all->Add(injection, wxSizerFlags().Expand().Border());
    all->Add(bubbles, wxSizerFlags().Expand().Border(wxLEFT | wxRIGHT));
    all->Add(hand, wxSizerFlags().Expand().Border());
    all->Add(standard, wxSizerFlags().Expand().Border());
    return all;
}

// The order is the icon number: 0 in work, 1 idle, as in HTMainPage's enum. The caller owns the
// new list.
wxImageList* NewMarkImages() {
    auto* icons = new wxImageList(16, 16, true, 2);
    icons->Add(MarkBitmap(true));
    icons->Add(MarkBitmap(false));
    return icons;
}

}  // namespace htui
