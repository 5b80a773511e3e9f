/*
 * Ranks the method's components once, in the constructor, by how far their index lies from the
 * peak's, and keeps their positions in the method. The row texts read through these positions
 * later, so the component order must hold until Apply is done. ChooseRow or ChooseNew sets the
 * target Apply writes to; a position of -1 there means a component looked up by name.
 */
#include "views/ChangeCompModel.h"

#include <cmath>

#include "base/NumberFormat.h"
#include "base/NumberText.h"
#include "base/StringTable.h"
#include "method/MethodSheet.h"

wxString CChangeCompModel::EmptyName() { return U("Название компонента"); }

CChangeCompModel::CChangeCompModel(double peakTime, double peakIndex, CMethodSheet& method)
    : m_dTime(peakTime), m_dIndex(peakIndex), m_method(method) {
    const int count = method.GetComponentCount();
    // Each pass takes the nearest component no earlier pass took: for a peak at 700 and components
    // at 650, 700 and 760 the rows get 700, 650, 760. A pass that finds none leaves -1.
    for (int pass = 0; pass < kRows; ++pass) {
        int best = -1;
        double bestDistance = kMaxDistance;
        for (int k = 0; k < count; ++k) {
            bool taken = false;
            for (int q = 0; q < pass; ++q) taken = taken || m_nearest[static_cast<size_t>(q)] == k;
            if (taken) continue;
            const double distance = std::fabs(method.GetComponent(k)->m_dIndex - peakIndex);
            if (distance < bestDistance) {  // the first of equal distances stays
                best = k;
                bestDistance = distance;
            }
        }
        m_nearest[static_cast<size_t>(pass)] = best;
        if (best >= 0) m_rowIndex[static_cast<size_t>(pass)] = method.GetComponent(best)->m_dIndex;
    }
}

// 149 gives 199 / 100, cut to 1, so 100; 150 gives 200.
double CChangeCompModel::RoundIndex(double index) { return std::trunc((index + 50.0) / 100.0) * 100.0; }

wxString CChangeCompModel::TimeText(int row) const {
    const int k = GetNearest(row);
    return k < 0 ? EmptyTime() : FormatC("%.3f", m_method.GetComponent(k)->m_dRetTime);
}

wxString CChangeCompModel::IndexText(int row) const {
    if (GetNearest(row) < 0) return EmptyTime();
    const double index = m_rowIndex[static_cast<size_t>(row)];
    return m_bReference ? FormatC("%.0f", RoundIndex(index)) : FormatC("%f", index);
}

wxString CChangeCompModel::WindowText(int row) const {
    const int k = GetNearest(row);
    return k < 0 ? EmptyTime() : FormatC("%.3f", m_method.GetComponent(k)->m_dWindow);
}

wxString CChangeCompModel::NameText(int row) const {
    const int k = GetNearest(row);
    return k < 0 ? EmptyName() : m_method.GetComponent(k)->m_strName;
}

// An empty row leaves -1 as the choice, and its window text 0.00 makes Apply refuse until the
// width is changed.
void CChangeCompModel::ChooseRow(int row, wxString& name, wxString& window) {
    name = NameText(row);
    window = WindowText(row);
    m_nChosen = GetNearest(row);
    m_nChosenRow = row;
}

void CChangeCompModel::ChooseNew(wxString& name, wxString& window) {
    name.clear();
    window = "1";
    m_nChosen = -1;
}

bool CChangeCompModel::Apply(const wxString& name, const wxString& window) {
    const double width = AtofC(window);
    if (name.empty() || width == 0.0) return false;
    const double index = m_bReference ? RoundIndex(m_dIndex) : m_dIndex;
    CComponent* comp = nullptr;
    if (m_nChosen < 0) {
        bool found = false;
        comp = m_method.m_calcPage.FindOrAddComponent(name, found);
        if (!comp) return false;
    } else {
        comp = m_method.GetComponent(m_nChosen);
        comp->m_strName = name;
    }
    comp->m_dRetTime = m_dTime;
    // With the box on, a peak at 712 gives 700 here. A picked row at 640 then gets 600 from
    // m_rowIndex, since this line has overwritten the component's own value.
    comp->m_dIndex = index;
    comp->m_dWindow = width;
    // A reference component keeps its own index, rounded as its row shows it.
    if (m_nChosen >= 0 && m_bReference && m_nChosenRow >= 0)
        comp->m_dIndex = RoundIndex(m_rowIndex[static_cast<size_t>(m_nChosenRow)]);
    return true;
}
