// The crane blocks: a bus module driving two (type 18) or four (type 19)
// rotary valves, the cranes. The block keeps the block-wide words
// (availability, error bits, positions, not-ready bits) and the headspace
// sampler's mechanics a four-crane block may carry; each crane keeps its
// drive type, switching mode, start position, the recording channel it
// follows and its timed programme, and in a two-crane block a heating zone.
//
// Threads: the receive thread runs Process, readiness and the fault check;
// the GUI thread and the headspace sampler's thread move cranes and set
// them. The position word is read, changed and written under the block's
// lock, so moves from different threads never undo each other's bits; a
// crane's programme is under the crane's lock.
#pragma once
#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include <wx/string.h>

#include "gc/ParamInDev.h"
#include "gc/QuarlenModul.h"
#include "gc/QuarlenTermostat.h"

class CLogger;

// The text of a crane drive type, replaced by the not-supported text when
// the block's modificator or firmware lacks it.
wxString GetKranDriveTypeName(int type, unsigned modificator, int version);

class CQuarlenParts::KranChannel {
public:
    // Not-ready bit of a two-crane block's crane whose zone is not ready.
    static constexpr uint32_t kZoneNotReadyBit = 0x80000;
    // Parameter number offsets from the crane's base.
    enum Param : int { ParCurrent = 13, ParDriveType = 14, ParRollBack = 30 };

    KranChannel(DevKran* block, int index);
    KranChannel(const KranChannel&) = delete;
    KranChannel& operator=(const KranChannel&) = delete;

    // The crane's parameter base: 0, 0x2000, 0x1000, 0x3000 by index.
    static int GetBase(int index);
    void BindParams(ParamQueue* queue, uint8_t address, int accessLevel);
    void DropUnsupportedParams(ParamQueue* queue, unsigned modificator, int version);

    int GetIndex() const { return m_index; }
    DevKran* GetBlock() const { return m_block; }

    // Moves the crane through its block; then re-reads the switching
    // current when the crane is available.
    void SetPosition(int position);
    int GetPosition() const;
    // "Отбор"/"Анализ" in switching mode 0, "Пол.1"/"Пол.2" otherwise;
    // "Пол.3"; "???".
    wxString GetPositionName() const;
    // 0 rests in position 0, 1 follows the programme, 2 left where it is.
    void SetSoftRezhim(int mode);
    int GetSoftRezhim() const { return m_softRezhim; }
    void SetStartPosition(int position);
    int GetStartPosition() const { return m_startPosition; }
    int GetSyncChannel() const { return m_syncChannel; }
    void SetSyncChannel(int channel) { m_syncChannel = channel; }

    // The switching times joined by blanks ("%g").
    wxString GetProgramText() const;
    // Times separated by blanks, tabs, ';' or '-', sorted ascending.
    void SetProgramText(const wxString& text);
    int GetProgramCount() const;
    double GetProgramTime(int i) const;
    std::vector<double> GetProgram() const;
    // The position the programme wants c minutes into the analysis.
    int GetWantedPosition(double minutes) const;

    bool IsAvailable() const;
    bool IsPresent() const;
    // The zone's role kind is neither 17 nor 129.
    bool IsZoneUsed() const { return !m_zone.IsRoleKind17Or129(); }
    bool IsDriveTypeRead() const { return !m_driveType.IsPendingSet(); }
    int ReadDriveType() const { return m_driveType.GetInt(); }
    void WriteDriveType(int type) { m_driveType.SetInt(type); }
    // The block's error bits of this crane, low byte.
    int GetErrorBits() const;
    TermostatKran& GetTermostat() { return m_zone; }
    const TermostatKran& GetTermostat() const { return m_zone; }
    // Six timing values of the drive type's group (the first always 0).
    std::array<double, 6> GetDriveTimings() const;
    // Ready without a block, in a four-crane block, or with its zone ready;
    // else kZoneNotReadyBit.
    bool IsReady(uint32_t& notReady) const;

    void SaveSettings(const CRegKey& key, int address, bool withZone) const;
    void LoadSettings(const CRegKey& key, int address, bool withZone);

