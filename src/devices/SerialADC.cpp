#include "devices/SerialADC.h"

#include <algorithm>

#include "base/NumberFormat.h"
#include "base/SettingsStore.h"

CSerialADC::CSerialADC(int channelCount) : m_messages(50) {
    if (channelCount != 0) SetChannelCount(channelCount);
}

CSerialADC::~CSerialADC() = default;

void CSerialADC::SaveSettings(const CRegKey& key) {
    for (const auto& channel : m_channels) channel->SaveSettings(key);
    RegWriteDword(key, "ComPort", static_cast<uint32_t>(m_nComPort));
    RegWriteString(key, "LastLoadMethod", m_strLastLoadMethod);
    RegWriteString(key, "DopParam", m_strDopParam);
    RegWriteString(key, "Name", m_strName);
}

void CSerialADC::LoadSettings(const CRegKey& key) {
    for (const auto& channel : m_channels) channel->LoadSettings(key);
    m_nComPort = static_cast<int>(RegReadDword(key, "ComPort", 2) & 0xFF);
    RegReadString(m_strLastLoadMethod, key, "LastLoadMethod");
    RegReadString(m_strDopParam, key, "DopParam");
    RegReadString(m_strName, key, "Name");
}

void CSerialADC::Disconnect() {
    for (const auto& channel : m_channels) channel->SetEnabled(false);
    m_bConnected = false;
}

bool CSerialADC::Init(int deviceIndex) {
    m_nDeviceIndex = deviceIndex;
    m_bConnected = false;
    return true;
}

int CSerialADC::SetChannelCount(int n) {
    if (n >= 0) {
        n = std::min(n, kMaxChannels);
        m_channels.resize(std::min<size_t>(m_channels.size(), static_cast<size_t>(n)));
        while (static_cast<int>(m_channels.size()) < n) m_channels.push_back(NewChannel());
    }
    for (size_t i = 0; i < m_channels.size(); ++i) m_channels[i]->Init(static_cast<int>(i), this);
    return GetChannelCount();
}

CADCChannel* CSerialADC::GetChannel(int index) const {
    if (index < 0 || index >= GetChannelCount()) return nullptr;
    return m_channels[static_cast<size_t>(index)].get();
}

bool CSerialADC::AllChannelsFree() const {
    return std::none_of(m_channels.begin(), m_channels.end(),
                        [](const auto& c) { return c->IsEnabled() && !c->IsStartAllowed(); });
}

bool CSerialADC::IsRecording() const {
    return std::any_of(m_channels.begin(), m_channels.end(),
                       [](const auto& c) { return c->IsEnabled() && c->IsRecording(); });
}

void CSerialADC::LogMessage(int type, const char* format, ...) {
    va_list args;
    va_start(args, format);
    const std::string text = VFormatCStd(format, args);
    va_end(args);
    m_messages.AddMessage(type, wxString::FromUTF8("Прибор ") + FormatC("%d: ", m_nDeviceIndex + 1) +
                                    wxString::FromUTF8(text.c_str()));
}
