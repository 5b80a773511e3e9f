// Sampling points ("Точки отбора"): the stations, the points of each station
// and the critical values of the components under control at a point.
#pragma once
#include "db/PlacesEditor.h"
#include "ui/FormDialog.h"

class CGridCtrl;
class CGridNotifyEvent;
class CSmartList;
class wxListBox;

class CPlacesDlg : public CFormDialog {
public:
    enum {
        ID_STATION = 2139,
        ID_PLACE = 2140,
        ID_ADD_STATION = 2141,
        ID_ADD_PLACE = 2142,
        ID_DELETE_PLACE = 2143,
        ID_DELETE_STATION = 2144,
        ID_CONTROL = 2145,
        ID_END_CONTROL = 2147,
        ID_SEPARATOR = 2148,
        ID_COMPONENTS = 2192,
        ID_CRIT_VALUES = 2084,
    };
    // Columns of the critical values.
    enum { COL_NAME = 0, COL_UNIT = 1, COL_VALUE = 2 };

    // parent: null for the main window. m_strStation and m_strPlace may be
    // set to names before ShowModal, which returns wxID_OK.
    explicit CPlacesDlg(wxWindow* parent);
    ~CPlacesDlg() override;

    wxString m_strStation;
    wxString m_strPlace;

    // Shows the critical values of the point chosen; the row of the
    // component with the key, -1.
    int FillCritValues(int32_t selectKey);
    // Lists the components not under control at the point chosen.
    void FillLeftList();

    // The commands of the buttons.
    void OnAddStation();
    void OnAddPlace();
    void OnDeleteStation();
    void OnDeletePlace();
    void OnControl();
    void OnEndControl();
    void OnClose();

    CSmartList* GetStationList() const { return m_pStation; }
    CSmartList* GetPlaceList() const { return m_pPlace; }
    wxListBox* GetComponentList() const { return m_pComponents; }
    CGridCtrl* GetCritValues() const { return m_pGrid; }
    CPlacesEditor& GetEditor() { return m_editor; }

private:
    void OnInitDialog(wxInitDialogEvent& event);
    bool SaveTexts();
    void StationStep();
    void OnStationChosen();
    void OnPointChosen();
    // The keys of the station and the point chosen, -1 for none.
    int32_t SelectedStation() const;
    int32_t SelectedPlace() const;
    void OnGridNotify(CGridNotifyEvent& event);
    long EndEdit(int row);

    CSmartList* m_pStation;
    CSmartList* m_pPlace;
    wxListBox* m_pComponents;
    CGridCtrl* m_pGrid;
    CPlacesEditor m_editor;
};
