/*
 * Takes a channel through a run: preparing a document, turning readings into points and giving the
 * result up or away. PrepareRun sizes the document's signal, BeginRecording resets the counters
 * and raises m_bRecording, AddPoint resamples and Store writes, stopping the run once the signal
 * is full. HandOver or DiscardDocument then lets the document go; until that happens m_pDocument
 * blocks another run. The lock is recursive because these steps nest: AddPoint calls Store, which
 * may call StopRecording, and all three take it or rely on it.
 */
#include "devices/ADCChannel.h"

#include <cfloat>
#include <climits>
#include <cmath>
#include <new>
#include <stdexcept>

#include "base/Crc32Static.h"
#include "base/Logger.h"
#include "base/NumberFormat.h"
#include "base/ProgrammSetup.h"
#include "base/Prompt.h"
#include "base/SettingsStore.h"
#include "base/StringTable.h"
#include "chromatogram/Chromatogram.h"
#include "chromatogram/RecoveryFile.h"
#include "devices/ADCManager.h"
#include "devices/AcquisitionHost.h"
#include "devices/DeviceKind.h"
#include "devices/SerialADC.h"

namespace {

// Channels of a device whose passport takes the instrument's conditions.
constexpr int kInstrumentChannels = 4;
constexpr int kDocumentNotCreated = 61700;

using Guard = std::lock_guard<std::recursive_mutex>;

}  // namespace

// ---- Settings -------------------------------------------------------------------

void CADCChannel::Init(int index, CSerialADC* device) {
    m_nIndex = index;
    m_pDevice = device;
    m_bEnabled = false;
    m_bRecording = false;
}

wxString CADCChannel::GetName() const { return m_pDevice ? m_pDevice->GetChannelName(m_nIndex) : wxString(); }

bool CADCChannel::IsMethodSet() const {
    Guard lock(m_lock);
    return !m_strMethod.empty();
}

void CADCChannel::LowerRepeatCounter() {
    int counter = m_nRepeatCounter;
    // A failed exchange reloads counter, so a value stored meanwhile by another thread is looked
    // at afresh. Zero and the negative counter of an endless series are left alone.
    while (counter > 0 && !m_nRepeatCounter.compare_exchange_weak(counter, counter - 1)) {
    }
}

CPassport* CADCChannel::GetPassport() const {
    // One load of the atomic, so the pointer tested is the pointer used even if the document is
    // forgotten in between.
    CChromatogram* document = m_pDocument;
    return document ? &document->GetPassport() : nullptr;
}

float CADCChannel::GetAnalysisTime() const {
    Guard lock(m_lock);
    return m_fAnalysisTime;
}

float CADCChannel::GetSampleRate() const {
    Guard lock(m_lock);
    return m_fSampleRate;
}

float CADCChannel::GetStartDelay() const {
    Guard lock(m_lock);
    return m_fStartDelay;
}

bool CADCChannel::IsDelayElapsed() const {
    Guard lock(m_lock);
    return m_fStartDelay <= 0 || m_nextStartTick == 0 || GetAcquisitionHost().MonotonicMs() >= m_nextStartTick;
}

double CADCChannel::GetRemainingDelay() const {
    Guard lock(m_lock);
    if (m_fStartDelay <= 0 || m_nextStartTick == 0) return 0.0;
    const uint64_t now = GetAcquisitionHost().MonotonicMs();
    // Ticks are milliseconds, 60000 to the minute: 90000 ms left gives 1.5.
    return now >= m_nextStartTick ? 0.0 : static_cast<double>(m_nextStartTick - now) / 60000.0;
}

bool CADCChannel::IsStartAllowed() const {
    return m_bEnabled && !HasDocument() && !m_bWaitingForStart && IsDelayElapsed();
}

bool CADCChannel::IsSeriesRunDue() const {
    // Held across the three tests, which lock again inside. HandOver forgets the document and
    // lowers the counter under the same lock, so no test sees half of that change.
    Guard lock(m_lock);
    return IsCountInRange() && IsStartAllowed() && IsMethodSet();
}

