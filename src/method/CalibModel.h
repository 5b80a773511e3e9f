// What the calibration window shows of one component of a method and how its
// edits act on it, without the window: the statistics text, the texts of the
// level table, the points and the curve of the chart, the coefficient texts,
// which coefficient controls apply, the table's clipboard text. Every edit
// goes straight into the method's own component (there is no undo).
#pragma once
#include <vector>

#include <wx/string.h>

#include "method/MtdComponents.h"

// Columns of the level table.
enum CalibColumn : int {
    CALIB_COL_NUMBER = 0,
    CALIB_COL_USED = 1,
    CALIB_COL_TIME = 2,
    CALIB_COL_HEIGHT = 3,
    CALIB_COL_AREA = 4,
    CALIB_COL_COEFFICIENT = 5,
    CALIB_COL_QUANTITY = 6,
    CALIB_COL_COUNT = 7,
};

// Which coefficients besides k1 a curve form has.
inline bool CalibFormHasK0(int form) { return form % 2 == 1; }
inline bool CalibFormHasK2(int form) { return form % 6 >= 2; }
inline bool CalibFormHasK3(int form) { return form % 6 >= 4; }

// Points handed to one graph of the chart; the arrays belong to the model and
// stay valid until the next Rebuild.
struct CalibPoints {
    const float* x = nullptr;
    const float* y = nullptr;
    int count = 0;
};

// Which coefficient controls the window shows and enables.
struct CalibControlStates {
    bool formShown = true;      // the form list; the relative-component list otherwise
    bool k023Shown = false;     // k0, k2, k3 with their labels (k1 always)
    bool k0Enabled = true;
    bool k2Enabled = true;
    bool k3Enabled = true;
    bool kReadOnly = true;      // k0..k3 only typed in manual mode
};

class CCalibModel {
public:
    static constexpr int kCurvePoints = 150;

    // The component shown must be one of the page's. The standard is the
    // component the page names as its standard, whatever the calculation kind.
    CCalibModel(CMtdComponents& page, CComponent* component, int response);

    CMtdComponents& GetPage() const { return m_page; }
    CComponent* GetComponent() const { return m_pComponent; }
    void SetComponent(CComponent* component) { m_pComponent = component; }
    CComponent* GetStandard() const { return m_pStandard; }
    int GetResponse() const { return m_nResponse; }

    // The standard's statistics (so that its level coefficients are current),
    // then the shown component's, relative to the standard.
    void CalcStatistics();
    // Least-squares kinds show them only for form 0; the other kinds for any
    // component but the standard of a kind that uses one.
    bool IsStatisticsShown() const;
    // The statistics label: RSD, divergence and correlation; empty when not shown.
    wxString GetStatisticsText() const;

    int GetLevelCount() const { return static_cast<int>(m_pComponent->size()); }
    // The text of a table cell as CalcStatistics left the levels.
    wxString GetCellText(int level, int column) const;

    // Refits every component of the page and rebuilds the chart's points and
    // curve; selectedLevel: the table's selected row (-1 for none).
    void Rebuild(int selectedLevel);
    // The chart is drawn in lg of response and quantity (a logarithmic form
    // of a least-squares kind).
    bool IsLogMode() const;
    // The standard that corrects the level quantities: none for the absolute kinds.
    const CComponent* GetStandardUsed() const;
    // Graph 0: the curve; 1: the levels (corrected quantities where a
    // standard corrects them); 2: the selected level; 3: the levels' own
    // quantities, linked to graph 1.
    CalibPoints GetCurve() const { return {m_curveX.data(), m_curveY.data(), static_cast<int>(m_curveX.size())}; }
    CalibPoints GetLevelPoints() const;
    CalibPoints GetSelectedPoint() const;
    CalibPoints GetUncorrectedPoints() const;
    wxString GetXTitle() const;
    wxString GetYTitle() const;

    // A coefficient or the extra factor as its edit shows it.
    static wxString FormatCoefficient(double value);
    // The text of a coefficient edit: the number it begins with, "," read as
    // the decimal point too; 0 when it begins with none.
    static double ReadCoefficient(const wxString& text);
    // k0..k3 and the extra factor, from their edits.
    void SetCoefficients(const double k[4], double extraFactor);

    CalibControlStates GetControlStates() const;

    // Columns whose cells are typed in; the used column toggles instead.
    static bool IsEditableColumn(int column);
    // Stores the absolute value of a typed cell (retention time, height, area
    // or quantity); false, changing nothing, for a text that does not begin
    // with a number ("," read as the decimal point too).
    bool SetCellText(int level, int column, const wxString& text);
    void ToggleUsed(int level);

    // An empty level in every component; its index.
    int AddLevel();
    // Level i, or every level, out of every component, written to the work
    // log; nothing for i < 0.
    void DeleteLevel(int level);
    void DeleteAllLevels();

    // The table (each cell followed by a tab, each row by CRLF), then k3..k0;
    // every decimal point a comma.
    wxString GetClipboardText() const;

    // How far a Shift-drag of the mouse from (lastX, lastY) to (x, y) shifts
    // the chart's ranges, given its scroll steps.
    static void PanShift(int lastX, int lastY, int x, int y, double xStep, double yStep, double& dx, double& dy);

private:
    CMtdComponents& m_page;
    CComponent* m_pComponent;
    CComponent* m_pStandard;
    int m_nResponse;

    std::vector<float> m_curveX, m_curveY;
    std::vector<float> m_respV, m_corrV, m_quantV;  // one element per drawn level
    float m_selX = 0.0f, m_selY = 0.0f;
    bool m_bSelectedDrawn = false;
    bool m_bStandardUsed = false;
};
