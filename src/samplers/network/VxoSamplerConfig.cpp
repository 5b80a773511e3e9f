/*
 * Holds the settings of a sampler run and moves them to and from a settings key. The per-sample
 * data sits in five parallel lists (names, methods, uses, counts, volumes) that grow
 * independently, so their lengths may differ; a read past the end of a list gives an empty or zero
 * value instead of failing. Save and Load must agree on value names and order-of-index numbering,
 * and Load narrows what it reads to the ranges the fields can hold. Nothing here takes a lock, so
 * whoever shares an object between threads has to guard it.
 */
#include "samplers/network/VxoSamplerConfig.h"

#include <algorithm>
#include <cfloat>
#include <cmath>

#include "base/SettingsStore.h"

namespace {

// An index that is negative or past the end yields T(), so callers may ask about a sample whose
// row was never filled in.
template <class T>
T At(const std::vector<T>& list, int i) {
    return i >= 0 && i < static_cast<int>(list.size()) ? list[static_cast<size_t>(i)] : T();
}

// Grows the list on demand and fills the gap with T(): setting count 2 for sample 3 in an empty
// list leaves 0, 0, 0, 2. The value is taken by copy, so it stays valid even if it came from an
// element that the resize moves.
template <class T, class V>
void Put(std::vector<T>& list, int i, V value) {
    // The upper bound keeps a list from outgrowing what ListSize accepts on loading.
    if (i < 0 || i >= VxoSamplerConfig::kMaxSamples) return;
    if (static_cast<int>(list.size()) <= i) list.resize(static_cast<size_t>(i) + 1, T());
    list[static_cast<size_t>(i)] = value;
}

// Keeps the low eight bits and does not saturate: a stored 300 (0x12C) comes back as 44 (0x2C).
uint8_t Byte(const CRegKey& key, const char* name) { return static_cast<uint8_t>(RegReadDword(key, name, 0) & 0xFF); }
// A stored double as a float: NaN reads as 0, the rest within the float range.
float Float(const CRegKey& key, const wxString& name) {
    // NaN is tested first because clamp would let it through, and the clamp comes before the cast
    // because converting a double outside the float range is undefined. A stored 1e300 becomes
    // FLT_MAX.
    const double value = RegReadDouble(key, name, 0.0);
    return std::isnan(value) ? 0.0f : static_cast<float>(std::clamp(value, -double(FLT_MAX), double(FLT_MAX)));
}

// A list's stored size, at most the longest list kept.
int ListSize(const CRegKey& key, const char* name) {
    // Compared while still unsigned: 0xFFFFFFFF is cut to kMaxSamples, where an earlier cast to
    // int would have made it -1.
    const uint32_t size = RegReadDword(key, name, 0);
    return size > static_cast<uint32_t>(VxoSamplerConfig::kMaxSamples) ? VxoSamplerConfig::kMaxSamples
                                                                         : static_cast<int>(size);
}

}  // namespace

// One bit per channel, bit 0 for channel 0: with StartChannelBits 5 channels 0 and 2 are linked.
// The range test runs first, so the shift never gets a negative count.
bool VxoSamplerConfig::IsChannelLinked(int channel) const {
    return channel >= 0 && channel < 8 && (StartChannelBits >> channel & 1) != 0;
}

// Changes one bit and leaves the others: unlinking channel 2 in 5 computes 5 & ~4 = 1. A channel
// outside 0 to 7 is ignored.
void VxoSamplerConfig::SetChannelLinked(int channel, bool linked) {
    if (channel < 0 || channel >= 8) return;
    const auto bit = static_cast<uint8_t>(1u << channel);
    StartChannelBits = static_cast<uint8_t>(linked ? StartChannelBits | bit : StartChannelBits & ~bit);
}