bool CADCChannel::IsCountInRange() const {
    const int count = m_nRepeatCount;
    const int counter = m_nRepeatCounter;
    // With a count of 3 the counter starts at 3, which is out of range, so the first run has to be
    // started by other means; at 2 and 1 the series goes on, at 0 it is over. A count of 1 is
    // never in range, a negative one is at any counter.
    return (count > 1 && counter > 0 && counter < count) || count < 0;
}

void CADCChannel::SaveSettings(const CRegKey& key) const {
    RegWriteDword(key, FormatC("InUse%d", m_nIndex), m_bInUse ? 1 : 0);
    RegWriteString(key, FormatC("LastMethod%d", m_nIndex), m_strMethod);
}

void CADCChannel::LoadSettings(const CRegKey& key) {
    m_bInUse = RegReadDword(key, FormatC("InUse%d", m_nIndex), 1) == 1;
    wxString method;
    RegReadString(method, key, FormatC("LastMethod%d", m_nIndex));
    // The registry is read into a local first, so the lock covers just the assignment.
    Guard lock(m_lock);
    m_strMethod = method;
}

void CADCChannel::SetMethod(const wxString& method, const wxString& series, int repeatCount, bool loadDevSettings) {
    {
        Guard lock(m_lock);
        m_strSeries = series;
        m_strMethod = method;
    }
    m_nRepeatCount = repeatCount;
    // Starting equal to the count keeps IsCountInRange false for a finite series until a kept run
    // has lowered the counter.
    m_nRepeatCounter = repeatCount;
    m_bLoadDevSettings = loadDevSettings;

    uint32_t crc = 0;
    int32_t value = 0;
    if (CCrc32Static::StringCrc32(method, crc) != 0) {
        GetLogger().Printf("Ошибка расчета crc32 для имени метода");
        value = -6;
    } else {
        value = static_cast<int32_t>(crc);
    }
    BroadcastMethodMessage(m_pDevice ? m_pDevice->GetDeviceIndex() : -1, m_nIndex, value);
}

void CADCChannel::SetSampleInfo(const CSampleInfo& info) {
    Guard lock(m_lock);
    m_sampleInfo = info;
    m_bSampleInfo = true;
}

void CADCChannel::ClearSampleInfo() {
    Guard lock(m_lock);
    m_bSampleInfo = false;
}

bool CADCChannel::GetSampleInfo(CSampleInfo& info) const {
    Guard lock(m_lock);
    if (m_bSampleInfo) info = m_sampleInfo;
    return m_bSampleInfo;
}

// ---- Preparing and starting a run ---------------------------------------------------

void CADCChannel::MessageNames(int& channel, int& device, std::string& name) const {
    channel = m_nIndex + 1;
    device = m_pDevice ? m_pDevice->GetDeviceIndex() + 1 : 0;
    name = m_pDevice ? m_pDevice->GetDisplayName().utf8_string() : std::string("???");
}

CChromatogram* CADCChannel::ForgetDocument() {
    CChromatogram* document = nullptr;
    {
        // The signal lies inside the document, so both pointers go under one lock. A reading that
        // takes the lock afterwards finds no signal and writes nothing into a document its caller
        // may be about to delete.
        Guard lock(m_lock);
        document = m_pDocument.exchange(nullptr);
        m_pSignal = nullptr;
    }
    if (document) document->m_bHeldByChannel = false;
    return document;
}

void CADCChannel::RefuseRun(const char* reasonFormat, double analysisTime, double sampleRate) {
    int channel = 0, device = 0;
    std::string name;
    MessageNames(channel, device, name);
    const std::string method = m_strMethod.utf8_string();
    // reasonFormat must take a string and two doubles in this order: method, time, rate. The
    // finished text is later logged through "%s", so a percent sign in a method name is not taken
    // for a format.
    const std::string reason = FormatCStd(reasonFormat, method.c_str(), analysisTime, sampleRate);
    const std::string text =
        FormatCStd("Не могу запустить запись по каналу %d, прибор %d (%s): %s", channel, device, name.c_str(), reason.c_str());
    GetLogger().Printf("! %s", text.c_str());
    TalveroMessageBox(wxString::FromUTF8(text), MB_OK | MB_ICONERROR);
}

