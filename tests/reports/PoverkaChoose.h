// The verification model at a norm set and detector, with its lists
// filled as the window fills them.
#pragma once
#include "reports/verification/PoverkaModel.h"

inline void Choose(CPoverkaModel& m, int set, int detector, int dosing = 0) {
    m.m_nNormSet = set;
    m.m_nDetector = detector;
    m.m_nDosing = dosing;
    m.SelectTestCase();
    m.FillDosingList();
    m.FillDetectorList();
    m.FillMixtureList();
}
