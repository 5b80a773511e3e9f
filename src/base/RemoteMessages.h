// The nineteen messages through which other programs control acquisition,
// by name, and their registration: every name gets an id of its own from
// 0xC000 up, the same id for the same name for the whole run. The ids are 0
// until the application registers them at the end of its start-up.
#pragma once
#include <array>

#include <wx/string.h>

enum RemoteMessage : int {
    TalveroStartMessage,
    TalveroStopMessage,
    TalveroPrepareMessage,
    TalveroReadyMessage,
    TalveroConnectRequestMessage,
    TalveroConnectMessage,
    TalveroStartRequestMessage,
    TalveroSignalRequestMessage,
    TalveroSignalMessage,
    TalveroSequenceRequestMessage,
    TalveroSequenceMessage,
    TalveroStreamRequestMessage,
    TalveroStreamMessage,
    TalveroErrorMessage,
    TalveroMethodRequestMessage,
    TalveroMethodMessage,
    TalveroDeviceModeMessage,
    TalveroAtmospherePressureRequestMessage,
    TalveroAtmospherePressureMessage,
    RemoteMessageCount,
};

using RemoteMessageIds = std::array<unsigned, RemoteMessageCount>;

const char* GetRemoteMessageName(int message);
// The id of a message name, registered on first use (0 for an empty name).
unsigned RegisterMessageName(const wxString& name);
// Registers the nineteen names in their order.
RemoteMessageIds RegisterRemoteMessages();
