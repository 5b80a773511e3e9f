// The program's language: Russian whatever language the desktop has. The
// messages of wxWidgets and of GTK's own windows (file chooser, print dialog)
// come from their Russian catalogues and dates take the Russian order
// (14.12.2026), while numbers keep "." (LC_NUMERIC stays "C"): the files,
// archives and the journal are written and read with the C library.
#pragma once
#include <memory>

#include <wx/arrstr.h>
#include <wx/string.h>

class wxLocale;

class CProgramLanguage {
public:
    CProgramLanguage();
    ~CProgramLanguage();  // gives the process back the locale it had before
    CProgramLanguage(const CProgramLanguage&) = delete;
    CProgramLanguage& operator=(const CProgramLanguage&) = delete;

    // Switches the process to Russian. Gives the work-log lines of what is
    // missing for it (none when all is there); without the locale the
    // program goes on in the desktop's language.
    wxArrayString Start();
    bool IsRussian() const { return m_bRussian; }

private:
    std::unique_ptr<wxLocale> m_locale;
    bool m_bRussian = false;
    bool m_bLanguageSet = false;
    wxString m_oldLanguage;
};
