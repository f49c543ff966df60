// DeviceUtility: the device facts the GM configuration sends (operating system, model, unique
// id), read from the engine's system information. On the desktop the unique id is a salted
// SHA-256 of the machine id (see engine/platform/SystemInfo.h), never the raw id.
#pragma once

#include <string>

namespace ZorbetUtils {

class DeviceUtility {
public:
    static std::string GetDeviceOs();
    static std::string GetDeviceModel();
    static std::string GetDeviceUniqueId();
};

}  // namespace ZorbetUtils
