#include "app/ui/TalveroApp.h"

#include <clocale>

#include "app/ProgrammSetup.h"
#include "app/Prompt.h"
#include "app/ui/MainFrame.h"

void ResetNumericLocale() { std::setlocale(LC_NUMERIC, "C"); }

bool CTalveroApp::OnInit() {
    ResetNumericLocale();
    SetAppName("Talvero");
    SetVendorName("Orvanix");
    SetPromptService(&m_prompts);

    m_mainFrame = new CMainFrame;
    SetTopWindow(m_mainFrame);
    m_mainFrame->Show();
    return true;
}

int CTalveroApp::OnExit() {
    SetPromptService(nullptr);
    return wxApp::OnExit();
}

wxString CTalveroApp::GetMethodFileName(int n) { return ::GetMethodFileName(GetProgrammSetup().GetMethodPath(), n); }

int CTalveroApp::GetMethodFileCount() { return ::GetMethodFileCount(GetProgrammSetup().GetMethodPath()); }
