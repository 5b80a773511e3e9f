// The settings window of the HT300 and HT310L autosamplers, also their
// operator's console: the page "Общие" starts and stops a series, runs a
// manual wash, shows the sampler's state and holds the sample list (a click
// on a row's icon marks it for work, a double click on its name edits it);
// "Основные настройки" and "Дополнительные настройки" edit the run
// parameters. The list writes into the driver at once; OK and Apply check
// both setup pages and write them, sending nothing to the sampler. The
// pages are the HT sheets' (ht/ui); this says the HT300's columns, texts
// and injection washes.
#pragma once
#include "samplers/ht/ui/HtMainPage.h"
#include "samplers/ht/ui/HtSettingsSheet.h"
#include "samplers/ht/ui/HtSetupPage.h"
#include "samplers/ht300/HT300.h"
#include "samplers/ht/HtPages.h"

class HT300Settings;

// "Общие".
class HT300Main : public HTMainPage {
public:
    HT300Main(wxWindow* parent, HT300Settings& sheet);
    void InitPage() override;

private:
    CHtRun* Driver() const override;
    std::vector<wxString> RowTexts(const CHtRun::Vial& vial, int index) const override;
};

// "Основные настройки".
class HT300Setup1 : public HTSetup1Page<HT300Setup1Values, HT300> {
public:
    HT300Setup1(wxWindow* parent, HT300Settings& sheet);

private:
    HT300* TheDriver() const override;
};

// "Дополнительные настройки".
class HT300Setup2 : public HTSetup2Page<HT300Setup2Values, HT300> {
public:
    HT300Setup2(wxWindow* parent, HT300Settings& sheet);

private:
    HT300* TheDriver() const override;
};

class HT300Settings : public HTSettingsSheet<HT300Settings, HT300, HT300Main, HT300Setup1, HT300Setup2> {
public:
    explicit HT300Settings(wxWindow* parent);
};

// Installs the sheet as the settings window of the HT300 and HT310L kinds.
void InstallHT300Windows();