wxString VxoSamplerConfig::GetSampleName(int i) const { return At(m_names, i); }
wxString VxoSamplerConfig::GetSampleMethod(int i) const { return At(m_methods, i); }
// A sample beyond the list counts as not used.
bool VxoSamplerConfig::GetSampleUse(int i) const { return i >= 0 && i < GetUseListSize() && m_uses[static_cast<size_t>(i)]; }
int VxoSamplerConfig::GetSampleCount(int i) const { return At(m_counts, i); }
float VxoSamplerConfig::GetSampleVolume(int i) const { return At(m_volumes, i); }
// Each setter extends only its own list, even when the value written is the default one, such as
// false.
void VxoSamplerConfig::SetSampleName(int i, const wxString& name) { Put(m_names, i, name); }
void VxoSamplerConfig::SetSampleMethod(int i, const wxString& method) { Put(m_methods, i, method); }
void VxoSamplerConfig::SetSampleUse(int i, bool use) { Put(m_uses, i, use); }
void VxoSamplerConfig::SetSampleCount(int i, int count) { Put(m_counts, i, count); }
void VxoSamplerConfig::SetSampleVolume(int i, float volume) { Put(m_volumes, i, volume); }

// Every name written here is read back by Load, so a field added to one must be added to the
// other.
void VxoSamplerConfig::Save(const CRegKey& key) const {
    RegWriteDword(key, "WashMode", WashMode);
    // Stored as its unsigned bit pattern, so a negative index such as -1 goes out as 0xFFFFFFFF
    // and Load's cast turns it back.
    RegWriteDword(key, "DeviceIndex", static_cast<uint32_t>(DeviceIndex));
    RegWriteDword(key, "StartChannelBits", StartChannelBits);
    RegWriteDword(key, "NoBubbleCount", NoBubbleCount);
    RegWriteDword(key, "NoBubbleDelay", NoBubbleDelay);
    RegWriteDword(key, "UseInternalStandard", UseInternalStandard ? 1 : 0);
    RegWriteDword(key, "InternalStandardVial", InternalStandardVial);
    RegWriteDouble(key, "InternalStandardVolume", InternalStandardVolume);
    RegWriteDword(key, "HandWashCount", HandWashCount);
    RegWriteDword(key, "HandWashVialS", HandWashVialS);
    RegWriteDword(key, "HandWashVialW", HandWashVialW);
    RegWriteDouble(key, "HandWashVolume", HandWashVolume);
    RegWriteDword(key, "BeforeWashCount", BeforeWashCount);
    RegWriteDword(key, "BeforeWashVialS", BeforeWashVialS);
    RegWriteDword(key, "BeforeWashVialW", BeforeWashVialW);
    RegWriteDouble(key, "BeforeWashVolume", BeforeWashVolume);
    RegWriteDword(key, "SampleWashCount", SampleWashCount);
    RegWriteDword(key, "SampleWashVialW", SampleWashVialW);
    RegWriteDouble(key, "SampleWashVolume", SampleWashVolume);
    RegWriteDword(key, "AfterWashCount", AfterWashCount);
    RegWriteDword(key, "AfterWashVialS", AfterWashVialS);
    RegWriteDword(key, "AfterWashVialW", AfterWashVialW);
    RegWriteDouble(key, "AfterWashVolume", AfterWashVolume);
    RegWriteString(key, "MethodAtTheEnd", MethodAtTheEnd);
    RegWriteDword(key, "RunMethodAtTheEnd", RunMethodAtTheEnd ? 1 : 0);

    // The size is written beside the entries because Load relies on it alone. Entries left from an
    // earlier, longer list are not removed, but Load stops before them.
    const auto size = [](const auto& list) { return static_cast<uint32_t>(list.size()); };
    RegWriteDword(key, "SamplesNameListSize", size(m_names));
    for (size_t i = 0; i < m_names.size(); ++i) RegWriteString(key, wxString::Format("SamplesNameList%zu", i), m_names[i]);
    RegWriteDword(key, "SamplesMethodListSize", size(m_methods));
    for (size_t i = 0; i < m_methods.size(); ++i)
        RegWriteString(key, wxString::Format("SamplesMethodList%zu", i), m_methods[i]);
    RegWriteDword(key, "SamplesUseListSize", size(m_uses));
    for (size_t i = 0; i < m_uses.size(); ++i) RegWriteDword(key, wxString::Format("SamplesUseList%zu", i), m_uses[i] ? 1 : 0);
    RegWriteDword(key, "SamplesCountListSize", size(m_counts));
    for (size_t i = 0; i < m_counts.size(); ++i)
        RegWriteDword(key, wxString::Format("SamplesCountList%zu", i), static_cast<uint32_t>(m_counts[i]));
    RegWriteDword(key, "SamplesVolumeListSize", size(m_volumes));
    for (size_t i = 0; i < m_volumes.size(); ++i) RegWriteDouble(key, wxString::Format("SamplesVolumeList%zu", i), m_volumes[i]);
}

