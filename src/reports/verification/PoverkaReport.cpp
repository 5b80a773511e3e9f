/*
 * Turns the state of a detector verification into its protocol: a check that may refuse it, an XML
 * document for the HTML page, and the fields of a rich-text form. The state comes from the model,
 * while the seven results come as a separate grid of texts, so a caller can pass the texts on its
 * screen or take them from the model with PoverkaGridOf. The refusal check reads the grid alone
 * and the writers do not repeat it, so a caller has to ask it first. Both writers share the row
 * table and the small text functions, which keeps their dosing, concentration and volume texts
 * alike.
 */
#include "reports/verification/PoverkaReport.h"

#include <pugixml.hpp>

#include "base/Cp1251.h"
#include "base/NumberFormat.h"
#include "base/StringTable.h"
#include "reports/richtext/RtfEditor.h"
#include "reports/web/ChromatogramReport.h"
#include "reports/web/ReportXml.h"

namespace {

using Model = CPoverkaModel;

// The rows of the protocol's table, in the order written, with their elements
// and the fields of the rich-text form (actual and norm).
struct CProtocolRow {
    // Index into the grid, not the place in this table. The protocol starts with noise while the
    // grid starts with time: the first entry has RowNoise = 4 and so reads grid[4].
    int row;
    const char* element;
    const char* field;
    const char* normField;
};
constexpr CProtocolRow kProtocolRows[] = {
    {Model::RowNoise, "noise", "__Noise", "__NoiseNorm"},
    {Model::RowDrift, "drift", "__Drift", "__DriftNorm"},
    {Model::RowLimit, "limit", "__PredelDetectir", "__PredelDetectirNorm"},
    {Model::RowTime, "time", "__TimeOSKO", "__TimeOSKONorm"},
    {Model::RowArea, "area", "__AreaOSKO", "__AreaOSKONorm"},
    {Model::RowHeight, "height", "__HeightOSKO", "__HeightOSKONorm"},
    {Model::RowConc, "concentration", "__ConcOSKO", "__ConcOSKONorm"},
};

wxString Fixed(const char* format, double value) { return FormatC(format, value); }

void SetAttr(pugi::xml_node node, const char* name, const wxString& text) { SetTextAttribute(node, name, text); }

void SetNumber(pugi::xml_node node, const char* name, double value) {
    // append_attribute adds a second attribute if the name is already there, so a name may be set
    // only once per node.
    node.append_attribute(name).set_value(ReportXmlNumber(value).c_str());
}

// The four values of a peak, or of the mean, "%.4f" each.
void SetPeakValues(pugi::xml_node node, double time, double height, double area, double conc) {
    SetAttr(node, "time", Fixed("%.4f", time));
    SetAttr(node, "height", Fixed("%.4f", height));
    SetAttr(node, "area", Fixed("%.4f", area));
    SetAttr(node, "concentration", Fixed("%.4f", conc));
}

// The series: an item for each chromatogram with a peak of the substance
// (its first such peak), then the mean over those items.
void WriteSeries(pugi::xml_node parent, const Model& model) {
    // The element is created before the search, so it is in the file even when no chromatogram has
    // a peak of the substance.
    pugi::xml_node list = parent.append_child("chromatograms");
    const wxString substance = U(model.GetTestCase().Substance);
    double time = 0, height = 0, area = 0, conc = 0;
    int items = 0;
    for (const auto& [path, info] : model.GetChromatograms()) {
        for (const cmpeek& peak : info.Peaks) {
            if (!cp1251::EqualsNoCase(peak.m_strName, substance)) continue;
            // The item is made only after a match, so numbers run without gaps. If the second of
            // three chromatograms has no such peak, the first and third become items 1 and 2.
            pugi::xml_node item = list.append_child("item");
            ++items;
            SetAttr(item, "number", FormatC("%d", items));
            const int slash = info.FileName.Find('/', true);
            // Only the part after the last slash is written; a name with no slash gets no
            // "filename" attribute.
            if (slash != wxNOT_FOUND) SetAttr(item, "filename", info.FileName.Mid(slash + 1));
            SetPeakValues(item, peak.m_dTime, peak.m_dHeight, peak.m_dArea, peak.m_dConc);
            // The sums take the full values, not the four-decimal texts, so rounding does not
            // build up in the mean.
            time += peak.m_dTime;
            height += peak.m_dHeight;
            area += peak.m_dArea;
            conc += peak.m_dConc;
            // Stops at the first match: a second peak of the same name would otherwise count this
            // chromatogram twice in the mean.
            break;
        }
    }
    // One item is its own mean, and with no item the sums stay 0, so the division is skipped in
    // both cases and the mean reads "0.0000". Two times of 1.2 and 1.4 sum to 2.6 and give
    // "1.3000".
    if (items > 1) {
        time /= items;
        height /= items;
        area /= items;
        conc /= items;
    }
    SetPeakValues(list.append_child("midle"), time, height, area, conc);
}

}  // namespace

