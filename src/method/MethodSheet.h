// An analysis method: the settings of its eight pages (information,
// acquisition, filtering, peak marking with timed events, calculation with
// components, report, extra calculations, peak groups), an optional
// instrument block (the gas chromatograph's settings) and an optional
// detector block (the electrochemical detector's settings).
//
// A method lives in one file "<name>.mtd" in the methods folder of the
// options. Every holder of a method builds its own sheet and loads the file
// into it; nothing copies a whole sheet, so two holders of one method share
// only the file. The method editor shows a sheet's pages in a window of its
// own and, while it runs, is the sheet's IMethodSheetWindow.
//
// The method file: the signature 0x5C394583 and the version as int32, then
// the sections of the information, acquisition, filtering, peak-marking,
// calculation, report (from version 2), extra-calculation and peak-group
// (from version 14) pages, then (from version 5) tagged device blocks, each an
// int32 tag and its block, ended by the tag -1: 1 the instrument block, 10 the
// detector block. Every section is written in the newest layout; reading an
// older file takes each field from the version that introduced it.
#pragma once
#include <cstdint>
#include <memory>

#include <wx/string.h>

#include "method/blocks/EHDSettings.h"
#include "method/blocks/QuarlenSettings.h"
#include "method/MtdCapture.h"
#include "method/MtdComponents.h"
#include "method/MtdPages.h"
#include "method/MtdReport.h"
#include "method/PeakReading.h"

class CArchive;

constexpr uint32_t MethodFileMagic = 0x5C394583;
constexpr uint32_t MethodFileMagicOld = 0x5C394582;  // also accepted when reading
constexpr int MethodFileVersion = 83;

// The tags of the device blocks of a method file.
enum MethodBlockTag : int32_t { MethodBlockEnd = -1, MethodBlockQuarlen = 1, MethodBlockEHD = 10 };

// The file of a method: "<folder>/<name>.mtd", in the methods folder of the
// options when folder is empty; when only a file whose extension differs in
// letter case exists ("<name>.MTD"), that file. Every method name that
// becomes a path passes here. Returns an empty path for a name that could
// reach outside the folder
// or cannot name a file: an empty name, a name with "/" or "\", "..", control
// characters or any of < > : " | ? *.
wxString MethodFilePath(const wxString& name, const wxString& folder = wxString());
// The same rule for any file named after a method: "<folder>/<name><extension>",
// empty for a name that MethodFilePath refuses.
wxString MethodNamedFile(const wxString& name, const wxString& folder, const wxString& extension);
// What a user is told about a method name that MethodFilePath refuses.
wxString RefusedNameText(const wxString& name);
// A text from outside (a method, sample, station or operator name) made fit
// to be part of a file name under the same rule: every character that
// MethodFilePath refuses becomes "_", and a dot that follows a dot becomes
// "_", so that no ".." remains.
wxString SafeFileNamePart(const wxString& text);

// What a sheet needs of the editor that shows it.
class IMethodSheetWindow {
public:
    // Takes the active page's values from its controls with validation;
    // false keeps the method from being written.
    virtual bool TakeActivePageValues() = 0;
    // Asks for the title (no folder, no extension) to save the method under,
    // proposing title; false when the user cancelled.
    virtual bool ChooseSaveAsTitle(wxString& title) = 0;
    // Shows the sheet's caption.
    virtual void ShowCaption(const wxString& caption) = 0;
    // The method was written to its file.
    virtual void MethodWritten() {}

protected:
    ~IMethodSheetWindow() = default;
};

class CMethodSheet;

// The pages and blocks of a sheet as they stood at one moment: the editor
// keeps one so that Cancel puts back what the user changed since.
struct CMethodSheetState {
    CMtdComponents calc;
    CMtdPeeksPg peeks;
    CMtdCapture capture;
    CMtdFilteringPg filtering;
    CMtdInfoPg info;
    CMtdReport report;
    CMtdDopCalc dopCalc;
    CMtdPeekGroupPg peekGroup;
    std::unique_ptr<CQuarlenSettings> quarlen;
    std::unique_ptr<EHDSettings> ehd;
};

class CMethodSheet {
public:
    // The modal results of the method editor (as its window returns them):
    // saved under the name it was opened with, saved under a new name, not saved.
    enum : int { ResultSaved = 1, ResultSavedAs = 0x3021, ResultCancelled = 2 };

    // A new method: every page with its defaults, no blocks, no name.
    CMethodSheet();
    virtual ~CMethodSheet();
    CMethodSheet(const CMethodSheet&) = delete;
    CMethodSheet& operator=(const CMethodSheet&) = delete;

