// Three pages of a method that steer its output: the report page (what the
// printed chromatogram report contains), the extra-calculation page (an extra
// calculation choice and the listing of components not found) and the
// peak-group page (components assigned to named groups). The method editor's
// pages show and edit these records; the method file stores them.
#pragma once
#include <vector>

#include <wx/string.h>

class CArchive;
class CMtdComponents;

class CMtdReport {
public:
    // A component of the calibration section and whether it is ticked.
    struct LRPeek {
        wxString m_strName;
        int m_bChecked = 0;
        bool operator==(const LRPeek&) const = default;
    };
    enum PictureSize : int { Picture6x8 = 0, Picture9x12 = 1, Picture13x18 = 2 };

    // The picture's size in pixels for the picture size 0, 1 or 2; the outputs
    // stay unchanged for any other value.
    void GetPictureSize(int* width, int* height) const;
    // Copies every setting, the calibration list included.
    void CopyFrom(const CMtdReport& other) { *this = other; }
    // Rebuilds the calibration list against the method's components, in their
    // order: a component keeps its tick when an entry of its name was ticked,
    // new components come unticked, names no longer among the components are
    // dropped; an empty list is first filled with every component, unticked.
    // Without components the calibration section is switched off. Returns
    // whether the list has entries (the calibration section can be chosen).
    bool UpdateCalibList(const CMtdComponents& components);
    // The report section of the method file.
    void Serialize(CArchive& ar, int version);

    bool operator==(const CMtdReport&) const = default;

    // Sections of the report.
    int m_bGeneralInfo = 1;      // "Общая информация"
    int m_bChromatogram = 1;     // "Хроматограмма"
    int m_bSample = 1;           // "Проба"
    int m_bColumn = 1;           // "Колонка"
    int m_bProcedure = 1;        // "Методика"
    int m_bEluent = 1;           // "Элюент/Температуры"
    int m_bReagent = 1;          // "Реагент/Газы"
    int m_bComment = 1;          // "Комментарий"
    int m_bComponentTable = 1;   // "Таблица компонентов"
    int m_bGroups = 0;           // "Группы"
    int m_bCalibration = 0;      // "Градуировка"
    int m_nPictureSize = Picture6x8;
    // Peak labels on the chromatogram and their orientation (0 horizontal, 1 vertical).
    int m_bLabelNumber = 0;
    int m_bLabelName = 1;
    int m_bLabelTime = 0;
    int m_nLabelOrientation = 1;
    // What happens when a recording has ended.
    int m_bAutoGenerate = 0;     // generate the report
    int m_bAutoPrint = 0;        // print the report
    int m_bAutoExport = 0;       // write the text export
    std::vector<LRPeek> m_calibList;
};

class CMtdDopCalc {
public:
    enum ExtraCalc : int { ExtraNone = 0, ExtraAlcohols = 1, ExtraNormalization = 2, ExtraStandardInSample = 3 };

    void CopyFrom(const CMtdDopCalc& other) { *this = other; }
    // The extra-calculation section: always written, read from version 12 on.
    void Serialize(CArchive& ar, int version);

    bool operator==(const CMtdDopCalc&) const = default;

    int m_nExtraCalc = ExtraNone;
    int m_bShowNotFound = 0;  // list the method's components not found in the chromatogram
};

class CMtdPeekGroupPg {
public:
    // One assignment of a component to a group.
    struct GrPeek {
        wxString m_strComponent;
        wxString m_strGroup;
        bool operator==(const GrPeek&) const = default;
    };

    // A group is a run of consecutive pairs with the same group name; groups
    // are numbered from 0 in list order.
    wxString GetComponentGroup(const wxString& component) const;
    wxString GetGroupName(int index) const;
    int GetGroupCount() const { return static_cast<int>(GetGroupNames().size()); }
    bool IsInGroup(int index, const wxString& component) const;
    // The names of the groups in group order (a name used by two separate runs twice).
    std::vector<wxString> GetGroupNames() const;

    // Adds a pair directly after the last pair of its group, or at the end for
    // a new group; false (nothing added) when a name is empty or the pair exists.
    bool AddPair(const wxString& component, const wxString& group);
    // Removes the pair at index; false when there is none.
    bool RemovePair(int index);

    // Copies the assignment list and the component names.
    void CopyFrom(const CMtdPeekGroupPg& other) { *this = other; }
    // The peak-group section of the method file (the same in every version).
    void Serialize(CArchive& ar, int version);

    bool operator==(const CMtdPeekGroupPg&) const = default;

    std::vector<GrPeek> m_list;
    // The names of the method's components, taken again whenever the page is shown.
    std::vector<wxString> m_componentNames;
};
