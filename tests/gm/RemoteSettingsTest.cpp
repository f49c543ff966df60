// Remote settings: the provider's offline and online starts, its getters, and remote variables.
#include <gtest/gtest.h>

#include "gm/RemoteVariable.h"
#include "gm/ZorGmRemoteSettings.h"
#include "tests/gm/GmTestFixture.h"

namespace ZorbetGM {
namespace {

using GmTest::GmFixture;
using Engine::NetworkReachability;

// Drives the remote-settings provider in two ways: real client starts with the reachability set by
// the test, and an Initialized event raised by hand with a chosen settings text. On a delivery the
// remote variables update first, then the received event fires, and initialization follows after a
// short stretch of game time. Tests that count or order these events therefore create their
// variables and subscriptions before the delivery. The stored copy lives in the preferences under
// "settings", so a test that needs one writes it before the offline start.
class RemoteSettingsTest : public GmFixture {
protected:
    ZorRemoteSettingsProvider& Provider() { return *ZorGm::RemoteSettings(); }

    // Completes the online start as the GM client does, with this "settings" text (none: the
    // reply has no settings).
    void DeliverOnline(std::optional<std::string> settingsText) {
        // The provider has to exist before the event is raised, or it would miss the delivery.
        Provider();  // made on first use, as the GM controller's remote switch does
        GmParameters parameters{{"ServerReturnCode", 0}, {"playerId", 5}};
        if (settingsText) parameters["settings"] = *settingsText;
        ZorGm::Initialized().Raise(parameters, ZorGmGameSettings{});
    }
};

// The stored copy and the service hold different values (coins 7 and 5, with a local default of
// 1), so the value read shows which source it came from.
TEST_F(RemoteSettingsTest, OfflineStartUsesStoredCopyThenOnlineSuccessReplacesIt) {
    Engine::PreferencesStore::Main().SetString("settings", R"({"coins": 7, "label": "stored"})");
    StartServer(GmTest::ServerConfig({{"settings", {{"coins", 5}, {"label", "online"}}}}));
    RemoteInt coins("coins", 1);
    RemoteString label("label", "local");
    int updates = 0;
    coins.ValueUpdated().Subscribe([&] { ++updates; });
    std::vector<bool> initialized;
    Provider().Initialized().Subscribe([&](bool received) { initialized.push_back(received); });

    // Reachability is set before the start, so the first attempt finds no connection and the
    // stored copy is used. The values are checked straight after StartClient(); only the
    // initialized state needs frames.
    _reachability = NetworkReachability::NotReachable;
    StartClient();
    EXPECT_EQ(ZorGm::Status(), InitializationStatus::WaitingToConnectInternet);
    EXPECT_EQ(coins.Value(), 7);
    EXPECT_EQ(label.Value(), "stored");
    EXPECT_EQ(updates, 1);
    EXPECT_TRUE(coins.IsUpdated());
    // The wait for initialization starts with the frame after the completion, so a single 0.02 s
    // frame might not be enough.
    Frames(2, 0.02);
    EXPECT_TRUE(Provider().IsInitialized());

    // The same client is kept. It was waiting for a connection and completes online once one is
    // reported, which takes the update count from 1 to 2.
    _reachability = NetworkReachability::ReachableViaLocalAreaNetwork;
    ASSERT_TRUE(PumpUntilInitialized());
    EXPECT_EQ(coins.Value(), 5);
    EXPECT_EQ(label.Value(), "online");
    EXPECT_EQ(updates, 2);
    Frames(2, 0.02);
    // Both completions report true: a stored copy counts as received settings, and the later
    // online success raises the event a second time.
    EXPECT_EQ(initialized, (std::vector<bool>{true, true}));
    // The delivered text replaces the stored copy.
    auto stored = ZorbetUtils::Json::Deserialize(Engine::PreferencesStore::Main().GetString("settings"));
    EXPECT_EQ(stored["coins"].AsInteger(), 5);
}

// Initialization and reception are separate facts. With no stored text the received event carries
// false, yet the provider still initializes, so code waiting for it is not blocked by a missing
// connection.
TEST_F(RemoteSettingsTest, OfflineStartWithNothingStoredKeepsDefaultsAndStillInitializes) {
    _reachability = NetworkReachability::NotReachable;
    RemoteInt interval("idfaAuthorizationInterval", 3);
    RemoteBool enabled("idfaAuthorizationEnabled", true);
    std::vector<bool> received;
    Provider().RemoteSettingsReceived().Subscribe([&](bool r) { received.push_back(r); });
    StartClient();
    Frames(2, 0.02);
    EXPECT_EQ(received, std::vector<bool>{false});
    EXPECT_TRUE(Provider().IsInitialized());
    EXPECT_FALSE(Provider().IsRemoteSettingsReceived());
    EXPECT_EQ(interval.Value(), 3);
    EXPECT_TRUE(enabled.Value());
    EXPECT_FALSE(interval.IsUpdated());

    ZorbetLog::ZorLog::IsDebugModeOn = true;
    Engine::LogCapture capture;
    // The getter returns the default of this call, 9, and not the 3 that the variable with the
    // same key was made with.
    EXPECT_EQ(Provider().GetInt("idfaAuthorizationInterval", 9), 9);
    EXPECT_FALSE(Provider().HasKey("idfaAuthorizationInterval"));
    EXPECT_TRUE(capture.Contains(Engine::LogChannel::Error, "QenRemoteSettings did NOT received!"));
}

// Sets the client status by hand, with no client or service running. The list of received events
// shows both which status triggers the offline start and that a second Failed adds no entry.
TEST_F(RemoteSettingsTest, FailedAttemptAlsoStartsOfflineAndOtherStatusesDoNot) {
    Engine::PreferencesStore::Main().SetString("settings", R"({"coins": 7})");
    std::vector<bool> received;
    Provider().RemoteSettingsReceived().Subscribe([&](bool r) { received.push_back(r); });
    ZorGm::SetStatus(InitializationStatus::Initializing);
    ZorGm::SetStatus(InitializationStatus::RetryingToSolveConnectionProblems);
    EXPECT_TRUE(received.empty());
    ZorGm::SetStatus(InitializationStatus::Failed);
    ZorGm::SetStatus(InitializationStatus::Initializing);
    ZorGm::SetStatus(InitializationStatus::Failed);  // the offline start happens once
    EXPECT_EQ(received, std::vector<bool>{true});
    EXPECT_EQ(Provider().GetInt("coins", 0), 7);
}

// A variable made after the delivery does not wait for the next update: it starts at 8 and already
// counts as updated, while Default() keeps the local 3.
TEST_F(RemoteSettingsTest, VariableMadeAfterSettingsArrivedTakesItsValueAtOnce) {
    DeliverOnline(R"({"idfaAuthorizationInterval": 8})");
    RemoteInt late("idfaAuthorizationInterval", 3);
    EXPECT_EQ(late.Value(), 8);
    EXPECT_TRUE(late.IsUpdated());
    EXPECT_EQ(static_cast<int>(late), 8);
    EXPECT_EQ(late.Default(), 3);
    EXPECT_EQ(late.ToString(), "8");
}

TEST_F(RemoteSettingsTest, TypedReadsOfDeliveredValues) {
    DeliverOnline(R"({"one": 1, "t": true, "s": "true", "S": " TRUE ", "f": false, "yes": "yes",
                      "n": 5, "ntext": "12", "frac": 2.5, "word": "abc", "big": 3000000000})");
    struct Case {
        const char* key;
        bool asBool;
    };
    // A boolean is true for JSON true or for the text "true" in any of the tested cases and with
    // spaces around it. The number 1 and the text "yes" read as false.
    for (const Case& c : {Case{"one", false}, Case{"t", true}, Case{"s", true}, Case{"S", true}, Case{"f", false},
                          Case{"yes", false}}) {
        // The default is the opposite of the expected value, so a variable that silently kept its
        // default would fail. "one", for example, starts as true and must become false.
        RemoteBool b(c.key, !c.asBool);
        EXPECT_EQ(b.Value(), c.asBool) << c.key;
        EXPECT_EQ(b.ToString(), c.asBool ? "True" : "False") << c.key;
    }
    struct IntCase {
        const char* key;
        int value;
    };
    // Text that is not a whole 32-bit number reads as 0, not as the default.
    for (const IntCase& c : {IntCase{"n", 5}, IntCase{"ntext", 12}, IntCase{"frac", 0}, IntCase{"word", 0},
                             IntCase{"big", 0}, IntCase{"t", 0}}) {
        // The default of -1 matches none of the expected values, which separates a failed
        // conversion (0) from a key that was not applied. 3000000000 gives 0 because it is above
        // the 32-bit maximum of 2147483647.
        RemoteInt i(c.key, -1);
        EXPECT_EQ(i.Value(), c.value) << c.key;
    }
    EXPECT_FLOAT_EQ(RemoteFloat("frac", 1).Value(), 2.5f);
    EXPECT_FLOAT_EQ(RemoteFloat("n", 1).Value(), 5.0f);
    EXPECT_FLOAT_EQ(RemoteFloat("word", 1).Value(), 0.0f);
    EXPECT_EQ(RemoteString("n", "x").Value(), "5");
    // A boolean read as text is capitalised, "True", unlike its JSON spelling.
    EXPECT_EQ(RemoteString("t", "x").Value(), "True");
}

// The two ways of reading differ on a missing key: a remote variable logs an error, while a direct
// getter returns the caller's default without one.
TEST_F(RemoteSettingsTest, MissingKeyKeepsTheVariablesValueAndDirectGettersTheDefault) {
    ZorbetLog::ZorLog::IsDebugModeOn = true;
    DeliverOnline(R"({"coins": 4})");
    Engine::LogCapture capture;
    RemoteInt missing("lives", 3);
    EXPECT_EQ(missing.Value(), 3);
    EXPECT_FALSE(missing.IsUpdated());
    EXPECT_TRUE(capture.Contains(Engine::LogChannel::Error, "Key: 'lives' does not exist in QenRemoteSettings."));
    // Drops the error logged for the variable, so the count below covers the two getter calls
    // alone.
    capture.Clear();
    EXPECT_EQ(Provider().GetInt("lives", 9), 9);
    EXPECT_EQ(Provider().GetString("lives", "d"), "d");
    EXPECT_EQ(capture.Count(Engine::LogChannel::Error), 0u);

    // A local variable (no key) follows nothing.
    RemoteInt local("", 11);
    // Marking the settings as received again makes variables that follow a key read their value
    // once more. The local one must stay untouched by that.
    Provider().SetRemoteSettingsReceived(true);
    EXPECT_EQ(local.Value(), 11);
    EXPECT_FALSE(local.IsUpdated());
}

// The object getter uses its fallback for an absent key and also for a value of another type, such
// as the text "abc".
TEST_F(RemoteSettingsTest, ObjectsAndArrays) {
    ZorbetLog::ZorLog::IsDebugModeOn = true;
    DeliverOnline(R"({"obj": {"a": 1}, "ints": [1, "2", "x", 3.5, true], "bad": ["x", null], "text": "abc",
                      "names": ["a", 2]})");
    auto& p = Provider();
    const ZorbetUtils::JsonDict fallback{{"d", 1}};
    EXPECT_EQ(p.GetObject("obj", fallback).at("a").AsInteger(), 1);
    EXPECT_EQ(p.GetObject("text", fallback), fallback);
    EXPECT_EQ(p.GetObject("absent", fallback), fallback);