bool CADCChannel::PrepareRun(bool immediate) {
    CAcquisitionHost& host = GetAcquisitionHost();
    if (HasDocument()) {
        // A run is in hand (waiting for its start, recording or not yet
        // handed over): a second one would take its place and lose it.
        int channel = 0, device = 0;
        std::string name;
        MessageNames(channel, device, name);
        GetLogger().Printf("* Канал %d прибора %d (%s): запуск пропущен, предыдущий анализ ещё не завершён", channel,
                           device, name.c_str());
        return false;
    }
    CChromatogram* document = host.CreateChromatogram();
    if (!document) {
        TalveroMessageBox(kDocumentNotCreated, MB_OK);
        return false;
    }
    document->m_bHeldByChannel = true;
    // From here HasDocument is true, so each failure below must go through ForgetDocument before
    // the document is deleted, or the channel would stay blocked by a dangling pointer.
    m_pDocument = document;
    CPassport& passport = document->GetPassport();
    passport.m_bWriteTemplate = true;  // the passport of a new run

    // Without a method the time, rate and delay keep their earlier values, at first 30 min, 3
    // points/s and no delay. StartWaiting can get here that way; StartImmediately refuses
    // beforehand.
    if (IsMethodSet()) {
        if (passport.IsGas() && m_nIndex < kInstrumentChannels) {
            passport.m_strReagent = m_pDevice->GetTemperatureInfo();
            passport.m_strEluent = m_pDevice->GetGasInfo();
            passport.m_strPressureInfo = m_pDevice->GetPressureInfo();
        }
        // The passport must name the method before ReloadMethod is called on the document.
        passport.m_strMethod = m_strMethod;
        if (!document->ReloadMethod(nullptr, false)) {
            host.DeleteChromatogram(ForgetDocument());
            return false;
        }
        const CMtdCapture& capture = document->GetMethodSheet().m_capturePage;
        {
            Guard lock(m_lock);
            m_fAnalysisTime = capture.m_fAnalysisTime;
            m_fSampleRate = capture.m_fSampleRate;
            m_fStartDelay = capture.m_fDelay;
        }
        // Has to be cleared before LoadFromTempFile runs on the next line.
        if (m_nIndex >= kInstrumentChannels) passport.m_bReadTemplate = false;
        passport.LoadFromTempFile();
    }
    // The channels of the instrument's own parameters name what they record.
    if (m_pDevice->GetKind() == DeviceQuarlen && m_nIndex >= kInstrumentChannels) passport.m_strSample = GetName();
    CSampleInfo sample;
    // Comes last so that the autosampler's sample replaces a name set above. A start through the
    // start window does not use it.
    if (immediate && GetSampleInfo(sample)) {
        passport.m_strSample = sample.m_strSample;
        passport.m_nVial = sample.m_nVial;
        passport.m_nNumberInSeries = sample.m_nNumberInSeries;
    }
    // The driver is asked before the lock is taken, so the lock is not held across this call.
    const double deviceRate = m_pDevice->GetChannelRate(m_nIndex);

    Guard lock(m_lock);
    m_dDeviceRate = deviceRate;
    const double time = m_fAnalysisTime;
    const double rate = m_fSampleRate;
    // A method without a usable time or rate gives no signal to record into.
    if (!std::isfinite(time) || !std::isfinite(rate) || time <= 0.0 || rate <= 0.0) {
        host.DeleteChromatogram(ForgetDocument());
        RefuseRun("в методе «%s» недопустимое время анализа (%g мин) или частота выборки (%g точек/с).", time, rate);
        return false;
    }
    // The step is in minutes while the rate is per second. 30 min at 3 points/s gives a step of
    // 1/180 min and 5400 points; a partial last step is rounded up to a whole point.
    const double step = 1.0 / (rate * 60.0);
    const double count = std::ceil(time / step);
    // Tested as a double first, because converting a value beyond INT_MAX to int is undefined.
    bool allocated = count >= 1.0 && count <= static_cast<double>(INT_MAX);
    if (allocated) {
        try {
            document->m_lattice.SetSize(static_cast<int>(count));
        } catch (const std::bad_alloc&) {
            allocated = false;
        } catch (const std::length_error&) {
            allocated = false;
        }
    }
    if (!allocated) {
        host.DeleteChromatogram(ForgetDocument());
        RefuseRun("не хватает памяти для сигнала метода «%s» (%g мин при %g точек/с).", time, rate);
        return false;
    }
    // The origin is half a step, which puts the first point in the middle of its interval.
    document->m_lattice.SetTimeScale(step, step / 2.0);
    // Set last: while it is null, AddPoint drops readings and StartRecoveryFile does nothing.
    m_pSignal = &document->m_lattice;
    return true;
}

