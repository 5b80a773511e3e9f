// The page records of a method: defaults, copies, timed events, peak groups,
// the report's calibration list and the sections of every file version.
#include <gtest/gtest.h>

#include "base/SettingsStore.h"

#include "base/StringTable.h"
#include "base/Archive.h"
#include "devices/DeviceKind.h"
#include "method/MtdCapture.h"
#include "method/MtdComponents.h"
#include "method/MtdPages.h"
#include "method/MtdReport.h"

namespace {


// Checks the records behind a method's pages, both as objects in memory and as sections of the
// method file. The storage tests write a section by hand into a CArchive, open those bytes for
// reading, let the page serialize itself and compare it with literals. Event and Events supply
// timed events whose value flag and name follow from the kind. The last test reads six sections
// from one archive for each file version, and there the order of the calls is the order of the
// file.
CompEvent Event(int kind, double time, double value = 0) {
    CompEvent e;
    e.m_nKind = kind;
    e.m_dTime = time;
    e.m_dValue = value;
    e.m_bValue = CompEvent::KindHasValue(kind);
    e.m_strText = WEvents::GetEventName(kind);
    return e;
}

// Keys run from 0 in the order of the list, and the value is twice the time so that the two cannot
// be confused.
WEvents Events(std::initializer_list<double> times) {
    WEvents events;
    for (double t : times) events.Add(Event(evMaxWidth, t, t * 2));
    return events;
}

}  // namespace

TEST(MethodPages, NewMethodDefaults) {
    const CMtdCapture cap;
    EXPECT_EQ(cap.m_fAnalysisTime, 30.0f);
    EXPECT_EQ(cap.m_fSampleRate, 20.0f);
    EXPECT_EQ(cap.m_nPassportKind, CMtdCapture::PassportGas);
    EXPECT_EQ(cap.m_bUseSaveFolder, 0);
    EXPECT_EQ(cap.m_strSaveFolder, GetUserDataFolder(false));
    EXPECT_EQ(cap.m_bFixedBounds, 0);
    EXPECT_EQ(cap.m_fDelay, 0.0f);
    EXPECT_EQ(cap.m_bAlarm1 + cap.m_bAlarm2 + cap.m_nAlarm1Sec + cap.m_nAlarm2Sec, 0);

    const CMtdFilteringPg filter;
    EXPECT_EQ(filter.m_nFilterKind, 0);
    EXPECT_EQ(filter.m_fWindow, 1.0f);
    // The f suffix is needed: the stored float 0.1f is not equal to the double 0.1.
    EXPECT_EQ(filter.m_fThreshold, 0.1f);
    EXPECT_EQ(filter.m_bSubtractZero, 0);
    EXPECT_TRUE(filter.m_strZeroFile.empty());

    const CMtdPeeksPg peeks;
    EXPECT_EQ(peeks.m_fWidth, 0.1f);
    EXPECT_EQ(peeks.m_fWidthDoubling, 0.0f);
    EXPECT_EQ(peeks.m_fMaxBaseDist, 0.0f);
    EXPECT_EQ(peeks.m_fMaxRiderArea, 0.0f);
    EXPECT_EQ(peeks.m_fMarkStart, 0.1f);
    EXPECT_EQ(peeks.m_fMinHeight, 0.01f);
    EXPECT_EQ(peeks.m_fMinArea, 0.01f);
    EXPECT_EQ(peeks.m_fMaxWidth, 5.0f);
    EXPECT_EQ(peeks.m_events.GetCount(), 0);

    const CMtdReport report;
    for (int flag : {report.m_bGeneralInfo, report.m_bChromatogram, report.m_bSample, report.m_bColumn,
                     report.m_bProcedure, report.m_bEluent, report.m_bReagent, report.m_bComment,
                     report.m_bComponentTable, report.m_bLabelName, report.m_nLabelOrientation})
        EXPECT_EQ(flag, 1);
    // Picture size 0 is a valid choice, the smallest of the three sizes, and not a picture
    // switched off.
    for (int flag : {report.m_nPictureSize, report.m_bLabelNumber, report.m_bLabelTime, report.m_bGroups,
                     report.m_bCalibration, report.m_bAutoGenerate, report.m_bAutoPrint, report.m_bAutoExport})
        EXPECT_EQ(flag, 0);

    const CMtdDopCalc extra;
    EXPECT_EQ(extra.m_nExtraCalc, 0);
    EXPECT_EQ(extra.m_bShowNotFound, 0);
}

