// Calibration levels and components for tests of the method's calculation.
#pragma once
#include <cstdint>
#include <vector>

#include "base/StringTable.h"
#include "method/MtdComponents.h"

// A level with the given area (a tenth of it as height) and quantity.
inline CCalibPoint Level(double area, double quantity, int64_t time = 0, int used = 1) {
    CCalibPoint p;
    p.m_dArea = area;
    p.m_dHeight = area / 10;
    p.m_dQuantity = quantity;
    p.m_time = time;
    p.m_bUsed = used;
    return p;
}

// Appends a component with these levels; a reference to an earlier
// component of the page does not survive it.
inline CComponent& Add(CMtdComponents& page, const char* name, std::vector<CCalibPoint> levels = {}) {
    bool found = true;
    CComponent* c = page.FindOrAddComponent(U(name), found);
    c->assign(levels.begin(), levels.end());
    return *c;
}
