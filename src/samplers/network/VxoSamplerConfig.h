// The configuration of the network autosampler "ДАЖ-Ривол": the device
// parameters the sampler reports and accepts (read after each connection,
// never stored), the five per-sample lists of a series (names, methods, use
// flags, series counts, volumes; each grows on its own) and the operator's
// settings (washing, bubble removal, internal standard, linked device and
// channels, method at the end). Settings and lists are kept under the
// device's registry key. Vial fields are 0-based vial indices.
#pragma once
#include <cstdint>
#include <vector>

#include <wx/string.h>

class CRegKey;

class VxoSamplerConfig {
public:
    // The longest list kept (a tray has at most 255 vials).
    static constexpr int kMaxSamples = 255;

    VxoSamplerConfig() = default;
    virtual ~VxoSamplerConfig() = default;
    VxoSamplerConfig(const VxoSamplerConfig&) = default;
    VxoSamplerConfig& operator=(const VxoSamplerConfig&) = default;

    virtual void Save(const CRegKey& key) const;
    virtual void Load(const CRegKey& key);

    // ---- Device parameters -------------------------------------------------------
    uint8_t vials = 0;
    float fill_spd = 0;         // µl/s
    float inject_spd = 0;       // µl/s
    uint8_t tbefore_inject = 0; // s
    uint8_t tafter_inject = 0;  // s
    uint8_t syringe = 0;        // index into the syringe list
    uint8_t vial_depth = 0;     // mm
    uint8_t injector_depth = 0; // mm
    float syringe_in_spd = 100.0f;   // mm/s
    float syringe_out_spd = 100.0f;  // mm/s
    int32_t x_axis_shift = 0;   // steps
    uint16_t z_axis_zone10 = 0, z_axis_zone11 = 0, z_axis_zone20 = 0, z_axis_zone21 = 0;  // mm

    // ---- Settings ----------------------------------------------------------------------
    uint8_t WashMode = 0;  // 0 every injection, 1 the first of each sample, else never
    int DeviceIndex = 0;
    uint8_t StartChannelBits = 0;
    uint8_t NoBubbleCount = 0;
    uint8_t NoBubbleDelay = 0;
    bool UseInternalStandard = false;
    uint8_t InternalStandardVial = 0;  // 0: none
    float InternalStandardVolume = 0;
    uint8_t HandWashCount = 0, HandWashVialS = 0, HandWashVialW = 0;
    float HandWashVolume = 0;
    uint8_t BeforeWashCount = 0, BeforeWashVialS = 0, BeforeWashVialW = 0;
    float BeforeWashVolume = 0;
    uint8_t SampleWashCount = 0, SampleWashVialW = 0;
    float SampleWashVolume = 0;
    uint8_t AfterWashCount = 0, AfterWashVialS = 0, AfterWashVialW = 0;
    float AfterWashVolume = 0;
    wxString MethodAtTheEnd;
    bool RunMethodAtTheEnd = false;

    // ---- Channel bits --------------------------------------------------------------
    bool IsChannelLinked(int channel) const;
    void SetChannelLinked(int channel, bool linked);

    // ---- The sample lists: outside a list (-1 included) a getter gives the
    // empty text, false, 0 or 0.0; a setter first extends its list up to the
    // index (an index outside 0 .. kMaxSamples-1 is ignored).
    wxString GetSampleName(int i) const;
    wxString GetSampleMethod(int i) const;
    bool GetSampleUse(int i) const;
    int GetSampleCount(int i) const;
    float GetSampleVolume(int i) const;
    int GetUseListSize() const { return static_cast<int>(m_uses.size()); }
    void SetSampleName(int i, const wxString& name);
    void SetSampleMethod(int i, const wxString& method);
    void SetSampleUse(int i, bool use);
    void SetSampleCount(int i, int count);
    void SetSampleVolume(int i, float volume);
    int GetNameListSize() const { return static_cast<int>(m_names.size()); }
    int GetMethodListSize() const { return static_cast<int>(m_methods.size()); }
    int GetCountListSize() const { return static_cast<int>(m_counts.size()); }
    int GetVolumeListSize() const { return static_cast<int>(m_volumes.size()); }

private:
    std::vector<wxString> m_names;
    std::vector<wxString> m_methods;
    std::vector<bool> m_uses;
    std::vector<int> m_counts;
    std::vector<float> m_volumes;
};