void CADCChannel::StartWaiting() {
    if (!PrepareRun(false)) return;
    CAcquisitionHost& host = GetAcquisitionHost();
    IStartWindow* window = host.OpenStartWindow(*this);
    if (!window) {
        int channel = 0, device = 0;
        std::string name;
        MessageNames(channel, device, name);
        GetLogger().Printf("! Окно запуска канала %d прибора %d (%s) не открылось", channel, device, name.c_str());
        DiscardDocument();
        return;
    }
    {
        Guard lock(m_lock);
        m_pStartWindow = window;
        // Raised together with the window pointer, so a ConfirmStart that sees the flag also has
        // the window to post to. Resetting m_bStartAnswered lets this new window get its own OK.
        m_bWaitingForStart = true;
        m_bStartAnswered = false;
    }
    m_pDevice->ApplyMethod(this);
    // Read after ApplyMethod rather than before, so a run no longer in hand at this point ends the
    // work here.
    CChromatogram* document = m_pDocument;
    if (!document) return;
    const bool gas = document->GetMethodSheet().m_capturePage.m_nPassportKind == CMtdCapture::PassportGas;
    document->GetPassport().m_dKind = gas ? CPassport::kKindGas : CPassport::kKindLiquid;
    if (GetProgrammSetup().GetCheckOpenPassport()) host.ShowPassport(*document);
}

void CADCChannel::StartImmediately() {
    if (!IsMethodSet()) {
        int channel = 0, device = 0;
        std::string name;
        MessageNames(channel, device, name);
        TalveroMessageBox(FormatC("Не могу запустить запись по каналу %d, прибор %d (%s), поскольку на данном канале "
                                  "записи не выбран какой-либо метод.\nНажмите красный флажок с номером %d у прибора "
                                  "%d (%s), и выберите нужный метод.\nЗатем нажмите [ОК]",
                                  channel, device, name.c_str(), channel, device, name.c_str()),
                          MB_OK);
        return;
    }
    if (!PrepareRun(true)) return;
    BeginRecording(true);
    // Fetched again because BeginRecording discards the document when its window does not open.
    CChromatogram* document = m_pDocument;
    if (document && GetProgrammSetup().GetCheckOpenPassport()) GetAcquisitionHost().ShowPassport(*document);
}

void CADCChannel::OnStartWindowClosed(bool start, bool commandDevice) {
    {
        Guard lock(m_lock);
        // Cleared under the lock before anything else, so that a late ConfirmStart cannot post to
        // a window that has closed. The document still in hand keeps IsStartAllowed false
        // meanwhile.
        m_bWaitingForStart = false;
        m_pStartWindow = nullptr;
    }
    if (start) {
        BeginRecording(commandDevice);
        const int mask = m_pDevice->GetSyncChannels(m_nIndex);
        // Follows BeginRecording, so this channel is dealt with before the others in the mask are
        // confirmed. A mask of 0 means there are none to confirm.
        if (mask != 0 && commandDevice) m_pDevice->ConfirmStartChannels(mask);
    } else {
        // The device is told while the document is still in hand; the discard comes after.
        m_pDevice->OnStartDeferred(this);
        DiscardDocument();
    }
}

