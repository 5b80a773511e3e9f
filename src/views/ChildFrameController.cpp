/*
 * Takes a chromatogram window through a recording run: SetChannel binds the channel and its
 * alarms, UpdateLive passes the samples to the chart, and OnEndOfRun collects the result and runs
 * the automatic report and export. A non-null m_pChannel is the recording state; once it is moved
 * out, the commands do nothing. The chart draws straight from the channel's buffer, so Extend and
 * the kept end of a run replace the data pointer while the chart is locked. CRunChannelAdapter
 * forwards to the real channel and supplies neutral values when it has no device or passport.
 */
#include "views/ChildFrameController.h"

#include <algorithm>

#include "base/Logger.h"
#include "base/NumberFormat.h"
#include "base/ProgrammSetup.h"
#include "base/Prompt.h"
#include "base/StringTable.h"
#include "chromatogram/Chromatogram.h"
#include "devices/ADCChannel.h"
#include "devices/ADCManager.h"
#include "devices/SerialADC.h"
#include "method/MethodSheet.h"

namespace {
constexpr int kTitleString = 124;             // "Прибор %d (%s), канал %d"
constexpr int kCloseQuestion = 191;           // stop and close
constexpr int kStopQuestion = 192;            // stop
constexpr int kStopSeriesQuestion = 208;      // stop the series
constexpr int kDocumentNotCreated = 61700;    // the hand-over failed
}  // namespace

// ---- The splitter ------------------------------------------------------------------

int CChildFrameController::ResizedChartHeight(int newHeight, int chartHeight, int lastHeight) {
    const int d = newHeight + chartHeight - lastHeight;
    return d <= kMinChartHeight - 1 ? kMinChartHeight : d;
}

// ---- The run ------------------------------------------------------------------------

void CChildFrameController::SetChannel(std::unique_ptr<IRunFrameChannel> channel) {
    m_pChannel = std::move(channel);
    // Both alarms start as done, so the early returns below leave them silent and a previous run's
    // settings cannot sound.
    m_bAlarm1Done = m_bAlarm2Done = true;
    if (!m_pChannel) return;
    IRunFrameChannel& ch = *m_pChannel;
    m_window.SetXRange(0.0, ch.GetEndTime());
    // For 5 repeats a counter of 5 gives number 1, and a counter of 3 gives number 3.
    if (ch.GetNumberInSeries() == -1) ch.SetNumberInSeries(ch.GetRepeatCount() - ch.GetRepeatCounter() + 1);
    const wxString method = ch.GetMethodPath();
    if (method.empty()) return;
    CMtdCapture capture;
    if (!ch.ReadMethodCapture(method, capture)) return;  // an unreadable method sounds no alarm
    m_nAlarm1Sec = capture.m_nAlarm1Sec;
    m_nAlarm2Sec = capture.m_nAlarm2Sec;
    // An alarm that is off or set to 0 seconds counts as already sounded.
    m_bAlarm1Done = !capture.m_bAlarm1 || capture.m_nAlarm1Sec == 0;
    m_bAlarm2Done = !capture.m_bAlarm2 || capture.m_nAlarm2Sec == 0;
}

// A timer that already runs keeps its old period, and refreshMs is ignored when switching off,
// which is why callers pass 0 there.
void CChildFrameController::EnableLiveUpdate(bool on, int refreshMs) {
    m_window.SetLiveMode(on);
    if (on) {
        if (!m_window.IsTimerRunning()) m_window.StartTimer(refreshMs);
    } else {
        m_window.StopTimer();
    }
}

void CChildFrameController::UpdateLive() {
    if (!m_pChannel) return;
    const IRunFrameChannel::Samples samples = m_pChannel->GetSamples();
    // One point makes no line. The alarms wait for the second point too.
    if (samples.count < 2) return;
    // Sample times are in minutes, alarms in seconds: 1.5 min is 90 s, and an alarm set to 90
    // sounds at the first refresh past that moment. Its flag then keeps later refreshes quiet.
    const double seconds = samples.lastTime * 60.0;
    if (!m_bAlarm1Done && seconds > m_nAlarm1Sec) {
        m_bAlarm1Done = true;
        m_window.PlaySound("alarm-1.wav");
    }
    if (!m_bAlarm2Done && seconds > m_nAlarm2Sec) {
        m_bAlarm2Done = true;
        m_window.PlaySound("alarm-2.wav");
    }
    ShowSamples(samples);
    m_window.RefreshChart();
}

// Needs a bound channel; UpdateLive has checked that. Titles and graph come from the same
// snapshot, so the time shown matches the last point drawn.
void CChildFrameController::ShowSamples(const IRunFrameChannel::Samples& samples) {
    m_window.SetAxisTitles(LiveXTitle(m_pChannel->GetSample(), samples.lastTime, samples.endTime, samples.lastValue),
                           m_pChannel->GetUnitText());
    m_window.SetLiveData(0.0, samples.lastTime, samples.data, samples.count);
}

