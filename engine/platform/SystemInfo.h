// SystemInfo: facts about the device and the application, and the advertising-id request.
//
// On the desktop:
//   language        from LC_ALL / LC_MESSAGES / LANG, as the English name of the language
//                   ("English", "German", "ChineseSimplified", ...; "Unknown" when not known)
//   device model    "<vendor> <product>" from the firmware tables, else "PC (<machine>)"
//   OS text         "Linux <kernel major.minor> <distribution name> 64bit"
//   device id       SHA-256 (hex) of "<package identifier>:device-id:" followed by the machine id
//                   (/etc/machine-id): stable per machine and application, and never the raw id.
//                   Without a machine id, a random id (the caller is expected to keep it).
//   advertising id  answered asynchronously (next frame) with the all-zero id, tracking off;
//                   a test plays a device that has one with SetAdvertisingIdSource
// The application version is a plain decimal ("1.0", "1.10") and the package identifier a
// reverse domain name; both are set by the program at start.
#pragma once

#include <functional>
#include <string>
#include <string_view>

namespace Engine {

class SystemInfo {
public:
    static std::string Language();
    static std::string DeviceModel();
    static std::string OperatingSystem();
    static std::string DeviceUniqueId();

    static const std::string& AppVersion();
    // False (engine log error, value kept) unless `version` is digits with at most one ".".
    static bool SetAppVersion(const std::string& version);
    static const std::string& PackageIdentifier();
    static void SetPackageIdentifier(const std::string& id);

    static constexpr const char* ZeroAdvertisingId = "00000000-0000-0000-0000-000000000000";
    using AdvertisingIdCallback = std::function<void(const std::string& id, bool trackingEnabled, const std::string& error)>;
    // Asks for the advertising id; the answer comes on the main thread in a later frame. True
    // when the request was made.
    static bool RequestAdvertisingIdentifierAsync(AdvertisingIdCallback callback);
    struct AdvertisingIdAnswer {
        std::string id;
        bool trackingEnabled = false;
        std::string error;
    };
    // Replaces the platform's answer to the advertising-id request; an empty function restores
    // it.
    static void SetAdvertisingIdSource(std::function<AdvertisingIdAnswer()> source);

    // The pieces, for tests and tools.
    static std::string LanguageFromLocale(std::string_view locale);
    static std::string HashDeviceId(std::string_view machineId, std::string_view salt);
    static std::string Sha256Hex(std::string_view data);
    static bool IsPlainDecimal(std::string_view text);
    // Where the machine id is read from (default /etc/machine-id, then /var/lib/dbus/machine-id).
    static void SetMachineIdPath(const std::string& path);
};

}  // namespace Engine