void CADCChannel::BeginRecording(bool commandDevice) {
    CChromatogram* document = m_pDocument;
    // A second call during a recording does nothing, so the counters of a running signal are not
    // reset.
    if (!document || m_bRecording) return;
    CAcquisitionHost& host = GetAcquisitionHost();
    // The window comes first: a run nobody could end is not begun.
    IRunWindow* window = host.OpenRunWindow(*this, *document);
    if (!window) {
        int channel = 0, device = 0;
        std::string name;
        MessageNames(channel, device, name);
        const std::string text = FormatCStd("Не удалось открыть окно хроматограммы канала %d прибора %d (%s). Запись не начата.",
                                            channel, device, name.c_str());
        GetLogger().Printf("! %s", text.c_str());
        DiscardDocument();
        TalveroMessageBox(wxString::FromUTF8(text), MB_OK | MB_ICONERROR);
        return;
    }
    const double deviceRate = m_pDevice->GetChannelRate(m_nIndex);
    {
        Guard lock(m_lock);
        m_nPoints = 0;
        m_nReadings = 0;
        m_dAccum = 0.0;
        // A placeholder: when resampling, AddPoint replaces it at the first reading, while
        // m_nReadings is 0.
        m_dLastReading = DBL_MAX;
        m_dDeviceRate = deviceRate;
        m_pRunWindow = window;
        m_bCommandedStart = commandDevice;
        // Raised after the counters are reset and under the same lock, since AddPoint drops
        // readings while it is false. StartChannel follows later, so the device's first readings
        // already find the channel recording.
        m_bRecording = true;
    }
    const int device = m_pDevice->GetDeviceIndex();
    if (commandDevice) {
        m_pDevice->StartChannel(this);
        if (CADCManager* manager = m_pDevice->GetManager()) manager->NotifyRecordingStarted(device, m_nIndex);
    }
    BroadcastStartStop(device, m_nIndex, true);
    m_pDevice->PlayEventSound(CSerialADC::SoundStart);
    document->GetPassport().StampAnalysisTime(host.NewStartTime());
    StartRecoveryFile(*document);
}

void CADCChannel::StartRecoveryFile(const CChromatogram& document) {
    double step = 0.0, origin = 0.0;
    wxString method;
    // The passport as it stands now: a run that fills its points at once is
    // stopped by the device's thread, which writes the noise and drift into
    // the passport under the lock, while the file's head is still written.
    CPassport passport;
    {
        Guard lock(m_lock);
        // Without a signal the run is gone; with a sink already there, a second file would split
        // the points.
        if (!m_pSignal || m_pRecovery) return;
        step = m_pSignal->GetStep();
        origin = m_pSignal->GetOrigin();
        method = m_strMethod;
        passport = document.GetPassport();
    }
    wxString error;
    std::shared_ptr<CRecoverySink> sink =
        CRecoverySink::Start(RecoveryFolder(), passport, method, step, origin, &error);
    if (!sink) {
        int channel = 0, device = 0;
        std::string name;
        MessageNames(channel, device, name);
        GetLogger().Printf("! Канал %d прибора %d (%s): файл восстановления не создан (%s), запись идёт без него", channel,
                           device, name.c_str(), error.utf8_str().data());
        return;
    }
    // The file was created without the lock, so recording went on and the run may have been
    // discarded meanwhile. The signal is therefore tested again, and a file without a run is
    // removed.
    Guard lock(m_lock);
    if (!m_pSignal) {
        sink->Remove();
        return;
    }
    // The points recorded before the file was there go into it first.
    for (int i = 0; i < m_nPoints; ++i) sink->Add(m_pSignal->GetData()[i]);
    // Set under the lock that covered the copying. Store cannot add a point between the two, so
    // none is missing from the file and none is in it twice.
    m_pRecovery = std::move(sink);
}

void CADCChannel::RemoveRecoveryFile() {
    std::shared_ptr<CRecoverySink> sink;
    {
        Guard lock(m_lock);
        // Taken out under the lock and removed outside it: Store stops using the sink at once and
        // does not wait for the file to go.
        sink.swap(m_pRecovery);
    }
    if (sink) sink->Remove();
}

