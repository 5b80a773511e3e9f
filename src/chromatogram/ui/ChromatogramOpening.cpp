/*
 * Reads a chromatogram and measures its peaks in a background job run from the constructor, which
 * leaves the outcome in m_state. Openings register in a shared list of plain pointers, where Find
 * looks up a Ready one by path; its content can be had only while the opening lives.
 */
#include "chromatogram/ui/ChromatogramOpening.h"

#include <algorithm>
#include <vector>

#include <wx/filename.h>

#include "base/Prompt.h"
#include "base/StringTable.h"
#include "ui/BackgroundWait.h"

namespace {

std::vector<CChromatogramOpening*>& Openings() {
    static std::vector<CChromatogramOpening*> openings;
    return openings;
}

}  // namespace

CChromatogramOpening::CChromatogramOpening(const wxString& path) : m_path(path) {
    // The windows stay usable during the wait, so the same file can be asked for again before the
    // first read ends. The second opening stays Busy and unlisted.
    for (const CChromatogramOpening* other : Openings())
        if (other->m_path == path && other->m_bReading) return;  // Busy
    Openings().push_back(this);
    m_bReading = true;
    CStgFault fault;
    const wxString name = wxFileName(path).GetFullName();
    const CBackgroundWait::End end = CBackgroundWait::Run(
        U("Открытие хроматограммы"),
        U("Чтение файла ") + name + U("...\n      Нажмите Esc или «Отмена», чтобы не открывать его."),
        [this, &fault](CBackgroundJob& job) {
            fault = ReadStgContent(m_path, m_content,
                                   [&job](uint64_t done, uint64_t total) { return job.Step(done, total); });
            if (fault.IsNone() && !job.IsCancelled()) MeasureStgPeaks(m_content);
        });
    m_bReading = false;
    // A cancel during the measuring leaves no fault, so the wait's own answer counts too.
    if (end == CBackgroundWait::End::Cancelled || fault.kind == StgFault::Cancelled) {
        m_state = State::Cancelled;
        m_content = CStgContent();
    } else if (!fault.IsNone()) {
        m_state = State::Failed;
        TalveroMessageBox(CChromatogram::OpenFailureText(path, fault), MB_OK);
    } else {
        m_state = State::Ready;
    }
}

CChromatogramOpening::~CChromatogramOpening() {
    std::vector<CChromatogramOpening*>& openings = Openings();
    // A Busy opening is not in the list; nothing is erased then.
    openings.erase(std::remove(openings.begin(), openings.end(), this), openings.end());
}

bool CChromatogramOpening::IsChromatogramFile(const wxString& path) {
    return wxFileName(path).GetExt().IsSameAs("stg", false);
}

CStgContent* CChromatogramOpening::Find(const wxString& path) {
    for (CChromatogramOpening* opening : Openings())
        if (opening->m_state == State::Ready && opening->m_path == path) return &opening->m_content;
    return nullptr;
}
