// The diagnostic lines of automatic marking (trace mask "AutoPeek"), caught
// while an object lives.
#pragma once
#include <string>
#include <vector>

#include <wx/log.h>

class MarkingTrace : public wxLog {
public:
    MarkingTrace() : m_previous(wxLog::SetActiveTarget(this)) { wxLog::AddTraceMask("AutoPeek"); }
    ~MarkingTrace() override {
        wxLog::RemoveTraceMask("AutoPeek");
        wxLog::SetActiveTarget(m_previous);
    }
    MarkingTrace(const MarkingTrace&) = delete;
    MarkingTrace& operator=(const MarkingTrace&) = delete;

    std::vector<std::string> lines;  // UTF-8

protected:
    void DoLogRecord(wxLogLevel, const wxString& msg, const wxLogRecordInfo&) override { lines.push_back(msg.utf8_string()); }

private:
    wxLog* m_previous;
};