TEST(MethodPages, FilteringCopyKeepsTheZeroLine) {
    CMtdFilteringPg source;
    source.m_nFilterKind = 3;
    source.m_fWindow = 2.5f;
    source.m_fThreshold = 0.7f;
    source.m_bSubtractZero = 1;
    source.m_strZeroFile = U("ноль.stg");
    CMtdFilteringPg copy;
    // The copy gets a zero line file of its own, so both taking over the source's name and
    // clearing the field would show.
    copy.m_strZeroFile = U("свой.stg");
    copy.CopyFrom(source);
    EXPECT_EQ(copy.m_nFilterKind, 3);
    EXPECT_EQ(copy.m_fWindow, 2.5f);
    EXPECT_EQ(copy.m_fThreshold, 0.7f);
    EXPECT_EQ(copy.m_bSubtractZero, 0);
    EXPECT_EQ(copy.m_strZeroFile, U("свой.stg"));
}

TEST(TimedEvents, NamesSortingAndKeys) {
    EXPECT_EQ(WEvents::GetEventName(0), U("Запретить разметку пиков"));
    EXPECT_EQ(WEvents::GetEventName(7), U("Минимальную высота"));
    EXPECT_EQ(WEvents::GetEventName(12), U("Отключить разметку отрицательных пиков"));
    // Names exist for kinds 0 to 12; outside them the result is empty.
    EXPECT_EQ(WEvents::GetEventName(13), "");
    EXPECT_EQ(WEvents::GetEventName(-1), "");

    // An event added at 2 min after one at 5 min comes first.
    WEvents events = Events({5.0});
    events.Add(Event(evForbidMarking, 2.0));
    // Sorting hands out the keys again by time, so Lookup(0) gives the earliest event.
    events.SortEvents();
    EXPECT_EQ(events.Lookup(0)->m_dTime, 2.0);
    EXPECT_EQ(events.Lookup(0)->m_nKind, evForbidMarking);
    EXPECT_EQ(events.Lookup(1)->m_dTime, 5.0);
    EXPECT_EQ(events.Lookup(2), nullptr);

    // Counting and removing stop at the first missing key.
    events.SetAt(5, Event(evWidth, 9.0));
    EXPECT_EQ(events.GetCount(), 3);
    EXPECT_EQ(events.CountFromZero(), 2);
    events.RemoveFrom(1);
    EXPECT_EQ(events.GetCount(), 2);
    EXPECT_NE(events.Lookup(5), nullptr);
}

TEST(TimedEvents, CopyingThreeOntoFiveLeavesThree) {
    CMtdPeeksPg source, copy;
    source.m_events = Events({1, 2, 3});
    source.m_fWidth = 0.3f;
    source.m_fMaxWidth = 7.0f;
    // Five events in the target make leftovers visible: without clearing, keys 3 and 4 would stay.
    copy.m_events = Events({10, 20, 30, 40, 50});
    copy.CopyFrom(source);
    EXPECT_EQ(copy, source);
    EXPECT_EQ(copy.m_events.GetCount(), 3);
    EXPECT_EQ(copy.m_events.Lookup(2)->m_dTime, 3.0);
}

TEST(TimedEvents, ReadEventsTakeTheirKindsNameAndReplaceTheOldOnes) {
    CArchive ar;
    // In order: maximum width, width, width doubling, minimum height, minimum area, mark start,
    // maximum base distance and maximum rider area.
    ar << 5.0f << 0.1f << 0.0f << 0.01f << 0.01f << 0.1f << 0.0f << 0.0f;
    ar << int32_t(1);                                            // last index: two events
    // An event is stored as kind, value, time and flag, the value before the time.
    ar << int32_t(evMinHeight) << 0.5 << 1.25 << int32_t(2);     // a flag other than 1 reads as false
    ar << int32_t(evNegativeOn) << 0.0 << 3.0 << int32_t(1);
    CMtdPeeksPg page;
    page.m_events = Events({1, 2, 3, 4, 5});
    // The file holds no event names. An outdated text under key 0 shows that the reader sets the
    // name from the kind and does not keep what was there.
    page.m_events.GetEvents()[0].m_strText = U("Минимальная высота");
    CArchive in(ar.Bytes());
    page.Serialize(in, 83);
    EXPECT_TRUE(in.AtEnd());
    ASSERT_EQ(page.m_events.GetCount(), 2);
    const CompEvent& first = *page.m_events.Lookup(0);
    EXPECT_EQ(first.m_strText, U("Минимальную высота"));
    EXPECT_EQ(first.m_dValue, 0.5);
    EXPECT_EQ(first.m_dTime, 1.25);
    // The flag is taken from the file and not derived from the kind: a minimum height event
    // carries a value, yet the stored 2 gives false.
    EXPECT_FALSE(first.m_bValue);
    EXPECT_TRUE(page.m_events.Lookup(1)->m_bValue);

    // The last index -1 clears the events.
    CArchive none;
    none << 5.0f << 0.1f << 0.0f << 0.01f << 0.01f << 0.1f << 0.0f << 0.0f << int32_t(-1);
    CArchive noneIn(none.Bytes());
    page.Serialize(noneIn, 83);
    EXPECT_EQ(page.m_events.GetCount(), 0);

    // An event count beyond the bytes left is a damaged file, not an allocation.
    CArchive huge;
    // The count is the last index plus one, which for 0x7FFFFFFF does not fit into 32 signed bits.
    huge << 5.0f << 0.1f << 0.0f << 0.01f << 0.01f << 0.1f << 0.0f << 0.0f << int32_t(0x7FFFFFFF);
    CArchive hugeIn(huge.Bytes());
    EXPECT_THROW(page.Serialize(hugeIn, 83), CArchiveException);
}

