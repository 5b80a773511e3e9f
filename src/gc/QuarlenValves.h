// The valve boards: up to sixteen pneumatic valves switched by the board
// itself along programmes of switching times that the PC writes into it and
// that start with a chosen recording channel. The module of type 22 and the
// block built into the control board (parameter numbers 1000 higher) are
// the same object. Per valve the board keeps the programme text and its
// times, and writes a programme one time per confirmed exchange after one
// clear command for every valve waiting; it follows the analysis time of
// each valve's start channel to show which switch has been done.
//
// Threads: the board's re-entrant lock guards the per-valve lists and is
// taken by Process (receive thread), the text setters and getters and the
// registry (GUI thread) and the record start and stop; the queue's lock is
// taken inside it, never the other way round.
#pragma once
#include <array>
#include <atomic>
#include <cstdint>
#include <mutex>
#include <vector>

#include <wx/string.h>

#include "gc/ParamInDev.h"
#include "gc/QuarlenModul.h"

class CQuarlenParts::DevFlap : public CQuarlenParts::Modul {
public:
    static constexpr int kValves = 16;
    // Write states of a valve's programme.
    enum WriteState : int { WriteIdle = 0, WriteClearRequested = 1, WriteClearing = 2, WriteNext = 3, WriteSent = 4 };

    DevFlap();

    void Process(CSerialADC& driver) override;
    // One step of the programme writing and of the status texts at the
    // host's time.
    void ProcessAt(uint64_t nowMs);
    void SaveSettings(const CRegKey& key) override;
    void LoadSettings(const CRegKey& key) override;
    void BindParams(ParamQueue* queue, uint8_t address) override;
    void DropUnsupportedParams(ParamQueue* queue) override;
    void OnRecordStart(int channel) override;
    void OnRecordStop(int channel) override;

    // Parses the text into the valve's times and starts writing them.
    void SetProgramText(int v, const wxString& text);
    wxString GetProgramText(int v) const;
    std::vector<double> GetProgramTimes(int v) const;
    wxString GetValveStatusText(int v) const;
    int GetWriteState(int v) const;
    void SetValveProgram(int v, int mode);
    int GetStartChannel(int v) const;
    void SetStartChannel(int v, int channel);
    int GetStartPositions() const { return m_startPositions.GetInt(); }
    void SetStartPositions(int mask) { m_startPositions.SetInt(mask); }
    int GetAvailableMask() const { return m_availability.GetInt(); }
    ParamInDev& GetAvailabilityParam() { return m_availability; }
    // The board's operating mode (parameter 5; unbound on boards without it).
    ParamInDev& GetBoardModeParam() { return m_param5; }
    bool IsPresent() const { return m_present != 0; }

    ParamInDev& GetClearParam() { return m_clear; }
    ParamInDev& GetPositionsParam() { return m_positions; }
    ParamInDev& GetProgramParam(int v) { return m_program[Slot(v)]; }
    ParamInDev& GetValveModeParam(int v) { return m_valveMode[Slot(v)]; }
    ParamInDev& GetStartChannelParam(int v) { return m_startChannel[Slot(v)]; }

protected:
    // The parameter table with numbers + offset; parameter 5 when asked.
    void BindTable(ParamQueue* queue, uint8_t address, int offset, bool withParam5);
    // The registry names of the module or of the built-in block.
    virtual wxString PositionsName() const;
    virtual wxString TextName(int v) const;
    virtual wxString ChannelName(int v) const;
    virtual bool LogsLoad() const { return true; }
    virtual bool KeepsTimesAtLoad() const { return true; }
    static size_t Slot(int v) { return static_cast<size_t>(v); }
    static bool IsValve(int v) { return v >= 0 && v < kValves; }
    void UnbindAll();

    std::atomic<int> m_present{0};

private:
    void ParseLocked(int v, const wxString& text);

    mutable std::recursive_mutex m_lock;
    std::array<std::vector<double>, kValves> m_times;
    ParamInDev m_availability;
    ParamInDev m_clear;
    ParamInDev m_positions;
    ParamInDev m_startPositions;
    ParamInDev m_param5;
    std::array<ParamInDev, kValves> m_valveMode;
    std::array<ParamInDev, kValves> m_pulse;
    std::array<ParamInDev, kValves> m_startChannel;
    std::array<ParamInDev, kValves> m_program;
    std::array<int, kValves> m_writeState{};
    std::array<size_t, kValves> m_writeIndex{};
    std::array<wxString, kValves> m_status;
    std::array<size_t, kValves> m_switchIndex{};
    std::array<uint64_t, kValves> m_startMs{};
    std::array<wxString, kValves> m_text;
    std::atomic<ParamQueue*> m_queue{nullptr};
};

// The valve block built into the control board: the board's parameters
// 1000 higher, no parameter 5, fixed registry names; its load erases the
// programmes in the board until a text is set again.
class CQuarlenParts::DevFlapBU : public CQuarlenParts::DevFlap {
public:
    static constexpr int kNumberOffset = 1000;

    void BindParams(ParamQueue* queue, uint8_t address) override;
    void DropUnsupportedParams(ParamQueue* queue) override;

protected:
    wxString PositionsName() const override;
    wxString TextName(int v) const override;
    wxString ChannelName(int v) const override;
    bool LogsLoad() const override { return false; }
    bool KeepsTimesAtLoad() const override { return false; }
};