void CADCChannel::ConfirmStart() {
    Guard lock(m_lock);
    // Ignored outside the waiting phase and after the first answer, so a device that confirms
    // repeatedly gives the window one OK.
    if (!m_bWaitingForStart || m_bStartAnswered) return;
    if (m_pStartWindow) m_pStartWindow->PostOk();
    m_bStartAnswered = true;
}

// ---- Recording -------------------------------------------------------------------

bool CADCChannel::Store(double value) {
    // The caller must hold the lock and have checked m_pSignal.
    const int size = m_pSignal->GetSize();
    if (m_nPoints < size) {
        const float point = static_cast<float>(value);
        m_pSignal->GetData()[m_nPoints++] = point;
        if (m_pRecovery) m_pRecovery->Add(point);
    }
    // Tested right after writing, so the point that fills the signal ends the run itself, without
    // waiting for another reading. False tells the up-sampling loop to break.
    if (m_nPoints >= size) {
        StopRecording(true);
        return false;
    }
    return true;
}

void CADCChannel::AddPoint(double x) {
    // A cheap test without the lock for readings outside a run; the one under the lock decides.
    if (!m_bRecording) return;
    Guard lock(m_lock);
    if (!m_bRecording || !m_pSignal) return;  // stopped while this reading waited for the lock
    const double R = m_fSampleRate;
    const double D = m_dDeviceRate;
    double& t = m_dPhase;
    double& last = m_dLastReading;
    // With equal rates, or a device rate that is not known to be positive, a reading becomes a
    // point unchanged.
    if (D <= 0.0 || R == D) {
        Store(x);
    } else if (R > D) {
        // Up-sampling: the points between the previous reading and this one
        // on the straight line between them.
        if (m_nReadings == 0) last = x;
        // t is the time from the previous reading to the next point. With D = 2, R = 5 and t = 0,
        // n is 2 and the points fall 0, 0.2 and 0.4 s after the previous reading. t then becomes
        // 0.6 - 0.5 = 0.1 s, counted from the new reading. On the first reading last equals x, so
        // the line is flat.
        const int n = static_cast<int>((1.0 / D - t) * R);
        for (int i = 0; i <= n; ++i)
            if (!Store(last + (x - last) * D * (t + i / R))) break;
        t = t + static_cast<double>(static_cast<float>(n + 1) / m_fSampleRate) - 1.0 / D;
        last = x;
        ++m_nReadings;
    } else {
        // Down-sampling: each point is the time-weighted mean of the readings
        // over its interval.
        if (m_nReadings == 0) last = x * D / R;  // the first point equals the first reading
        const double tr = m_nReadings / D;       // time of this reading, s
        const double tp = m_nPoints / R;         // time of the next point, s
        if (tr >= tp) {
            // Splits the spacing of two readings at the point. With D = 10 and R = 4, the reading
            // at 0.3 s passes the point at 0.25 s: over is 0.05 s, so 0.05 s goes into this point
            // and 0.05 s opens the next sum.
            const double over = tr - tp;
            m_dAccum += last * (1.0 / D - over);
            Store(R * m_dAccum);
            m_dAccum = last * over;
        } else {
            m_dAccum += x / D;
        }
        last = x;
        ++m_nReadings;
    }
}

void CADCChannel::FillGap(int count, double x) {
    if (!m_bRecording || count <= 0) return;
    std::string list;
    float first = 0.0f;
    double slope = 0.0;
    {
        Guard lock(m_lock);
        // With fewer than four points written the gap is left as it is.
        if (!m_bRecording || !m_pSignal || m_nPoints < 4) return;
        first = m_pSignal->GetData()[m_nPoints - 1];
        const double b = first;
        // Dividing by count + 1 leaves room for the reading that ends the gap. From 10 to 16 with
        // two lost, the slope is 2 and the values are 12 and 14; x itself is not stored here.
        slope = (x - b) / (count + 1);
        for (int i = 0; i < count; ++i) {
            if (m_nPoints >= m_pSignal->GetSize()) {
                // Returns at once if the run has already stopped, so the remaining passes add
                // nothing.
                StopRecording(true);
                continue;
            }
            const float value = static_cast<float>(b + (i + 1) * slope);
            // Goes in as a reading at the device's rate, so it is resampled like a real one.
            // AddPoint takes the lock again on this thread.
            AddPoint(value);
            list += FormatCStd("%g ", value);
        }
    }
    const std::string text = "[ " + list + "] " + FormatCStd("k=%g b=%g", slope, static_cast<double>(first));
    m_pDevice->LogMessage(0, "Дополнение %d точек (%.3g ... %.3g). %s", count, static_cast<double>(first), x, text.c_str());
}