CPoverkaGrid PoverkaGridOf(const CPoverkaModel& model) {
    CPoverkaGrid grid;
    for (int row = 0; row < Model::kResultRows; ++row) grid[static_cast<size_t>(row)] = model.GetResult(row);
    return grid;
}

wxString PoverkaReportRefusal(const CPoverkaGrid& grid) {
    for (const Model::CResult& result : grid) {
        // The first row that matches decides, and within a row the norm is looked at before the
        // verdict. "Нет" for time (row 0) therefore wins over "неприменимо" for area (row 1). Both
        // are compared as exact texts, so the wording here has to stay the same as what fills the
        // grid.
        if (result.norm == U("неприменимо")) return U("Неправильно задано дозирующее устройство!");
        if (result.verdict == U("Нет")) return U("Поверка не пройдена!");
    }
    return wxString();
}

const char* GetPoverkaStyleSheet(const CPoverkaModel& model) {
    // The liquid set is the only one with its own sheet; any other value, including -1 for none
    // chosen, takes the gas sheet.
    return model.m_nNormSet == kPoverkaLiquidSet ? kPoverkaLiquidStyleSheet : kPoverkaGasStyleSheet;
}

wxString PoverkaDivisionText(const CPoverkaModel& model) {
    // Entry 0 is the one without a split. The width of 4 pads short ratios with spaces: 50 gives
    // "1:  50" and 1200 gives "1:1200".
    return model.m_nDosing != 0 ? Fixed("1:%4.0f", model.m_dSplitRatio) : U("не используется");
}

wxString PoverkaConcentrationText(const CPoverkaModel& model) {
    // Five significant digits, not five decimals: 0.123456 becomes "0.12346". The unit follows the
    // kind of sample of the current test case.
    return FormatC("%.5g ", model.m_dConcentration) + model.GetConcentrationUnit();
}

wxString PoverkaVolumeText(const CPoverkaModel& model) {
    // Four significant digits, one fewer than the concentration: 1.23456 becomes "1.235".
    return FormatC("%.4g ", model.m_dVolume) + model.GetVolumeUnit();
}

bool WritePoverkaXml(const CPoverkaModel& model, const CPoverkaGrid& grid, const wxString& path, time_t now,
                     wxString* error) {
    // A reference to the model's current row, so the detector, the substance and the sections
    // below all follow the last SelectTestCase.
    const PoverkaTestCase& testCase = model.GetTestCase();
    pugi::xml_document doc;
    StartReportXml(doc);
    pugi::xml_node root = doc.append_child("root");
    SetAttr(root, "date_created", CChromatogramReport::LocalTimeText(now));
    SetAttr(root, "device_serial", model.m_strDeviceNumber);
    SetAttr(root, "channel", model.m_strChannelNumber);

    pugi::xml_node meta = root.append_child("meta");
    SetAttr(meta, "standard", GetPoverkaNormSetName(model.m_nNormSet));
    SetAttr(meta, "detector", U(testCase.Name));
    SetAttr(meta, "detector_serial", model.m_strDetectorNumber);
    SetAttr(meta, "dosing_device", model.GetDosingDeviceName(model.m_nDosing));
    SetAttr(meta, "column", model.m_strColumn);
    SetAttr(meta, "temp_params", model.m_strTempParams);
    SetAttr(meta, "gas_params", model.m_strGasParams);
    SetAttr(meta, "substance", U(testCase.Substance));
    SetAttr(meta, "mixture", model.m_strMixture);
    SetAttr(meta, "substance_concentration", PoverkaConcentrationText(model));
    SetAttr(meta, "volume", PoverkaVolumeText(model));
    SetAttr(meta, "division_coefficient", PoverkaDivisionText(model));
    SetNumber(meta, "u220", model.m_dMainsVoltage);
    SetNumber(meta, "f220", model.m_dMainsFrequency);
    SetNumber(meta, "atmosphere_pressure", model.m_dAtmPressure);
    SetNumber(meta, "ambient_temperature", model.m_dAmbientTemp);

    // The liquid set gets this element whatever its kind of sample; the other sets get it only for
    // a gas sample.
    if (model.m_nNormSet == kPoverkaLiquidSet || model.IsGasSample()) {
        pugi::xml_node tap = root.append_child("tap");
        SetAttr(tap, "pressure", Fixed("%.0f", model.m_dDosePressure));
        SetAttr(tap, "temp", Fixed("%.0f", model.m_dValveTemp));
    }
    if (model.IsConcentrationDetector())
        SetAttr(root.append_child("flow"), "consumption", Fixed("%.1f", model.m_dFlow));

    WriteSeries(root, model);

    pugi::xml_node report = root.append_child("report");
    SetAttr(report, "zero_chromatogram", model.m_strZeroLine);
    for (const CProtocolRow& row : kProtocolRows) {
        pugi::xml_node node = report.append_child(row.element);
        SetAttr(node, "value", grid[static_cast<size_t>(row.row)].actual);
        // Here "standard" is the norm of one result, while the attribute of the same name in
        // "meta" is the name of the norm set.
        SetAttr(node, "standard", grid[static_cast<size_t>(row.row)].norm);
    }
    return SaveReportXml(doc, path, error);
}

