#include "views/ui/ChildFrame.h"

#include "base/MainMenuIds.h"
#include "base/Prompt.h"
#include "devices/ADCChannel.h"

namespace {
constexpr int kDocumentNotCreated = 61700;
}  // namespace

CChildFrame::CChildFrame(wxDocument* doc, wxView* view, wxMDIParentFrame* parent)
    : CContextChildFrame(doc, view, parent, cmd::IDR_CHROMATOGRAM) {
    Bind(wxEVT_CLOSE_WINDOW, &CChildFrame::OnClose, this);
}

void CChildFrame::PostEndOfRun(bool keep) { CallAfter([this, keep] { OnEndOfRun(keep); }); }

void CChildFrame::Activate() { wxDocMDIChildFrame::Activate(); }

void CChildFrame::OnEndOfRun(bool keep) {
    CADCChannel* channel = m_pChannel;
    if (!channel) return;
    m_pChannel = nullptr;
    if (!keep) {
        channel->EndOfRun(false);  // drops the document and, with it, this window
        return;
    }
    if (!channel->EndOfRun(true)) TalveroMessageBox(kDocumentNotCreated, MB_OK);
}

void CChildFrame::OnClose(wxCloseEvent& event) {
    if (m_pChannel && event.CanVeto()) {
        // The window stays until the run has ended and been handed over.
        event.Veto();
        m_pChannel->StopRecording(true);
        return;
    }
    event.Skip();
}
