// The text export of a chromatogram: passport, peaks, group sums and every
// sample, with CRLF line ends, in code page 1251; in UTF-8 after its
// byte-order mark when a name holds a character the code page lacks.
#include <ctime>

#include <wx/datetime.h>
#include <wx/filename.h>

#include "base/Cp1251.h"
#include "base/FileUtil.h"
#include "base/Logger.h"
#include "base/NumberFormat.h"
#include "base/ProgrammSetup.h"
#include "base/Prompt.h"
#include "chromatogram/Chromatogram.h"

namespace {

// The lines with names, then the samples, which are ASCII in either form.
class CExportText {
public:
    // The line end is written out in full, so it does not depend on the platform.
    void Line(const wxString& text) {
        m_text += text;
        m_text += "\r\n";
    }
    void Line(const std::string& ascii) { Line(wxString::FromAscii(ascii.c_str())); }
    void Field(const char* name, const wxString& value) { Line(wxString::FromUTF8(name) + value); }
    // The encoding is settled for the collected text as a whole, so one name outside the code page
    // changes the form of all lines.
    std::string Bytes() const { return cp1251::EncodeTextFile(m_text); }

private:
    wxString m_text;
};

// Takes seconds since the epoch and shows them in the computer's time zone.
wxString LocalTime(int64_t t) { return wxDateTime(static_cast<time_t>(t)).Format("%Y.%m.%d %H:%M:%S"); }

wxString Quoted(const wxString& name) { return "\"" + name + "\""; }

}  // namespace

// Returns the finished bytes of the file and changes nothing in the chromatogram, so it can run
// before a file is touched.
std::string CChromatogram::BuildExportText() const {
    const CPassport& ps = m_passport;
    CExportText out;
    out.Line(std::string("[Passport]"));
    out.Field("Sample=", ps.m_strSample);
    out.Field("Filename=", ps.m_strFileName);
    out.Field("AnalyseTime=", LocalTime(ps.m_timeAnalysis));
    out.Field("SamplingTime=", LocalTime(ps.m_timeSampling));
    out.Field("Place=", ps.m_strPlace);
    out.Field("Station=", ps.m_strStation);
    out.Line(FormatCStd("Noise=%f", ps.m_dNoise));
    out.Line(FormatCStd("Drift=%f", ps.m_dDrift));
    out.Field("Method=", ps.m_strMethod);
    out.Field("GCParam=", ps.m_strEluent + " " + ps.m_strReagent);

    out.Line(std::string());
    out.Line(std::string("[Peaks]"));
    const int count = m_peaks.GetCount();
    for (int i = 0; i < count; ++i) {
        const cmpeek& p = m_peaks[static_cast<size_t>(i)];
        // The name comes last and in quotes, so a comma inside it does not look like one more
        // column. A dash marks a peak without a name.
        out.Line(FormatC("%3d, %10f, %12f, %12f, %12f, ", i, p.m_dTime, p.m_dHeight, p.m_dArea, p.m_dConc) +
                 Quoted(p.m_strName.empty() ? wxString("-") : p.m_strName));
    }
    const CMtdComponents& calc = m_method.m_calcPage;
    // Components without a peak follow as rows of zeros. Their number is the peak count plus the
    // component's place in the method, so it can skip: with 3 peaks and the components 0 and 2 not
    // found, the rows are 3 and 5.
    if (!IsCalibration() && m_method.m_dopCalcPage.m_bShowNotFound)
        for (int j = 0; j < calc.GetComponentCount(); ++j) {
            const wxString& name = calc.GetComponent(j)->m_strName;
            if (FindPeakByName(name) == -1) out.Line(FormatC("%d,0,0,0,0,", count + j) + Quoted(name));
        }

    out.Line(std::string());
    out.Line(std::string("[Groups]"));
    const CMtdPeekGroupPg& groups = m_method.m_peekGroupPage;
    for (int g = 0; g < groups.GetGroupCount(); ++g) {
        // A group that matches no peak is still written, with the sum 0.
        double sum = 0.0;
        for (const cmpeek& p : m_peaks)
            if (groups.IsInGroup(g, p.m_strName)) sum += p.m_dConc;
        out.Line(groups.GetGroupName(g) + FormatC(",%g", sum));
    }

    out.Line(std::string());
    out.Line(std::string("[Data]"));
    // These two values give the time axis of the samples, which are written without times: sample
    // i lies at t0 + i * dt.
    out.Line(FormatCStd("t0=%g", m_lattice.GetOrigin()));
    out.Line(FormatCStd("dt=%g", m_lattice.GetStep()));
    out.Line(FormatCStd("DataLen=%d", m_lattice.GetSize()));
    out.Line(std::string());
    out.Line(std::string("[Samples]"));
    // The text has to be complete here. The samples are added to the encoded bytes, so a line
    // given to out later would be lost.
    std::string bytes = out.Bytes();
    for (float v : m_lattice.Samples()) {
        bytes += FormatCStd("%f", static_cast<double>(v));
        bytes += "\r\n";
    }
    return bytes;
}

bool CChromatogram::ExportToText(bool ask) {
    // "<name>_export.txt", the name cut before ".stg" and kept to a file name.
    wxString base = m_szName;
    // "run1.stg" becomes "run1_export.txt". The cut is made at the first ".stg", and GetFullName
    // then drops any folder in front of the name.
    const int stg = base.Find(".stg");
    if (stg != wxNOT_FOUND) base.Truncate(static_cast<size_t>(stg));
    base = wxFileName(base + "_export.txt").GetFullName();

    const ProgrammSetup& setup = GetProgrammSetup();
    wxString path;
    if (ask) {
        path = base;
        // A cancelled choice returns false without a message, so false does not by itself mean
        // that writing failed.
        if (!ChooseExportPath(setup.GetOpenPath(), path)) return false;
        // A bare name typed by the user is placed in the open folder rather than in the process's
        // current one.
        if (!wxFileName(path).IsAbsolute()) path = setup.GetOpenPath() + "/" + path;
    } else {
        // Next to the chromatogram file; in the chromatogram folder for a
        // chromatogram that has none. Never the process's current folder.
        const wxString file = GetPathName();
        path = (file.empty() ? setup.GetOpenPath() : wxFileName(file).GetPath()) + "/" + base;
    }

    const std::string text = BuildExportText();
    wxString error;
    if (!WriteFileAtomically(path, text.data(), text.size(), &error)) {
        // The log gets the path and the reason, while the user sees only a fixed message.
        GetLogger().Printf("! Экспорт хроматограммы в %s не записан: %s", path.utf8_str().data(), error.utf8_str().data());
        TalveroMessageBox(wxString::FromUTF8("Export: Can not open export file"), MB_OK | MB_ICONWARNING);
        return false;
    }
    return true;
}
