/*
 * Passes each request straight to Engine::SystemInfo and stores nothing, so every call asks the
 * engine again.
 */
#include "foundation/DeviceUtility.h"

#include "engine/platform/SystemInfo.h"

namespace ZorbetUtils {

std::string DeviceUtility::GetDeviceOs() { return Engine::SystemInfo::OperatingSystem(); }

std::string DeviceUtility::GetDeviceModel() { return Engine::SystemInfo::DeviceModel(); }

std::string DeviceUtility::GetDeviceUniqueId() { return Engine::SystemInfo::DeviceUniqueId(); }

}  // namespace ZorbetUtils