// Replaces the lists entirely, so loading into an object already in use does not mix old rows with
// new ones.
void VxoSamplerConfig::Load(const CRegKey& key) {
    WashMode = Byte(key, "WashMode");
    DeviceIndex = static_cast<int>(RegReadDword(key, "DeviceIndex", 0));
    StartChannelBits = Byte(key, "StartChannelBits");
    NoBubbleCount = Byte(key, "NoBubbleCount");
    NoBubbleDelay = Byte(key, "NoBubbleDelay");
    UseInternalStandard = RegReadDword(key, "UseInternalStandard", 0) != 0;
    InternalStandardVial = Byte(key, "InternalStandardVial");
    InternalStandardVolume = Float(key, "InternalStandardVolume");
    HandWashCount = Byte(key, "HandWashCount");
    HandWashVialS = Byte(key, "HandWashVialS");
    HandWashVialW = Byte(key, "HandWashVialW");
    HandWashVolume = Float(key, "HandWashVolume");
    BeforeWashCount = Byte(key, "BeforeWashCount");
    BeforeWashVialS = Byte(key, "BeforeWashVialS");
    BeforeWashVialW = Byte(key, "BeforeWashVialW");
    BeforeWashVolume = Float(key, "BeforeWashVolume");
    SampleWashCount = Byte(key, "SampleWashCount");
    SampleWashVialW = Byte(key, "SampleWashVialW");
    SampleWashVolume = Float(key, "SampleWashVolume");
    AfterWashCount = Byte(key, "AfterWashCount");
    AfterWashVialS = Byte(key, "AfterWashVialS");
    AfterWashVialW = Byte(key, "AfterWashVialW");
    AfterWashVolume = Float(key, "AfterWashVolume");
    RegReadString(MethodAtTheEnd, key, "MethodAtTheEnd");
    RunMethodAtTheEnd = RegReadDword(key, "RunMethodAtTheEnd", 0) != 0;

    // Each list: its size, then that many entries appended in order.
    m_names.clear();
    for (int i = 0, n = ListSize(key, "SamplesNameListSize"); i < n; ++i) {
        // Declared inside the loop so that no text carries over from the previous entry.
        wxString text;
        RegReadString(text, key, wxString::Format("SamplesNameList%d", i));
        m_names.push_back(text);
    }
    m_methods.clear();
    for (int i = 0, n = ListSize(key, "SamplesMethodListSize"); i < n; ++i) {
        wxString text;
        RegReadString(text, key, wxString::Format("SamplesMethodList%d", i));
        m_methods.push_back(text);
    }
    m_uses.clear();
    for (int i = 0, n = ListSize(key, "SamplesUseListSize"); i < n; ++i)
        m_uses.push_back(RegReadDword(key, wxString::Format("SamplesUseList%d", i), 0) != 0);
    // Counts keep their full 32 bits, unlike the byte fields above, and go back to signed as
    // DeviceIndex does.
    m_counts.clear();
    for (int i = 0, n = ListSize(key, "SamplesCountListSize"); i < n; ++i)
        m_counts.push_back(static_cast<int>(RegReadDword(key, wxString::Format("SamplesCountList%d", i), 0)));
    m_volumes.clear();
    // Volumes pass through Float, so a damaged entry cannot bring NaN or infinity into the list.
    for (int i = 0, n = ListSize(key, "SamplesVolumeListSize"); i < n; ++i)
        m_volumes.push_back(Float(key, wxString::Format("SamplesVolumeList%d", i)));
}
