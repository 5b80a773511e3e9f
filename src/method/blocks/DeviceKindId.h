// The kinds of devices the program drives. The kind is stored as the value
// "ID" of a device's settings key and chooses the driver the device manager
// builds for it. The ids sit with the method blocks, below the devices, so
// that the method may name the instrument of a block without them.
#pragma once

enum DeviceKind : int {
    DeviceSelvit = 0,        // gas chromatograph, first model
    DeviceQuarlen = 1,       // gas chromatograph "ГХ-Кварлен"
    DeviceBramol = 2,        // ADC box
    DeviceKdAdc = 3,         // conductivity detector with ADC
    DeviceHT300 = 4,         // autosampler
    DeviceHT200 = 5,         // autosampler
    DeviceHT3100A = 6,       // autosampler
    DeviceDemo = 7,          // demo ADC
    DeviceEHD = 8,           // electrochemical and conductivity detector
    DeviceVapron = 9,        // headspace sampler
    DeviceKranValco = 10,    // dosing valves
    DeviceTolvik = 11,
    DeviceFluorat = 12,
    DeviceZelto = 13,
    DeviceHT310L = 14,       // autosampler
    DeviceVxoSampler = 15,   // network liquid autosampler
    DeviceKindCount = 16,
};