void CADCChannel::StopRecording(bool keep) {
    if (!m_bRecording) return;
    {
        Guard lock(m_lock);
        // Of two threads that both passed the first test, one clears the flag and the other leaves
        // here, so the device is stopped and the window told once per run.
        if (!m_bRecording) return;  // another thread stopped it meanwhile
        // Noise and drift of what was recorded, into the passport.
        CChromatogram* document = m_pDocument;
        if (document && m_pSignal) {
            double noise = 0.0, drift = 0.0;
            // A document that already has peaks gets 0 for both values.
            if (document->m_peaks.empty()) {
                CLattice recorded;
                m_pSignal->CopyRange(recorded, 0, m_nPoints);
                CPeeksTable::NoiseAndDrift(recorded, noise, drift);
            }
            document->GetPassport().m_dNoise = noise;
            document->GetPassport().m_dDrift = drift;
        }
        // Falls before StopChannel, so readings that still arrive while the device stops are
        // dropped.
        m_bRecording = false;
    }
    const int device = m_pDevice->GetDeviceIndex();
    m_pDevice->StopChannel(this);
    m_pDevice->PlayEventSound(CSerialADC::SoundStop);
    BroadcastStartStop(device, m_nIndex, false);

    Guard lock(m_lock);
    // Posted after the noise and drift are in the passport, so the window finds them when it takes
    // the run.
    if (m_pRunWindow) m_pRunWindow->PostEndOfRun(keep);
    m_pRunWindow = nullptr;
    // A sample belongs to one run; the next immediate start needs a new SetSampleInfo to carry
    // one.
    m_bSampleInfo = false;
    // The delay counts from this stop: 0.5 min puts the next start 30000 ms ahead. The tick 0
    // means no wait.
    if (m_fStartDelay > 0)
        m_nextStartTick = GetAcquisitionHost().MonotonicMs() + static_cast<uint64_t>(m_fStartDelay * 60000.0f);
    else
        m_nextStartTick = 0;
}

void CADCChannel::BroadcastStartStop(int device, int channel, bool start) {
    GetAcquisitionHost().Broadcast(start ? TalveroStartMessage : TalveroStopMessage, static_cast<uint32_t>(device),
                                   static_cast<int32_t>(channel));
}

void CADCChannel::ExtendTime() {
    // Keeps Store and the chromatogram window away from the buffer while it changes size.
    Guard lock(m_lock);
    const float time = m_fAnalysisTime + kExtendMinutes;
    if (m_pSignal) {
        const double count = std::ceil(time / m_pSignal->GetStep());
        try {
            // Sends a count that does not fit an int down the same path as a failed allocation.
            if (count > static_cast<double>(INT_MAX)) throw std::bad_alloc();
            m_pSignal->SetSize(static_cast<int>(count));
        } catch (const std::exception&) {
            int channel = 0, device = 0;
            std::string name;
            MessageNames(channel, device, name);
            GetLogger().Printf("! Канал %d прибора %d (%s): не хватает памяти, чтобы продлить запись", channel, device,
                               name.c_str());
            TalveroMessageBox(U("Не хватает памяти, чтобы продлить запись."), MB_OK | MB_ICONERROR);
            return;
        }
    }
    // Assigned after the signal has grown, so a failure leaves the run at its old length. A 30 min
    // run with a step of 1/180 min goes from 5400 to 10800 points.
    m_fAnalysisTime = time;
}

// ---- The end of a run ----------------------------------------------------------------

