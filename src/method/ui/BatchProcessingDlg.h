// "Пакетная обработка": the window in which the operator gathers a list of
// chromatogram files and processes them all in one go: each file is opened
// as a document without a window, its peaks are marked again over its whole
// length by its method, and it is written back to the same file. Modeless;
// at most one exists at a time (ShowBatchProcessingDlg).
#pragma once
#include <memory>
#include <vector>

#include "ui/FormDialog.h"

class CGridCtrl;
class CGridNotifyEvent;
class CTalveroDoc;
class wxChoice;
class wxGauge;
class wxStaticText;

// Creates the window when there is none (parent null: the main window) and
// shows it; a minimized window, new or old, is restored and activated. A
// window that cannot be made is reported ("Ошибка при создании диалога").
void ShowBatchProcessingDlg(wxWindow* parent);

class CBatchProcessingDlg : public CFormDialog {
public:
    enum : int {
        IDD = 243,
        IDC_LIST = 2892,
        IDC_ADD = 2938,
        IDC_DELETE = 2939,
        IDC_DELETE_ALL = 2290,
        IDC_OPERATION = 2940,
        IDC_PROGRESS = 2899,
        IDC_FILE_COUNT = 2941,
        IDC_DONE_COUNT = 2942,
        IDC_RUN = 2288,
    };
    enum : int { COL_FILE = 0, COL_SAMPLE = 1 };

    CBatchProcessingDlg();
    ~CBatchProcessingDlg() override;
    bool Create(wxWindow* parent);

    // The window that is open, null when there is none.
    static CBatchProcessingDlg* GetInstance() { return s_pInstance; }

    // A new document of the chromatogram template (no frame, no view) with
    // the file opened into it; null when it cannot be made or the file cannot
    // be opened (the document's opening tells why).
    static std::unique_ptr<CTalveroDoc> OpenChromatogram(const wxString& path);

    // Appends a row per file in order, with the sample of its passport (empty
    // when the file cannot be opened), then resets the counters.
    void AddFiles(const std::vector<wxString>& paths);
    // Removes the selected rows, or all rows; then resets the counters.
    void DeleteSelected();
    void DeleteAll();
    // "Выполнить": the message for an empty list, otherwise the run.
    void Execute();
    // Marks and writes every file of the list in order, with a progress
    // window; Cancel or Esc there stops after the file in hand. Returns the
    // number of files written; files that could not be written are named in
    // one message at the end and in the work log.
    int Run();

    CGridCtrl* GetList() const { return m_list; }
    int GetFileCount() const { return m_nFiles; }
    int GetProcessedCount() const { return m_nProcessed; }
    int GetBarPosition() const;
    bool IsRunning() const { return m_bRunning; }

private:
    friend void ShowBatchProcessingDlg(wxWindow* parent);

    // The number of files := rows, processed := 0, bar := 0, shown.
    void ResetCounters();
    void ShowCounters();
    void SetBar(int position);
    // Lets the operator choose chromatogram files, several at once.
    std::vector<wxString> ChooseFiles();

    void OnGridNotify(CGridNotifyEvent& event);
    void OnClose(wxCloseEvent& event);

    static CBatchProcessingDlg* s_pInstance;

    CGridCtrl* m_list = nullptr;
    wxChoice* m_operation = nullptr;
    wxGauge* m_bar = nullptr;
    wxStaticText* m_files = nullptr;
    wxStaticText* m_done = nullptr;
    int m_nOperation = 0;
    int m_nFiles = 0;
    int m_nProcessed = 0;
    bool m_bRunning = false;
};