    const std::vector<int> defaults{9, 9};
    // Elements that fail the conversion are skipped; 3.5 rounds to even, true is 1.
    EXPECT_EQ(p.GetArray<int>("ints", defaults), (std::vector<int>{1, 2, 4, 1}));
    // When no element converts, the result is the default list and not an empty one.
    EXPECT_EQ(p.GetArray<int>("bad", defaults), defaults);
    EXPECT_EQ(p.GetArray<int>("absent", defaults), defaults);
    EXPECT_EQ(p.GetArray<std::string>("names", {}), (std::vector<std::string>{"a", "2"}));
    // Capturing starts here, so the error can only come from the read of "text", a value that is
    // present but is not a list.
    Engine::LogCapture capture;
    EXPECT_EQ(p.GetArray<int>("text", defaults), defaults);
    EXPECT_TRUE(capture.Contains(Engine::LogChannel::Error, "Incoming object is NOT list!!!!"));
}

// The text is valid JSON of the wrong kind. It still counts as received, so the received state
// alone does not tell that any key exists.
TEST_F(RemoteSettingsTest, SettingsTextThatIsNotAnObjectReadsAsEmpty) {
    DeliverOnline("[1, 2]");
    EXPECT_TRUE(Provider().IsRemoteSettingsReceived());
    EXPECT_FALSE(Provider().HasKey("coins"));
    EXPECT_EQ(Provider().GetInt("coins", 3), 3);
}

