/*
 * Gives message names process-wide numeric ids from one mutex-guarded map that grows and never
 * shrinks. RegisterRemoteMessages feeds the table of names through RegisterMessageName in enum
 * order, so its result can be indexed by RemoteMessage.
 */
#include "base/RemoteMessages.h"

#include <map>
#include <mutex>

namespace {

// Indexed by RemoteMessage: an entry added to the enum needs its name at the same position here.
const char* const kNames[RemoteMessageCount] = {
    "TalveroStartMessage",
    "TalveroStopMessage",
    "TalveroPrepareMessage",
    "TalveroReadyMessage",
    "TalveroConnectRequestMessage",
    "TalveroConnectMessage",
    "TalveroStartRequestMessage",
    "TalveroSignalRequestMessage",
    "TalveroSignalMessage",
    "TalveroSequenceRequestMessage",
    "TalveroSequenceMessage",
    "TalveroStreamRequestMessage",
    "TalveroStreamMessage",
    "TalveroErrorMessage",
    "TalveroMethodRequestMessage",
    "TalveroMethodMessage",
    "TalveroDeviceModeMessage",
    "TalveroAtmospherePressureRequestMessage",
    "TalveroAtmospherePressureMessage",
};

}  // namespace

const char* GetRemoteMessageName(int message) {
    return message >= 0 && message < RemoteMessageCount ? kNames[message] : "";
}

unsigned RegisterMessageName(const wxString& name) {
    if (name.empty()) return 0;
    static std::mutex lock;
    static std::map<wxString, unsigned> ids;
    std::lock_guard<std::mutex> guard(lock);
    const auto it = ids.find(name);
    if (it != ids.end()) return it->second;
    // Nothing is erased, so the map's size is an offset not yet handed out: the first name gets
    // 0xC000, the third 0xC002.
    const unsigned id = 0xC000 + static_cast<unsigned>(ids.size());
    ids.emplace(name, id);
    return id;
}

RemoteMessageIds RegisterRemoteMessages() {
    RemoteMessageIds ids{};
    for (int i = 0; i < RemoteMessageCount; ++i) ids[static_cast<size_t>(i)] = RegisterMessageName(kNames[i]);
    return ids;
}
