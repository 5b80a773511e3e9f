// The application object.
#pragma once
#include <memory>

#include <wx/app.h>

#include "app/AppServices.h"
#include "app/SettingsStore.h"
#include "ui/WxPromptService.h"

class CMainFrame;

class CTalveroApp : public wxApp {
public:
    bool OnInit() override;
    int OnExit() override;

    CMainFrame* GetMainFrame() const { return m_mainFrame; }

    // Doubles in the settings store, as "%f" texts.
    static long RegWriteDouble(const CRegKey& key, const wxString& name, double value) {
        return ::RegWriteDouble(key, name, value);
    }
    static double RegReadDouble(const CRegKey& key, const wxString& name, double defaultValue) {
        return ::RegReadDouble(key, name, defaultValue);
    }

    // Start time for a new recording, never the same second twice.
    time_t GetUniqueStartTime() { return m_startTimes.Get(); }
    // Method files (*.mtd) of the methods folder: the n-th title and their number.
    static wxString GetMethodFileName(int n);
    static int GetMethodFileCount();

private:
    CUniqueStartTime m_startTimes;
    CWxPromptService m_prompts;
    CMainFrame* m_mainFrame = nullptr;
};

wxDECLARE_APP(CTalveroApp);

// Keeps numbers formatted with "." even after GTK applied the user's locale.
void ResetNumericLocale();