TEST(TimedEvents, WidthOfTheOldestFilesIsConverted) {
    struct Case {
        // The width is stored in units of maximum width / 120: 2 * 120 / 6 = 40, and at 120 it
        // stays 0.25. A maximum width of 0 cannot be divided by and leaves the width as stored.
        float maxWidth, width, expected;
    } cases[] = {{6.0f, 2.0f, 40.0f}, {120.0f, 0.25f, 0.25f}, {0.0f, 0.5f, 0.5f}};
    for (const Case& c : cases) {
        CArchive ar;
        // Version 2 ends this section after the mark start: no last two floats and no event list.
        ar << c.maxWidth << c.width << 0.0f << 0.01f << 0.01f << 0.1f;
        CMtdPeeksPg page;
        CArchive in(ar.Bytes());
        page.Serialize(in, 2);
        EXPECT_TRUE(in.AtEnd());
        EXPECT_FLOAT_EQ(page.m_fWidth, c.expected) << c.maxWidth;
    }
}

TEST(PeekGroups, AddingKeepsAGroupTogether) {
    CMtdPeekGroupPg page;
    EXPECT_TRUE(page.AddPair("A", "G1"));
    EXPECT_TRUE(page.AddPair("B", "G2"));
    // C joins A's group in front of B, because a group is a run of neighbours with the same name.
    EXPECT_TRUE(page.AddPair("C", "G1"));
    EXPECT_FALSE(page.AddPair("A", "G1"));
    EXPECT_FALSE(page.AddPair("", "G1"));
    EXPECT_FALSE(page.AddPair("D", ""));
    ASSERT_EQ(page.m_list.size(), 3u);
    EXPECT_EQ(page.m_list[0].m_strComponent, "A");
    EXPECT_EQ(page.m_list[1].m_strComponent, "C");
    EXPECT_EQ(page.m_list[2].m_strComponent, "B");
    EXPECT_EQ(page.GetGroupCount(), 2);
    EXPECT_EQ(page.GetGroupName(0), "G1");
    EXPECT_EQ(page.GetGroupName(1), "G2");
    EXPECT_EQ(page.GetGroupName(2), "");
    EXPECT_EQ(page.GetComponentGroup("C"), "G1");
    EXPECT_EQ(page.GetComponentGroup("Z"), "");
    EXPECT_TRUE(page.IsInGroup(1, "B"));
    EXPECT_FALSE(page.IsInGroup(0, "B"));
    EXPECT_FALSE(page.IsInGroup(5, "B"));
    EXPECT_TRUE(page.RemovePair(1));
    // Two pairs are left, so index 2 is past the end.
    EXPECT_FALSE(page.RemovePair(2));
    EXPECT_EQ(page.m_list.size(), 2u);
}