// The end time has three significant digits: 30 shows as "30", 12.345 as "12.3".
wxString CChildFrameController::LiveXTitle(const wxString& sample, double lastTime, double endTime, float lastValue) {
    return sample + FormatC("                      %.2f ", lastTime) + wxString::FromUTF8("мин / ") +
           FormatC("%.3g ", endTime) + wxString::FromUTF8("мин,  ") + FormatC("%.3f ", static_cast<double>(lastValue)) +
           wxString::FromUTF8("мВ");
}

wxString CChildFrameController::FrameTitle() const {
    if (!m_pChannel) return wxString();
    const IRunFrameChannel& ch = *m_pChannel;
    wxString title = wxString::Format(LoadStr(kTitleString), ch.GetDeviceIndex() + 1, ch.GetKindName(), ch.GetIndex() + 1);
    const wxString method = ch.GetMethodPath();
    // The sample is named only after a method, so a run without a method shows just the device and
    // channel.
    if (!method.empty()) {
        title += wxString::FromUTF8("; метод: ") + method;
        const wxString sample = ch.GetSample();
        if (!sample.empty()) title += wxString::FromUTF8("; проба: ") + sample;
    }
    return title;
}

// ---- Commands -------------------------------------------------------------------------

bool CChildFrameController::CanStopSeries() const {
    if (!m_pChannel) return false;
    const int count = m_pChannel->GetRepeatCount();
    return count < 0 || (count > 1 && m_pChannel->GetRepeatCounter() > 0);
}

// Uses m_pChannel unchecked, so callers test it first. The arguments go in as channel, device,
// kind, unlike the title's device, kind, channel, and the strings' placeholders must follow that
// order.
bool CChildFrameController::Confirm(int stringId) const {
    if (!GetProgrammSetup().GetDisconect2()) return true;
    const wxString text = wxString::Format(LoadStr(stringId), m_pChannel->GetIndex() + 1,
                                           m_pChannel->GetDeviceIndex() + 1, m_pChannel->GetKindName());
    return TalveroMessageBox(text, MB_ICONQUESTION | MB_YESNO) == IDYES;
}

void CChildFrameController::Stop() {
    if (!m_pChannel || !Confirm(kStopQuestion)) return;
    // The channel stays bound after this: IsRecording remains true until OnEndOfRun takes the
    // result.
    m_pChannel->StopRecording(true);
    EnableLiveUpdate(false, 0);
    m_window.RefreshFrame();
}

void CChildFrameController::StopSeries() {
    if (!m_pChannel || !Confirm(kStopSeriesQuestion)) return;
    m_pChannel->SetRepeatCount(1);
}

void CChildFrameController::Extend() {
    if (!m_pChannel) return;
    m_window.LockChart();
    // The buffer moves: the live graph follows it before the chart paints again.
    m_pChannel->ExtendTime();
    // The samples are read again because pointers taken before ExtendTime refer to the old buffer.
    const IRunFrameChannel::Samples samples = m_pChannel->GetSamples();
    m_window.SetLiveData(0.0, samples.lastTime, samples.data, samples.count);
    m_window.SetXRange(0.0, samples.endTime);
    m_window.UnlockChart();
    m_window.RefreshChart();
}

bool CChildFrameController::CanClose() {
    if (!m_pChannel) return true;
    // Refused even after a yes, because OnEndOfRun still needs this window to collect the run.
    // Once the channel is gone, the next attempt succeeds.
    if (Confirm(kCloseQuestion)) m_pChannel->StopRecording(true);
    return false;
}

// ---- The end of a run -------------------------------------------------------------------