void FillPoverkaRtf(CRtfEditor& editor, const CPoverkaModel& model, const CPoverkaGrid& grid, time_t now) {
    const PoverkaTestCase& testCase = model.GetTestCase();
    // Chooses only the instrument name and the two captions; the optional sections follow the test
    // case instead.
    const bool liquid = model.m_nNormSet == kPoverkaLiquidSet;
    editor.SetSection("__KranSection", model.IsGasSample());
    editor.SetSection("__FlowSection", model.IsConcentrationDetector());
    editor.SetSection("__ComponentSection", true);

    const std::pair<const char*, wxString> fields[] = {
        {"__DeviceName", U(liquid ? "Талверо ЖХ-Дорвин" : "Талверо ГХ-Кварлен")},
        {"__Eluent", U(liquid ? "Элюент: " : "Газовые параметры: ")},
        {"__Reagent", U(liquid ? "Реагент: " : "Температурные параметры: ")},
        {"__ReportDate", CChromatogramReport::LocalTimeText(now)},
        {"__Nd", model.m_strDetectorNumber},
        {"__Npr", model.m_strDeviceNumber},
        {"__Channel", model.m_strChannelNumber},
        {"__Det", U(testCase.Substance)},
        {"__TypeDet", U(testCase.Name)},
        {"__TypeDevice", GetPoverkaNormSetName(model.m_nNormSet)},
        {"__Dozdevice", model.GetDosingDeviceName(model.m_nDosing)},
        {"__Kdel", PoverkaDivisionText(model)},
        {"__Col", model.m_strColumn},
        {"__TempParms", model.m_strTempParams},
        {"__GasParms", model.m_strGasParams},
        {"__flow", Fixed("%.1f", model.m_dFlow)},
        {"__doza", Fixed("%.0f", model.m_dDosePressure)},
        {"__tkran", Fixed("%.0f", model.m_dValveTemp)},
        {"__NoiseChrmComment", U("для вычисления шума использована хроматограмма:\n") + model.m_strZeroLine},
        {"__Conc", PoverkaConcentrationText(model)},
        {"__Vol", PoverkaVolumeText(model)},
        {"__U220", Fixed("%.0f", model.m_dMainsVoltage)},
        {"__F220", Fixed("%.0f", model.m_dMainsFrequency)},
    };
    // The flow, pressure and valve temperature values are passed even when their section was
    // switched off above. Mains voltage and frequency are rounded to whole numbers here, so 219.6
    // reads "220".
    for (const auto& [field, value] : fields) editor.ReplaceField(field, value);
    for (const CProtocolRow& row : kProtocolRows) {
        editor.ReplaceField(row.field, grid[static_cast<size_t>(row.row)].actual);
        editor.ReplaceField(row.normField, grid[static_cast<size_t>(row.row)].norm);
    }
}
