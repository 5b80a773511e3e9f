// The program's acquisition host: chromatogram documents of the chromatogram
// template, their chromatogram windows, and the program's sounds from its
// "Sound" folder; tasks go to the wx event loop. Announcements to other
// programs go to the transport set on it (CAcquisitionHost::SetBroadcastTransport).
// Start windows open over the main window, placed by the shared cascade. The
// passport window is not part of it yet: none opens at a run's start.
#pragma once
#include <memory>

#include "devices/AcquisitionHost.h"
#include "devices/ui/SoundPlayer.h"

class wxDocTemplate;

class CProgramAcquisitionHost : public CAcquisitionHost {
public:
    // chromatogramTemplate: the template of CTalveroDoc with the chromatogram
    // view; programFolder: where the "Sound" folder lies.
    CProgramAcquisitionHost(wxDocTemplate* chromatogramTemplate, const wxString& programFolder);
    ~CProgramAcquisitionHost() override;

    // A CTalveroDoc of the template, outside the document list until its
    // chromatogram window opens.
    CChromatogram* CreateChromatogram() override;
    void DeleteChromatogram(CChromatogram* chromatogram) override;
    // The document joins the document list and gets its chromatogram window
    // (CChildFrame) bound to the channel.
    IRunWindow* OpenRunWindow(CADCChannel& channel, CChromatogram& chromatogram) override;
    // A CStartingDlg over the main window, placed by the start-window cascade.
    IStartWindow* OpenStartWindow(CADCChannel& channel) override;
    void PlaySound(const wxString& fileName) override;
    void PlayLoopedSound(const wxString& fileName) override;
    void StopLoopedSound() override;

    // Replaces the sound player (tests).
    void SetSoundPlayer(std::unique_ptr<ISoundPlayer> player);

private:
    wxDocTemplate* m_template;
    wxString m_strSoundFolder;
    std::mutex m_playerLock;
    std::unique_ptr<ISoundPlayer> m_player;
};
