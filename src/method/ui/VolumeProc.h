// "Плотности веществ": the list of substance densities that the volume and
// mass percentage conversions of the chromatograms use ("density.txt" in the
// database folder). The texts stay as typed; "Выход" writes the list, Esc
// and the close box leave the file as it was.
#pragma once
#include <vector>

#include <wx/dialog.h>

#include "method/DensityList.h"

class CGridCtrl;
class CGridNotifyEvent;

class CVolumeProc : public wxDialog {
public:
    enum : int { IDD = 363, IDC_LIST = 2553, IDC_ADD = 3, IDC_DELETE = 4 };
    enum : int { COL_NAME = 0, COL_DENSITY = 1 };

    explicit CVolumeProc(wxWindow* parent);

    CGridCtrl* GetList() const { return m_list; }
    std::vector<CDensityEntry> GetEntries() const;

    // "Добавить": an empty row, selected. "Удалить": the selected row.
    void AddRow();
    void DeleteSelected();
    // "Выход": writes the list and closes; a half-filled row or a failed
    // write is told and the dialog stays open. False then.
    bool SaveAndClose();

private:
    void OnGridNotify(CGridNotifyEvent& event);

    CGridCtrl* m_list = nullptr;
};
