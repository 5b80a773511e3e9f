// What the component change dialog decides, without the window: the three
// method components whose mean retention index lies nearest to a peak's, the
// texts of their rows, the "Репер" rounding of indices, and how OK writes the
// peak's retention time, index and window into the chosen or a new component
// of the method.
#pragma once
#include <array>

#include <wx/string.h>

class CMethodSheet;

class CChangeCompModel {
public:
    static constexpr int kRows = 3;
    // Components farther than this from the peak's index are never offered.
    static constexpr double kMaxDistance = 10000000.0;
    // The texts of a row without a component.
    static wxString EmptyTime() { return "0.00"; }
    static wxString EmptyName();

    // peakIndex: the peak's retention index, 0 when it has none. The method
    // is changed in place by Apply.
    CChangeCompModel(double peakTime, double peakIndex, CMethodSheet& method);

    // The component index shown in a row, -1 for an empty row.
    int GetNearest(int row) const { return m_nearest[static_cast<size_t>(row)]; }
    // The texts of a row (time, index, window, name); an empty row keeps the
    // window's own texts.
    wxString TimeText(int row) const;
    wxString IndexText(int row) const;
    wxString WindowText(int row) const;
    wxString NameText(int row) const;

    // The "Репер" box: indices rounded to a multiple of 100 ("%d"), or as
    // they are ("%f").
    void SetReference(bool on) { m_bReference = on; }
    bool IsReference() const { return m_bReference; }
    // truncate((index + 50) / 100) x 100.
    static double RoundIndex(double index);

    // Picking row r: the name and window boxes take the row's texts.
    void ChooseRow(int row, wxString& name, wxString& window);
    // Picking "Добавить новый": an empty name and the window "1".
    void ChooseNew(wxString& name, wxString& window);
    int GetChosenComponent() const { return m_nChosen; }
    int GetChosenRow() const { return m_nChosenRow; }

    // OK with the name and window boxes: false (the dialog stays open) for an
    // empty name or a window that reads as 0; otherwise the method is changed.
    bool Apply(const wxString& name, const wxString& window);

private:
    double m_dTime;
    double m_dIndex;
    CMethodSheet& m_method;
    std::array<int, kRows> m_nearest{-1, -1, -1};
    std::array<double, kRows> m_rowIndex{0.0, 0.0, 0.0};  // the offered components' indices as found
    int m_nChosen = -1;
    int m_nChosenRow = -1;
    bool m_bReference = false;
};
