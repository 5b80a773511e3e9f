// The application object.
#pragma once
#include <memory>

#include <wx/app.h>

#include "ui/WxPromptService.h"

class CMainFrame;

class CTalveroApp : public wxApp {
public:
    bool OnInit() override;
    int OnExit() override;

    CMainFrame* GetMainFrame() const { return m_mainFrame; }

private:
    CWxPromptService m_prompts;
    CMainFrame* m_mainFrame = nullptr;
};

wxDECLARE_APP(CTalveroApp);

// Keeps numbers formatted with "." even after GTK applied the user's locale.
void ResetNumericLocale();