    // Reads the method's file. After true the sheet holds the file's method
    // (the defaults for what an older file does not carry) and its name. A
    // file of a newer version is refused; an unreadable or damaged file leaves
    // the sheet as it was and, by the options CheckViewNoMethod and
    // AutoGenerateMethod, is reported (false), taken as a new method of that
    // name (true) or refused silently (false). folder: where the file lies,
    // the methods folder of the options when empty.
    bool LoadMethod(const wxString& name, const wxString& folder = wxString());
    // Writes the sheet as the method file of that name, after reconciling the
    // analysis time with the instrument's oven programme. The name and the
    // caption stay. false (reported) when it could not be written; the
    // previous file then stays as it was.
    bool SaveTo(const wxString& name);
    // Saves under the sheet's name; a method without a name goes through
    // OnSaveAs. true when the method was written.
    bool SaveMethod();
    // Asks for a new name (ChooseSaveAsTitle) and saves under it; after a
    // successful write the sheet takes the name and notes the new name.
    void OnSaveAs();

    // Asks whether to adjust the analysis time (methodTime < programTime) or
    // the instrument's oven programme (otherwise); IDOK or IDCANCEL.
    static int AskTimeProgram(double methodTime, double programTime);

    int GetComponentCount() const { return m_calcPage.GetComponentCount(); }
    CComponent* GetComponent(int index) { return m_calcPage.GetComponent(index); }
    // The first component of that name ignoring case; nullptr for none or an empty name.
    CComponent* FindComponent(const wxString& name) { return m_calcPage.FindComponent(name); }
    int GetCalcMethod() const { return m_calcPage.m_nCalcMethod; }

    // Runs the calibration fit of the calculation page.
    void CalcCoefficients() { m_calcPage.CalcCoefficients(); }
    // Adds a calibration chromatogram as a level: its peaks (components are
    // added for new names), the passport's first and second quantities (0
    // counts as 1), its analysis time (the level's identifier) and its file.
    // An empty table changes nothing.
    void AddCalibrationLevel(const CPeakReadings& peaks, double volume, double dilution, int64_t analysisTime,
                             const wxString& path);
    // The component of the peak's name, added when missing, takes the peak's
    // retention time and reference flag (and, when it already existed, a
    // non-zero retention index of the peak); nullptr for an unnamed peak.
    CComponent* AddComponentFromPeak(const CPeakReading& peak);
    CMtdPeekGroupPg* GetPeekGroupPage() { return &m_peekGroupPage; }

    // The blocks; nullptr when the method has none.
    CQuarlenSettings* GetDeviceSettings() { return m_pQuarlenSettings.get(); }
    EHDSettings* GetEHDSettings() { return m_pEHD.get(); }
    // Create the block when absent, then copy the source's stored values into it.
    void SetQuarlenSettings(const CQuarlenSettings& source);
    void SetDetectorSettings(const EHDSettings& source);
    void DeleteQuarlenSettings() { m_pQuarlenSettings.reset(); }
    void DeleteDetectorSettings() { m_pEHD.reset(); }

    const wxString& GetCaption() const { return m_strCaption; }

    // The editor showing the sheet; null when none. The editor sets it while it runs.
    void SetWindow(IMethodSheetWindow* window) { m_pWindow = window; }
    IMethodSheetWindow* GetWindow() const { return m_pWindow; }

    // A copy of the pages and blocks, and putting one back.
    CMethodSheetState SaveState() const;
    void RestoreState(const CMethodSheetState& state);

    // The pages. The editor's tab order is information, acquisition,
    // filtering, peak marking, calculation (tab 4), report, extra
    // calculations, peak groups.
    CMtdComponents m_calcPage;
    CMtdPeeksPg m_peeksPage;
    CMtdCapture m_capturePage;
    CMtdFilteringPg m_filteringPage;
    CMtdInfoPg m_infoPage;
    CMtdReport m_reportPage;
    CMtdDopCalc m_dopCalcPage;
    CMtdPeekGroupPg m_peekGroupPage;
    std::unique_ptr<CQuarlenSettings> m_pQuarlenSettings;  // instrument block
    std::unique_ptr<EHDSettings> m_pEHD;                   // detector block

    // What the file last loaded was: its version and whether it had the
    // instrument block and the detector block (all 0 for a sheet never loaded).
    int m_nFileVersion = 0;
    int m_bHasQuarlenBlock = 0;
    int m_bHasEHDBlock = 0;
    wxString m_strName;      // file title of the method; empty for a method never saved
    bool m_bNewName = false;  // written under a new name while the editor was open

private:
    // Reads the sections and blocks after the header.
    void ReadSections(CArchive& ar, int version);
    void WriteFile(CArchive& ar, double analysisTime);
    // Takes over a sheet loaded in full.
    void TakeOver(CMethodSheet& loaded);
    // The name and the caption of a method loaded or saved under a new name.
    void SetNameAndCaption(const wxString& name);
    // What a failed load answers by the options; message is shown when
    // CheckViewNoMethod is on.
    bool LoadFailed(const wxString& name, const wxString& message, bool nameUsable);

    wxString m_strCaption;
    IMethodSheetWindow* m_pWindow = nullptr;
};