int CChildFrameController::OnEndOfRun(bool keep) {
    if (!m_pChannel) return 1;
    int c0 = 0, m0 = 0, c1 = 0, m1 = 0;
    m_window.GetRowHeights(c0, m0, c1, m1);
    // Row heights of 400 and 200 give 600 x 0.666 + 20, cut to 419 for the chart.
    m_window.SetChartHeight(FinishedChartHeight(c0, c1), m0 + m1);
    // The range shrinks from the planned end to the recorded part. It must be read before the
    // channel is moved out below.
    m_window.SetXRange(0.0, m_pChannel->GetNextPointTime());
    m_window.ShowAll();
    MessageBeep(MB_ICONINFORMATION);

    // Emptying m_pChannel first means that a timer tick or close request arriving during the
    // message box or report finds no run, and a repeated call returns at once.
    std::unique_ptr<IRunFrameChannel> channel = std::move(m_pChannel);
    if (!keep) {
        EnableLiveUpdate(false, 0);
        channel->EndOfRun(false);
        // The window is not touched after this call, so the timer is stopped before it.
        m_window.DestroyWindow();
        return 1;
    }
    // The buffer changes hands: the chart lets go of it first.
    m_window.LockChart();
    m_window.SetLiveData(0.0, 0.0, nullptr, 0);
    CChromatogram* chromatogram = channel->EndOfRun(true);
    m_window.UnlockChart();
    if (!chromatogram) {
        EnableLiveUpdate(false, 0);
        TalveroMessageBox(kDocumentNotCreated, MB_OK);
        return -1;
    }
    // Only the adapter goes; it holds the recording channel by reference.
    channel.reset();

    if (GetProgrammSetup().GetAutoClose()) {
        // An unmodified chromatogram has been saved, so the window can go. This path returns
        // before the report and export steps.
        if (!chromatogram->IsModifiedFlag()) {
            EnableLiveUpdate(false, 0);
            m_window.DestroyWindow();
            return 1;
        }
        // Closing now would lose the recording: it was not saved.
        const wxString name = chromatogram->GetTitleText().empty() ? chromatogram->GetPathName() : chromatogram->GetTitleText();
        GetLogger().Printf("! Окно хроматограммы %s не закрыто: хроматограмма не сохранена",
                           name.utf8_string().c_str());
    }

    const CMtdReport& report = chromatogram->GetMethodSheet().m_reportPage;
    // 1 builds the report, 2 only prints it, 3 does both and leaves the report window open.
    const int mode = (report.m_bAutoGenerate ? 1 : 0) + (report.m_bAutoPrint ? 2 : 0);
    if (mode != 0) {
        chromatogram->m_nPendingAutoReport = mode;
        // Printing alone builds the report for the printer and closes it again.
        if (m_window.MakeReport(*chromatogram) && mode == 2) m_window.CloseReport();
        // Cleared again so that a report made later by hand is not taken for an automatic one.
        chromatogram->m_nPendingAutoReport = 0;
    }
    if (report.m_bAutoExport) m_window.ExportToText(*chromatogram);
    EnableLiveUpdate(false, 0);
    m_window.RefreshFrame();
    return 1;
}

// ---- The adapter over a real channel ----------------------------------------------------

int CRunChannelAdapter::GetIndex() const { return m_channel.GetIndex(); }

int CRunChannelAdapter::GetDeviceIndex() const {
    return m_channel.GetDevice() ? m_channel.GetDevice()->GetDeviceIndex() : 0;
}

wxString CRunChannelAdapter::GetKindName() const {
    return m_channel.GetDevice() ? CADCManager::GetKindName(m_channel.GetDevice()->GetKind()) : wxString();
}

wxString CRunChannelAdapter::GetMethodPath() const { return m_channel.GetMethodPath(); }
wxString CRunChannelAdapter::GetUnitText() const { return m_channel.GetUnitText(); }

wxString CRunChannelAdapter::GetSample() const {
    const CPassport* passport = m_channel.GetPassport();
    return passport ? passport->m_strSample : wxString();
}

// Without a passport this is 0, not -1, so SetChannel does not try to assign a number.
int CRunChannelAdapter::GetNumberInSeries() const {
    const CPassport* passport = m_channel.GetPassport();
    return passport ? passport->m_nNumberInSeries : 0;
}

void CRunChannelAdapter::SetNumberInSeries(int number) {
    if (CPassport* passport = m_channel.GetPassport()) passport->m_nNumberInSeries = number;
}

int CRunChannelAdapter::GetRepeatCount() const { return m_channel.GetRepeatCount(); }
int CRunChannelAdapter::GetRepeatCounter() const { return m_channel.GetRepeatCounter(); }
void CRunChannelAdapter::SetRepeatCount(int count) { m_channel.SetRepeatCount(count); }

// The whole method is loaded into a temporary sheet and one page copied out; on failure capture
// stays as it was.
bool CRunChannelAdapter::ReadMethodCapture(const wxString& method, CMtdCapture& capture) {
    auto sheet = std::make_unique<CMethodSheet>();
    if (!sheet->LoadMethod(method)) return false;
    capture = sheet->m_capturePage;
    return true;
}

// The lock keeps pointer, count and times from the same moment while recording goes on. A null
// buffer forces count to 0, which also guards the read of the last value.
IRunFrameChannel::Samples CRunChannelAdapter::GetSamples() const {
    Samples samples;
    auto lock = m_channel.Lock();
    samples.data = m_channel.GetData();
    samples.count = samples.data ? m_channel.GetPointCount() : 0;
    samples.lastTime = m_channel.GetLastPointTime();
    samples.endTime = m_channel.GetEndTime();
    samples.lastValue = samples.count > 0 ? samples.data[samples.count - 1] : 0.0f;
    return samples;
}

double CRunChannelAdapter::GetEndTime() const { return m_channel.GetEndTime(); }
double CRunChannelAdapter::GetNextPointTime() const { return m_channel.GetNextPointTime(); }
void CRunChannelAdapter::StopRecording(bool keep) { m_channel.StopRecording(keep); }
void CRunChannelAdapter::ExtendTime() { m_channel.ExtendTime(); }
CChromatogram* CRunChannelAdapter::EndOfRun(bool keep) { return m_channel.EndOfRun(keep); }