TEST(PeekGroups, StoredListAndItsGroups) {
    CArchive ar;
    ar << int32_t(3) << U("Метан") << U("X") << U("Этан") << U("Y") << U("Пропан") << U("X");
    CMtdPeekGroupPg page;
    CArchive in(ar.Bytes());
    page.Serialize(in, 83);
    EXPECT_TRUE(in.AtEnd());
    // Loading keeps the stored order, so X counts twice, once for each run. Membership goes by the
    // group's name, which is why group 2 also contains the component of group 0.
    EXPECT_EQ(page.GetGroupCount(), 3);
    EXPECT_EQ(page.GetGroupName(2), "X");
    EXPECT_TRUE(page.IsInGroup(2, U("Пропан")));
    EXPECT_TRUE(page.IsInGroup(2, U("Метан")));  // the same name as group 0

    CArchive out;
    page.Serialize(out, 83);
    EXPECT_EQ(out.Bytes(), ar.Bytes());

    CArchive negative;
    // A negative count is read as an empty list and replaces the three pairs the page held.
    negative << int32_t(-4);
    CArchive negIn(negative.Bytes());
    page.Serialize(negIn, 83);
    EXPECT_TRUE(page.m_list.empty());

    CArchive tooMany;
    tooMany << int32_t(1000) << U("a") << U("b");
    CArchive manyIn(tooMany.Bytes());
    EXPECT_THROW(page.Serialize(manyIn, 83), CArchiveException);
}

TEST(ReportPage, PictureSizes) {
    struct Case {
        // A size outside 0 to 2 leaves the outputs alone; -1 is what they were set to before the
        // call.
        int size, width, height;
    } cases[] = {{0, 347, 260}, {1, 521, 391}, {2, 782, 586}, {3, -1, -1}, {-1, -1, -1}};
    for (const Case& c : cases) {
        CMtdReport report;
        report.m_nPictureSize = c.size;
        int w = -1, h = -1;
        report.GetPictureSize(&w, &h);
        EXPECT_EQ(w, c.width) << c.size;
        EXPECT_EQ(h, c.height) << c.size;
    }
}

TEST(ReportPage, CalibrationListFollowsTheComponents) {
    CMtdComponents components;
    CMtdReport report;
    report.m_bCalibration = 1;
    // With no components there is nothing to list: the update reports false and also switches the
    // calibration section off.
    EXPECT_FALSE(report.UpdateCalibList(components));
    EXPECT_EQ(report.m_bCalibration, 0);

    bool found = false;
    for (const char* name : {"Метан", "Этан", "Пропан"}) components.FindOrAddComponent(U(name), found);
    EXPECT_TRUE(report.UpdateCalibList(components));
    ASSERT_EQ(report.m_calibList.size(), 3u);
    for (const CMtdReport::LRPeek& p : report.m_calibList) EXPECT_EQ(p.m_bChecked, 0);

    report.m_calibList[0].m_bChecked = 1;
    report.m_calibList[1].m_bChecked = 1;
    // The list is matched by name: the renamed component counts as new and loses its tick, while
    // the first keeps it.
    components.GetComponent(1)->m_strName = U("Этилен");
    EXPECT_TRUE(report.UpdateCalibList(components));
    ASSERT_EQ(report.m_calibList.size(), 3u);
    EXPECT_EQ(report.m_calibList[0], (CMtdReport::LRPeek{U("Метан"), 1}));
    EXPECT_EQ(report.m_calibList[1], (CMtdReport::LRPeek{U("Этилен"), 0}));
    EXPECT_EQ(report.m_calibList[2], (CMtdReport::LRPeek{U("Пропан"), 0}));
}

TEST(DeviceKinds, DisplayNames) {
    EXPECT_EQ(GetDeviceKindName(DeviceSelvit), U("Талверо Сельвит"));
    EXPECT_EQ(GetDeviceKindName(DeviceQuarlen), U("Талверо ГХ-Кварлен"));
    EXPECT_EQ(GetDeviceKindName(DeviceVxoSampler), U("Талверо ДАЖ-Ривол"));
    EXPECT_EQ(GetDeviceKindName(16), "???");
    EXPECT_EQ(GetDeviceKindName(-1), "???");
}

