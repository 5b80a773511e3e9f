// The chromatogram window: the child frame of a chromatogram document. While
// it is active the main window shows the chromatogram toolbar. A frame opened
// for a run is bound to its recording channel until the run has ended: it
// does not close before (closing stops the run, which keeps its points), and
// at the end it takes the finished chromatogram from the channel, or drops
// it and closes.
#pragma once
#include "devices/AcquisitionHost.h"
#include "ui/DocFrames.h"

class CADCChannel;

class CChildFrame : public CContextChildFrame, public IRunWindow {
public:
    CChildFrame(wxDocument* doc, wxView* view, wxMDIParentFrame* parent);

    // Binds the frame to the channel that records into its document.
    void SetChannel(CADCChannel* channel) { m_pChannel = channel; }
    CADCChannel* GetChannel() const { return m_pChannel; }

    // The run's end, from any thread; handled on the GUI thread.
    void PostEndOfRun(bool keep) override;
    void Activate() override;

private:
    void OnEndOfRun(bool keep);
    void OnClose(wxCloseEvent& event);

    CADCChannel* m_pChannel = nullptr;
};
