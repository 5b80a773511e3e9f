// What the modules' sources share to bind their parameters to the exchange
// queue: short names of the modes and one binding call with the plain
// number types of the parameter tables.
#pragma once
#include <cstdint>

#include "gc/ParamInDev.h"

namespace gcbind {

using ParamInDev = CQuarlenParts::ParamInDev;
constexpr int RW = ParamInDev::ModeReadWrite;
constexpr int RD = ParamInDev::ModeRead;
constexpr int CMD = ParamInDev::ModeCommand;
constexpr int LOAD = ParamInDev::ModeReadWriteLoad;
constexpr int FLT = ParamInDev::DisplayFloat;

inline void Bind(ParamInDev& p, CQuarlenParts::ParamQueue* q, uint8_t address, int number, int priority, int mode,
                 int display = FLT) {
    p.Bind(q, address, static_cast<uint16_t>(number), static_cast<uint8_t>(priority), mode, display);
}

}  // namespace gcbind