// A successful reply that lacks "settings" differs from an empty one: the event carries false and
// no stored copy is written.
TEST_F(RemoteSettingsTest, ReplyWithoutSettingsCompletesUnreceived) {
    std::vector<bool> received;
    Provider().RemoteSettingsReceived().Subscribe([&](bool r) { received.push_back(r); });
    DeliverOnline(std::nullopt);
    EXPECT_EQ(received, std::vector<bool>{false});
    EXPECT_FALSE(Engine::PreferencesStore::Main().Has("settings"));
}

TEST_F(RemoteSettingsTest, InitializedComesOnePhysicsStepOfGameTimeAfterReceived) {
    std::vector<std::string> order;
    RemoteInt coins("coins", 1);
    coins.ValueUpdated().Subscribe([&] { order.push_back("updated"); });
    Provider().RemoteSettingsReceived().Subscribe([&](bool) { order.push_back("received"); });
    double initializedAt = -1;
    Provider().Initialized().Subscribe([&](bool) {
        order.push_back("initialized");
        initializedAt = Engine::Time::ScaledTime();
    });
    // The action reads the variable when it runs, so "after:6" shows that the delivered value was
    // in place by then.
    Provider().DoAfterInitialized([&] { order.push_back("after:" + std::to_string(coins.Value())); });

    Frames(1, 0.005);
    const double receivedAt = Engine::Time::ScaledTime();
    DeliverOnline(R"({"coins": 6})");
    EXPECT_FALSE(Provider().IsInitialized());
    // Twenty frames of 0.005 s give 0.1 s, five times the expected wait, so a missing completion
    // ends the loop and fails the assertion below.
    for (int i = 0; i < 20 && !Provider().IsInitialized(); ++i) Frames(1, 0.005);
    ASSERT_TRUE(Provider().IsInitialized());
    // One physics step (0.02 s) of game time, counted from the frame after the completion.
    EXPECT_GE(initializedAt - receivedAt, 0.02 - 1e-6);
    // The upper bound is one 0.005 s frame before counting starts plus the 0.02 s step, 0.025 s
    // together.
    EXPECT_LE(initializedAt - receivedAt, 0.025 + 1e-6);
    EXPECT_EQ(order, (std::vector<std::string>{"updated", "received", "initialized", "after:6"}));

    // Scaled game time: with the game stopped a second completion does not finish.
    Engine::Time::SetTimeScale(0);
    order.clear();
    Provider().SetRemoteSettingsReceived(true);
    // These frames would cover 0.1 s at normal speed, but at time scale 0 no game time passes. The
    // variable update and the received event do not depend on it.
    Frames(5, 0.02);
    EXPECT_EQ(order, (std::vector<std::string>{"updated", "received"}));
    Engine::Time::SetTimeScale(1);
    Frames(2, 0.02);
    EXPECT_EQ(order, (std::vector<std::string>{"updated", "received", "initialized"}));  // actions ran once
}

}  // namespace
}  // namespace ZorbetGM
