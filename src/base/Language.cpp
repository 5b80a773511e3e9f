/*
 * Switches the process locale and the LANGUAGE variable to Russian and puts both back on
 * destruction. Start and the destructor both end by setting LC_NUMERIC to "C", because changing
 * the whole locale also changes the decimal separator.
 */
#include "base/Language.h"

#include <clocale>

#include <wx/intl.h>
#include <wx/log.h>
#include <wx/utils.h>

CProgramLanguage::CProgramLanguage() = default;

CProgramLanguage::~CProgramLanguage() {
    // The wxLocale goes first: its destructor restores the previous locale, numeric category
    // included, so LC_NUMERIC has to be set after it.
    m_locale.reset();
    if (m_bLanguageSet) {
        // An empty saved value stands for both an unset and an empty LANGUAGE; either one ends up
        // unset.
        if (m_oldLanguage.empty())
            wxUnsetEnv("LANGUAGE");
        else
            wxSetEnv("LANGUAGE", m_oldLanguage);
    }
    std::setlocale(LC_NUMERIC, "C");
}

wxArrayString CProgramLanguage::Start() {
    wxArrayString problems;
    if (!wxLocale::IsAvailable(wxLANGUAGE_RUSSIAN)) {
        problems.Add(wxString::FromUTF8(
            "Русская локаль ru_RU.UTF-8 не установлена: окна GTK и даты будут на языке системы "
            "(установите пакет locales и создайте локаль ru_RU.UTF-8)"));
        std::setlocale(LC_NUMERIC, "C");
        return problems;
    }
    // GTK's messages follow LANGUAGE before the locale, when it is set.
    m_bLanguageSet = true;
    wxGetEnv("LANGUAGE", &m_oldLanguage);
    wxSetEnv("LANGUAGE", "ru_RU:ru");
    m_locale = std::make_unique<wxLocale>();
    {
        wxLogNull quiet;  // a missing catalogue is reported below, not in a message box
        m_bRussian = m_locale->Init(wxLANGUAGE_RUSSIAN, wxLOCALE_LOAD_DEFAULT);
    }
    if (!m_bRussian)
        problems.Add(wxString::FromUTF8("Не удалось включить русскую локаль ru_RU.UTF-8"));
    else if (!m_locale->IsLoaded("wxstd-3.2") && !m_locale->IsLoaded("wxstd"))
        problems.Add(wxString::FromUTF8(
            "Нет русского каталога сообщений wxWidgets (пакет wx3.2-i18n): стандартные кнопки будут по-английски"));
    // Numbers in files, archives and the journal keep ".".
    std::setlocale(LC_NUMERIC, "C");
    return problems;
}