    ParamInDev& GetDriveTypeParam() { return m_driveType; }
    ParamInDev& GetCurrentParam() { return m_current; }
    ParamInDev& GetRollBackParam() { return m_rollBack; }

private:
    const int m_index;
    DevKran* const m_block;
    mutable std::mutex m_programLock;
    std::vector<double> m_program{1.0, 2.0};
    std::atomic<int> m_softRezhim{0};
    std::atomic<int> m_startPosition{0};
    std::atomic<int> m_syncChannel{0};
    ParamInDev m_driveType;
    ParamInDev m_current;
    TermostatKran m_zone;
    ParamInDev m_rollBack;
};

class CQuarlenParts::DevKran : public CQuarlenParts::Modul {
public:
    static constexpr uint64_t kZoneRereadMs = 10000;
    static constexpr uint64_t kNotReadyRereadMs = 2000;
    // GetPosition of a crane in its third position, or outside the block.
    static constexpr int kThirdPosition = 6;
    static constexpr int kNoCrane = 99;

    explicit DevKran(int cranes);

    void Process(CSerialADC& driver) override;
    // Re-reads and programmes at the host's time, each crane's programme
    // against its sync channel's analysis time (minutes; negative: the
    // channel does not record after a commanded start).
    void ProcessAt(uint64_t nowMs, const std::vector<double>& channelMinutes);
    void OnEvent() override { m_errors.SetDirty(); }
    void SaveSettings(const CRegKey& key) override;
    void LoadSettings(const CRegKey& key) override;
    void BindParams(ParamQueue* queue, uint8_t address) override;
    void DropUnsupportedParams(ParamQueue* queue) override;
    bool IsReady(uint32_t& notReady) override;
    void CheckErrors(CDeviceErrorList& errors) override;

    int GetCount() const { return m_count; }
    KranChannel* GetKran(int i) const;
    void SetKranAvailable(int i, bool on);
    // Drive type not 0, 30 or 41 and the availability bit set.
    bool IsKranAvailable(int i) const;
    // Drive type not 0 and the availability bit set.
    bool IsKranPresent(int i) const;
    bool IsKranZoneUsed(int i) const;
    // 0, 1, or 6 in the third position; 99 outside.
    int GetPosition(int i) const;
    // 0, 1, 2 or 3 (third position with the main bit clear or set); 99 outside.
    int GetPositionCode(int i) const;
    // Writes the position word with crane i's bits changed (0, 1, or 2, 3,
    // 6 for the third position); refuses to leave the third position for
    // the position of the same main bit.
    void ChangePosition(int i, int position);
    void SetKranDriveType(int i, int type);
    // 4 outside.
    int GetKranDriveType(int i) const;
    int GetErrorBits(int i) const;
    bool AreDriveTypesRead() const;
    // The headspace sampler asks for the not-ready bits every 2 s.
    void SetNotReadyReread(bool on) { m_notReadyReread = on ? 1 : 0; }

    ParamInDev& GetAvailabilityParam() { return m_availability; }
    ParamInDev& GetErrorParam() { return m_errors; }
    ParamInDev& GetPositionsParam() { return m_positions; }
    ParamInDev& GetNotReadyParam() { return m_notReady; }
    ParamInDev& GetNeedlePosition() { return m_needle; }
    ParamInDev& GetShakeOn() { return m_shakeOn; }
    ParamInDev& GetShakeOff() { return m_shakeOff; }
    ParamInDev& GetVialForLoading() { return m_vialLoad; }
    ParamInDev& GetVialForDosing() { return m_vialDose; }
    // The headspace sampler's drum adjustment (service level only).
    ParamInDev& GetDrumAdjustParam() { return m_param35; }

private:
    bool IsInside(int i) const { return i >= 0 && i < m_count; }
    CLogger& Log() const;

    ParamInDev m_availability;
    ParamInDev m_errors;
    ParamInDev m_positions;
    ParamInDev m_notReady;
    std::vector<std::unique_ptr<KranChannel>> m_cranes;
    const int m_count;
    std::atomic<uint64_t> m_zoneRereadMs{0};
    std::atomic<uint64_t> m_notReadyRereadMs{0};
    ParamInDev m_needle;
    ParamInDev m_shakeOn;
    ParamInDev m_shakeOff;
    ParamInDev m_vialLoad;
    ParamInDev m_vialDose;
    ParamInDev m_param35;
    std::atomic<int> m_notReadyReread{0};
    std::atomic<ParamQueue*> m_queue{nullptr};
    // Read, change and write of the position word.
    mutable std::mutex m_positionLock;
};
