// The chromatogram: signal, raw copy, peak table, passport and the document's
// own method, with every operation on them. GUI-free; the document class of
// the window side (CTalveroDoc) derives from it and connects the hooks below
// to its views and its modified flag.
#pragma once

class CChromatogram {
public:
    CChromatogram() = default;
    virtual ~CChromatogram() = default;
    CChromatogram(const CChromatogram&) = delete;
    CChromatogram& operator=(const CChromatogram&) = delete;

    // The modified flag: set by every change of the signal, the peaks, the
    // concentrations or the analysis key; cleared only by a successful write.
    virtual void SetModifiedFlag(bool modified = true) { m_bModified = modified; }
    virtual bool IsModifiedFlag() const { return m_bModified; }
    // Redraw every view of the chromatogram (none without windows).
    virtual void UpdateAllViews(long /*hint*/ = 0) {}

private:
    bool m_bModified = false;
};
