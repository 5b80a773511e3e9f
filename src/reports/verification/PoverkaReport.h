// The verification protocol, made from the state of a verification and the
// texts of its results grid: whether it may be made at all, its XML for the
// HTML report with the style sheet that turns it into a page, and the
// rich-text form filled into the template "Poverka.rpt".
//
//   CPoverkaGrid grid = PoverkaGridOf(model);          // or the window's grid texts
//   if (wxString why = PoverkaReportRefusal(grid); !why.empty()) ... refuse
//   WritePoverkaXml(model, grid, xmlPath, time(nullptr));
//   ... transform with GetPoverkaStyleSheet(model)
#pragma once
#include <array>
#include <ctime>

#include <wx/string.h>

#include "reports/verification/PoverkaModel.h"

class CRtfEditor;

inline constexpr const char* kPoverkaGasStyleSheet = "Qualification_gas.xsl";
inline constexpr const char* kPoverkaLiquidStyleSheet = "Qualification_liquid.xsl";
inline constexpr const char* kPoverkaRtfTemplate = "Poverka.rpt";

// The texts of the seven rows of the results grid (actual, norm, verdict),
// in the rows' order.
using CPoverkaGrid = std::array<CPoverkaModel::CResult, CPoverkaModel::kResultRows>;

// The grid as the model computed it.
CPoverkaGrid PoverkaGridOf(const CPoverkaModel& model);

// Why the protocol may not be made, empty when it may. The rows are read in
// order: a norm "неприменимо" (the dosing device does not fit the detector)
// gives "Неправильно задано дозирующее устройство!", a verdict "Нет" gives
// "Поверка не пройдена!"; empty verdicts (checks not normed) pass.
wxString PoverkaReportRefusal(const CPoverkaGrid& grid);

// "Qualification_liquid.xsl" for the liquid chromatograph's norm set, else
// "Qualification_gas.xsl".
const char* GetPoverkaStyleSheet(const CPoverkaModel& model);

// Texts shared by the XML and the rich-text form.
wxString PoverkaDivisionText(const CPoverkaModel& model);       // "1:%4.0f" or "не используется"
wxString PoverkaConcentrationText(const CPoverkaModel& model);  // "%.5g %s"
wxString PoverkaVolumeText(const CPoverkaModel& model);         // "%.4g %s"

// Writes the protocol's XML (code page 1251, indented by tabs) to path,
// dated now. False with the reason when the file cannot be written.
bool WritePoverkaXml(const CPoverkaModel& model, const CPoverkaGrid& grid, const wxString& path, time_t now,
                     wxString* error = nullptr);

// Fills the template "Poverka.rpt" in the editor: the valve and flow
// sections kept or removed by the test case, every field once.
void FillPoverkaRtf(CRtfEditor& editor, const CPoverkaModel& model, const CPoverkaGrid& grid, time_t now);