namespace {

// The page sections as a file of version v holds them, written field by field
// from the layout tables (fields from the version that introduced them).
void PutOldSections(CArchive& ar, int v) {
    ar << U("Описание") << U("Комментарий");
    ar << 12.5f << 50.0f;
    // Gates here are inclusive, so v >= 10 means the field is new in version 10.
    if (v >= 10) ar << int32_t(0);
    if (v >= 33) ar << int32_t(1) << U("/data/хром");
    if (v >= 35) ar << int32_t(1) << -5.0f << 100.0f;
    if (v >= 59) ar << 2.5f;
    if (v >= 60) ar << int32_t(1) << int32_t(1) << int32_t(30) << int32_t(45);

    ar << int32_t(3) << 2.5f << 0.25f;
    if (v >= 66) ar << int32_t(1) << U("ноль.stg");

    // Below version 3 the width is in the old units: 4 * 120 / 6 = 80 after reading.
    ar << 6.0f << (v < 3 ? 4.0f : 0.2f) << 1.5f << 0.05f << 0.02f << 0.5f;
    if (v >= 3) ar << 0.25f << 3.0f;
    if (v >= 7) ar << int32_t(0) << int32_t(evMaxWidth) << 1.5 << 0.5 << int32_t(1);

    if (v >= 2) {
        // Alternating 0 and 1 reveals a pair of neighbouring flags read in the wrong order.
        for (int i = 0; i < 9; ++i) ar << int32_t(i % 2);  // column 0, comment 1, general 0, ...
        if (v >= 4) ar << int32_t(2);
        if (v >= 8) ar << int32_t(1);
        if (v >= 12) ar << int32_t(1);
        if (v >= 18) ar << int32_t(1) << int32_t(1) << U("Метан") << int32_t(1);
        // The single 0 falls on m_bLabelName, which defaults to 1, so a reader that skips it is
        // noticed.
        if (v >= 33)
            for (int i = 0; i < 6; ++i) ar << int32_t(i == 3 ? 0 : 1);
        if (v >= 77) ar << int32_t(0) << int32_t(0) << int32_t(0);
    }
    if (v >= 12) ar << int32_t(2) << int32_t(1) << int32_t(0);
}

}  // namespace

TEST(MethodPages, SectionsOfEveryVersionAreReadToTheirEnd) {
    for (int v = 1; v <= 83; ++v) {
        SCOPED_TRACE(v);
        CArchive out;
        PutOldSections(out, v);
        CArchive ar(out.Bytes());
        CMtdInfoPg info;
        CMtdCapture cap;
        CMtdFilteringPg filter;
        CMtdPeeksPg peeks;
        CMtdReport report;
        CMtdDopCalc extra;
        // The calls must follow the file order. No section states its own length, so one field too
        // many or too few shifts whatever comes after it.
        info.Serialize(ar, v);
        cap.Serialize(ar, v);
        filter.Serialize(ar, v);
        peeks.Serialize(ar, v);
        if (v >= 2) report.Serialize(ar, v);
        extra.Serialize(ar, v);
        EXPECT_TRUE(ar.AtEnd()) << ar.Remaining() << " bytes left";

        EXPECT_EQ(info.m_strComment, U("Комментарий"));
        EXPECT_EQ(cap.m_fSampleRate, 50.0f);
        // Below version 10 the passport kind reads as 1, so 0 is stored to make the difference
        // visible.
        EXPECT_EQ(cap.m_nPassportKind, v >= 10 ? 0 : 1);
        EXPECT_EQ(cap.m_strSaveFolder, v >= 33 ? U("/data/хром") : GetUserDataFolder(false));
        EXPECT_EQ(cap.m_fMin, v >= 35 ? -5.0f : 0.0f);
        EXPECT_EQ(cap.m_fMax, v >= 35 ? 100.0f : 0.0f);
        EXPECT_EQ(cap.m_fDelay, v >= 59 ? 2.5f : 0.0f);
        EXPECT_EQ(cap.m_nAlarm2Sec, v >= 60 ? 45 : 0);
        EXPECT_EQ(filter.m_fThreshold, 0.25f);
        EXPECT_EQ(filter.m_strZeroFile, v >= 66 ? U("ноль.stg") : U(""));
        EXPECT_EQ(peeks.m_fMarkStart, 0.5f);
        EXPECT_FLOAT_EQ(peeks.m_fWidth, v < 3 ? 80.0f : 0.2f);
        EXPECT_EQ(peeks.m_fMaxRiderArea, v >= 3 ? 3.0f : 0.0f);
        EXPECT_EQ(peeks.m_events.GetCount(), v >= 7 ? 1 : 0);
        if (v >= 2) {
            EXPECT_EQ(report.m_bColumn, 0);
            EXPECT_EQ(report.m_bComment, 1);
            EXPECT_EQ(report.m_bComponentTable, 0);
            EXPECT_EQ(report.m_nPictureSize, v >= 4 ? 2 : 0);
            EXPECT_EQ(report.m_calibList.size(), v >= 18 ? 1u : 0u);
            EXPECT_EQ(report.m_bLabelName, v >= 33 ? 0 : 1);
            EXPECT_EQ(report.m_nLabelOrientation, 1);
            EXPECT_EQ(report.m_bAutoGenerate, v >= 33 ? 1 : 0);
        }
        EXPECT_EQ(extra.m_nExtraCalc, v >= 12 ? 2 : 0);
        EXPECT_EQ(extra.m_bShowNotFound, v >= 12 ? 1 : 0);
    }
}
