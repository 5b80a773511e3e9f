/*
 * Moves the HT3100A's settings between the configuration and the plain values its pages edit, and
 * lays out the main list. Each conversion runs the HT300's part first and then sets its own fields
 * over the result, so that order must stay. Columns and rows are chosen by the same two flags and
 * match only when both calls get equal ones.
 */
#include "samplers/ht3100a/HT3100APages.h"

#include "base/StringTable.h"

HT3100ASetup1Values HT3100ASetup1Values::FromConfig(const HT3100A::HT3100AConfig& c) {
    HT3100ASetup1Values v;
    static_cast<HT300Setup1Values&>(v) = HT300Setup1Values::FromConfig(c);
    v.variousRepeat = c.VariousRepeat;
    v.variousMethod = c.VariousMethod;
    return v;
}

void HT3100ASetup1Values::ToConfig(HT3100A::HT3100AConfig& c) const {
    HT300Setup1Values::ToConfig(c);
    c.VariousRepeat = variousRepeat;
    c.VariousMethod = variousMethod;
}

HT3100ASetup2Values HT3100ASetup2Values::FromConfig(const HT3100A::HT3100AConfig& c) {
    HT3100ASetup2Values v;
    static_cast<HT300Setup2Values&>(v) = HT300Setup2Values::FromConfig(c);
    v.washCount = c.CLNCOUNT >> 4;
    v.washAfter = c.CLNCOUNT & 15;
    v.washMode = c.CLNMODE >> 4;
    v.rinseCount = c.CLNSAMP;
    return v;
}

void HT3100ASetup2Values::ToConfig(HT3100A::HT3100AConfig& c) const {
    // Read before the HT300's conversion, so whatever that writes to the byte, a count left
    // negative keeps its old half. With 0x32 stored, washCount 5 and washAfter -1 give 0x52; the
    // mask would turn 16 into 0.
    const uint8_t counts = c.CLNCOUNT;
    HT300Setup2Values::ToConfig(c);
    int before = counts >> 4, after = counts & 15;
    if (washCount >= 0) before = washCount & 15;
    if (washAfter >= 0) after = washAfter & 15;
    c.CLNCOUNT = static_cast<uint8_t>(before << 4 | after);
    if (rinseCount >= 0) c.CLNSAMP = static_cast<uint8_t>(rinseCount);
}

const std::vector<HTPageEdit<HT3100ASetup1Values>>& HT3100ASetup1Edits() {
    // Built on the first call and kept, so the returned reference stays valid.
    static const std::vector<HTPageEdit<HT3100ASetup1Values>> edits = [] {
        std::vector<HTPageEdit<HT3100ASetup1Values>> all;
        for (const auto& e : HT300Setup1Edits()) all.push_back({e.control, e.real, e.whole});
        return all;
    }();
    return edits;
}

const std::vector<HTPageEdit<HT3100ASetup2Values>>& HT3100ASetup2Edits() {
    static const std::vector<HTPageEdit<HT3100ASetup2Values>> edits = [] {
        std::vector<HTPageEdit<HT3100ASetup2Values>> all;
        for (const auto& e : HT300Setup2Edits()) all.push_back({e.control, e.real, e.whole});
        return all;
    }();
    return edits;
}

std::vector<HT3100AColumn> HT3100AColumns(bool variousRepeat, bool variousMethod) {
    // The name column takes the width of the absent ones, so the total stays 405: 360 + 45 with
    // neither flag, 215 + 45 + 45 + 100 with both.
    std::vector<HT3100AColumn> columns = {{U("Проба"), (variousMethod ? 0 : 100) + (variousRepeat ? 215 : 260)},
                                          {U("Виала"), 45}};
    if (variousRepeat) columns.push_back({U("Серия"), 45});
    if (variousMethod) columns.push_back({U("Метод"), 100});
    return columns;
}

std::vector<wxString> HT3100ARow(const HT3100A::HT3100AOneSample& sample, int index, bool variousRepeat,
                                 bool variousMethod) {
    std::vector<wxString> row = {sample.name, wxString::Format("%d", index + 1)};
    if (variousRepeat) row.push_back(wxString::Format("%d", sample.repeat));
    if (variousMethod) row.push_back(sample.method);
    return row;
}
