// System facts, the advertising-id request and opening URLs.
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "engine/platform/OpenUrl.h"
#include "engine/platform/SystemInfo.h"
#include "tests/support/EngineTest.h"
#include "tests/support/TempDir.h"

using Engine::SystemInfo;

namespace {

// The lengths reach different padding paths. SHA-256 appends at least 9 bytes and works in 64-byte
// blocks, so 3 bytes fit in one block, 56 bytes need a second (56 + 9 = 65), and 1000 bytes fill
// 15 blocks with 40 left over.
TEST(SystemInfoTest, Sha256MatchesTheStandardVectors) {
    struct Case {
        std::string in;
        const char* out;
    };
    const Case cases[] = {
        {"", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
        {"abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
        {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
         "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
        {std::string(1000, 'a'), "41edece42d63e8d9bf515a9ba6932e1c20cbc9f5a5d134645adb5db1b9737ea3"},
    };
    for (const Case& c : cases) EXPECT_EQ(SystemInfo::Sha256Hex(c.in), c.out) << c.in.size();
}

TEST(SystemInfoTest, DeviceIdIsASaltedHashOfTheMachineIdNeverTheId) {
    TestSupport::TempDir dir;
    const std::string machineId = "0123456789abcdef0123456789abcdef";
    {
        // The temporary stream is destroyed at the end of this statement, which flushes and closes
        // the file before DeviceUniqueId reads it. The hash compared below is over the id without
        // the newline, so the reader has to drop it.
        std::ofstream(dir.File("machine-id")) << machineId << "\n";
    }
    SystemInfo::SetMachineIdPath(dir.File("machine-id"));
    const std::string id = SystemInfo::DeviceUniqueId();
    // 32 digest bytes written as two hex digits each.
    EXPECT_EQ(id.size(), 64u);
    EXPECT_EQ(id.find(machineId), std::string::npos);
    EXPECT_EQ(id, SystemInfo::HashDeviceId(machineId, SystemInfo::PackageIdentifier() + ":device-id:"));
    EXPECT_NE(id, SystemInfo::Sha256Hex(machineId));  // salted
    EXPECT_EQ(SystemInfo::DeviceUniqueId(), id);      // stable
    // Another application on the same machine gets another id.
    const std::string package = SystemInfo::PackageIdentifier();
    // The id has to follow the package name in force at each call; one cached from the first call
    // would fail the next check.
    SystemInfo::SetPackageIdentifier("org.example.other");
    EXPECT_NE(SystemInfo::DeviceUniqueId(), id);
    SystemInfo::SetPackageIdentifier(package);
    // Path and package name are static state that outlives this test, so both are set again before
    // it ends.
    SystemInfo::SetMachineIdPath("");
}

TEST(SystemInfoTest, LanguageNamesFromLocales) {
    // Encoding and modifier suffixes are ignored, the region matters for Chinese, and a
    // colon-separated list counts by its first entry.
    const std::pair<const char*, const char*> cases[] = {
        {"en_US.UTF-8", "English"}, {"de_DE.UTF-8@euro", "German"}, {"pt_BR", "Portuguese"},
        {"zh_CN.UTF-8", "ChineseSimplified"}, {"zh_TW.UTF-8", "ChineseTraditional"}, {"C", "English"},
        {"C.UTF-8", "English"}, {"POSIX", "English"}, {"tlh_QO", "Unknown"}, {"fr:en", "French"},
        {"nb_NO", "Norwegian"},
    };
    for (auto [locale, name] : cases) EXPECT_EQ(SystemInfo::LanguageFromLocale(locale), name) << locale;
    EXPECT_FALSE(SystemInfo::Language().empty());
}

TEST(SystemInfoTest, AppVersionMustBeAPlainDecimal) {
    const std::string before = SystemInfo::AppVersion();
    EXPECT_TRUE(SystemInfo::IsPlainDecimal(before));
    Engine::Log::SetConsoleEnabled(false);
    for (const char* bad : {"1.2.3", "v1", "", ".", "1,5", "1.0-beta"}) {
        // A new capture for each input, so a message logged for an earlier one cannot satisfy the
        // check.
        Engine::LogCapture log;
        EXPECT_FALSE(SystemInfo::SetAppVersion(bad)) << bad;
        EXPECT_TRUE(log.Contains(Engine::LogChannel::Error, "not a plain decimal")) << bad;
        EXPECT_EQ(SystemInfo::AppVersion(), before);
    }
    // Compared as text: a version stored as a number would come back as 1.1.
    EXPECT_TRUE(SystemInfo::SetAppVersion("1.10"));
    EXPECT_EQ(SystemInfo::AppVersion(), "1.10");
    EXPECT_TRUE(SystemInfo::SetAppVersion(before));
}

TEST(SystemInfoTest, DeviceFactsAreFilledIn) {
    EXPECT_FALSE(SystemInfo::DeviceModel().empty());
    const std::string os = SystemInfo::OperatingSystem();
    EXPECT_NE(os.find("bit"), std::string::npos) << os;
}

class AdvertisingIdTest : public TestSupport::EngineTest {};

TEST_F(AdvertisingIdTest, DesktopAnswersTheZeroIdOnALaterFrame) {
    int answers = 0;
    std::string id;
    // Starts as true so that the false expected below can only come from the callback.
    bool tracking = true;
    ASSERT_TRUE(SystemInfo::RequestAdvertisingIdentifierAsync([&](const std::string& i, bool t, const std::string& e) {
        ++answers;
        id = i;
        tracking = t;
        EXPECT_EQ(e, "");
    }));
    EXPECT_EQ(answers, 0);  // never inside the call
    Frames(1);
    EXPECT_EQ(answers, 1);
    EXPECT_EQ(id, "00000000-0000-0000-0000-000000000000");
    EXPECT_FALSE(tracking);
    // Further frames must not deliver the answer again.
    Frames(2);
    EXPECT_EQ(answers, 1);
}

TEST(OpenUrlTest, OnlyHttpAndHttpsAddressesReachTheLauncher) {
    std::vector<std::string> launched;
    // The recorder stands in for the real launcher, so no browser opens, and returning true lets
    // OpenUrl report success.
    Engine::SetUrlLauncher([&](const std::string& url) {
        launched.push_back(url);
        return true;
    });
    Engine::Log::SetConsoleEnabled(false);
    const char* good[] = {"https://example.org/app/id123", "http://example.org", "HTTPS://Example.org/?q=a&b=c",
                          "https://user@host:8080/path#frag"};
    // Covers other schemes, a leading dash, a missing host (even with a port), and a space or
    // newline inside the address.
    const char* bad[] = {"file:///etc/passwd", "javascript:alert(1)", "-https://x", "https://", "https:///path",
                         "https://exa mple.org", "https://example.org/\n--x", "ftp://example.org", "example.org",
                         "https://:80/"};
    for (const char* url : good) EXPECT_TRUE(Engine::OpenUrl(url)) << url;
    for (const char* url : bad) {
        Engine::LogCapture log;
        EXPECT_FALSE(Engine::OpenUrl(url)) << url;
        EXPECT_TRUE(log.Contains(Engine::LogChannel::Error, "refused")) << url;
    }
    // Equality checks order and exact spelling too: the upper-case scheme arrives unchanged, and
    // no refused address was passed on.
    EXPECT_EQ(launched, std::vector<std::string>(std::begin(good), std::end(good)));
    // The recorder holds a reference to the local vector, so it must be replaced before the test
    // returns.
    Engine::SetUrlLauncher({});
}

}  // namespace
