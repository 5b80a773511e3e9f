// A module list on a scripted exchange queue: modules are made by the
// factory from address bytes and their identity reads answered with the
// values the test gives (modificator, firmware version, serial number).
#pragma once
#include <map>
#include <utility>
#include <vector>

#include "gc/QuarlenModulList.h"
#include "gc/QueueRig.h"

class CModulBus {
public:
    using ModulList = CQuarlenParts::ModulList;

    // Answers every frame until nothing is pending; reads by the values set.
    void Settle() {
        for (int guard = 0; guard < 1000; ++guard) {
            const std::optional<CGcFrame> f = rig.Next();
            if (!f) break;
            const auto it = values.find({CQueueRig::Address(*f), CQueueRig::Number(*f)});
            rig.Answer(*f, it != values.end() ? it->second : 0);
        }
    }
    // Answers every frame until idle: the words written to the parameter number.
    std::vector<uint32_t> Sent(uint16_t number) {
        std::vector<uint32_t> words;
        while (const auto f = rig.Next()) {
            if (CQueueRig::Number(*f) == number && CQueueRig::IsWrite(*f)) words.push_back(CQueueRig::Value(*f));
            rig.Answer(*f);
        }
        return words;
    }
    // Every frame sent until nothing is pending, each answered (reads by the
    // values set).
    std::vector<CGcFrame> Frames() {
        std::vector<CGcFrame> out;
        while (const auto f = rig.Next()) {
            out.push_back(*f);
            const auto it = values.find({CQueueRig::Address(*f), CQueueRig::Number(*f)});
            rig.Answer(*f, it != values.end() ? it->second : 0);
        }
        return out;
    }
    ModulList::Ptr Add(uint8_t address, uint32_t modificator = 0, uint32_t version = 0x0805,
                       uint32_t serial = 0) {
        values[{address, CQuarlenParts::ParamQueue::kModificator}] = modificator;
        values[{address, CQuarlenParts::ParamQueue::kFirmwareVersion}] = version;
        values[{address, CQuarlenParts::ParamQueue::kSerialNumber}] = serial;
        ModulList::Ptr m = list.CreateModule(&rig.queue, address);
        Settle();
        return m;
    }

    CQueueRig rig;
    std::map<std::pair<int, int>, uint32_t> values;
    ModulList list;
};
