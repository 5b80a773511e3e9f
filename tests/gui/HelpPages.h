// The help service's viewer replaced by a list of the pages it was given (the
// file names), for the windows' F1 and help buttons; the viewer and the help
// folder are put back afterwards.
#pragma once
#include <vector>

#include <wx/filename.h>

#include "base/HelpService.h"
#include "base/Process.h"

class CHelpPages {
public:
    CHelpPages() : m_folder(GetHelpService().GetFolder()) {
        GetHelpService().SetOpener([this](const wxString& file, wxString*, ProgramFailed) {
            opened.push_back(wxFileName(file).GetFullName());
            return true;
        });
    }
    ~CHelpPages() {
        GetHelpService().SetFolder(m_folder);
        GetHelpService().SetOpener([](const wxString& file, wxString* error, ProgramFailed failed) {
            return OpenInViewer(file, error, std::move(failed));
        });
    }
    CHelpPages(const CHelpPages&) = delete;
    CHelpPages& operator=(const CHelpPages&) = delete;

    std::vector<wxString> opened;

private:
    wxString m_folder;
};