CChromatogram* CADCChannel::HandOver(bool lowerCounter) {
    if (m_bRecording) return nullptr;
    CChromatogram* document = nullptr;
    {
        Guard lock(m_lock);
        document = m_pDocument;
        if (!document) return nullptr;
        // The signal was sized for the full time; a run stopped early would otherwise carry
        // unwritten slots behind its last point.
        if (m_pSignal) m_pSignal->SetSize(m_nPoints);
    }
    document->m_bHeldByChannel = false;  // the window's from now on
    // The recovery file goes with the run: it stays until the chromatogram
    // is saved or given up. Its last points reach the disk on the recovery
    // writer's thread, which then tells the work log that the run is kept.
    std::shared_ptr<CRecoverySink> sink;
    int points = 0;
    {
        Guard lock(m_lock);
        sink.swap(m_pRecovery);
        points = m_nPoints;
    }
    if (sink) {
        int channel = 0, device = 0;
        std::string name;
        MessageNames(channel, device, name);
        const std::string file = sink->GetPath().utf8_string();
        // The values are captured by copy because the function runs later on another thread, when
        // these locals are gone.
        document->HoldRecoveryFile(sink->Finish([=](bool onDisk) {
            if (onDisk)
                GetLogger().Printf(". Канал %d прибора %d (%s): запись (%d точек) сохранена на диске в файле "
                                   "восстановления %s",
                                   channel, device, name.c_str(), points, file.c_str());
        }));
    }
    try {
        // The document is still in hand while it is stored, so HasDocument keeps a new run from
        // starting until this is done.
        document->StoreRecordedChromatogram(GetIndex());
    } catch (const std::bad_alloc&) {
        // Its recovery file stays, for the next start.
        document->ReleaseRecoveryFile();
        GetAcquisitionHost().DeleteChromatogram(ForgetDocument());
        GetLogger().Printf("! Недостаточно памяти: записанная хроматограмма потеряна");
        TalveroMessageBox(U("Недостаточно памяти."), MB_OK | MB_ICONERROR);
        return nullptr;
    }
    // The document goes and the series counts the run in one step, so that
    // a driver deciding on the next run sees both or neither.
    Guard lock(m_lock);
    ForgetDocument();
    if (lowerCounter) LowerRepeatCounter();
    return document;
}

CChromatogram* CADCChannel::TakeDocument() { return HandOver(false); }

void CADCChannel::DiscardDocument() {
    // While a run is recording, the document and its recovery file stay untouched.
    if (m_bRecording) return;
    RemoveRecoveryFile();
    if (CChromatogram* document = ForgetDocument()) GetAcquisitionHost().DeleteChromatogram(document);
}

CChromatogram* CADCChannel::EndOfRun(bool keep) {
    if (!keep) {
        DiscardDocument();
        return nullptr;
    }
    // The counter is lowered for a kept run that was handed over; a discarded or lost run still
    // counts as to come.
    return HandOver(true);
}

double CADCChannel::GetLastPointTime() const {
    Guard lock(m_lock);
    return m_pSignal && m_nPoints > 0 ? m_pSignal->GetTime(m_nPoints - 1) : 0.0;
}

double CADCChannel::GetEndTime() const {
    Guard lock(m_lock);
    return m_pSignal ? m_pSignal->GetTime(m_pSignal->GetSize() - 1) : 1.0;
}

double CADCChannel::GetNextPointTime() const {
    Guard lock(m_lock);
    // Before the first point is written this is the time of that first point.
    return m_pSignal ? m_pSignal->GetTime(m_nPoints) : 1.0;
}

void CADCChannel::ActivateWindow() {
    IRunWindow* window = nullptr;
    {
        Guard lock(m_lock);
        if (!m_bRecording) return;
        window = m_pRunWindow;
    }
    // Called outside the lock, so the driver's thread is not held up while the window comes
    // forward.
    if (window) window->Activate();
}

// Valid while the caller holds Lock(): ExtendTime may move the buffer, and ForgetDocument drops
// the signal.
const float* CADCChannel::GetData() const { return m_pSignal ? m_pSignal->GetData() : nullptr; }
