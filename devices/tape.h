// The tape devices 47-50 (units 0-3): what the device table and the tests
// need beyond the driver vector.
#pragma once
#include <string>

#include "devices/io.h"

namespace zvk {

constexpr int kFirstTapeDevice = 47;
constexpr int kTapeUnits = 4;

// The record of tape device number (47-50), built once.
devrec* tape_device_init(int number);

// Where unit n's tape is: the setting "Device" of the key "Devices/TAPEn";
// a path under /dev/ is a host tape drive, anything else a tape image.
// Without the setting, the image "TAPEn.img" in the current folder.
std::string tape_device_path(int unit);

}  // namespace zvk
