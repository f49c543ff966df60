/*
 * Checks how connection status is polled, announced and used to release waiting actions. A test
 * sets platform, which the fake provider returns whenever it is read, then lets time run so that
 * the poll notices; until then the controller keeps its last reading. Announced values collect in
 * seen. The controller's state is static, so the fixture resets it before and after each test.
 */
#include "foundation/InternetConnectionController.h"

#include <gtest/gtest.h>

#include <vector>

#include "engine/platform/Reachability.h"
#include "tests/support/EngineTest.h"

using Engine::NetworkReachability;
using ZorbetUtils::InternetConnectionController;

namespace {

class InternetConnectionControllerTest : public TestSupport::EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        // A controller still initialized from an earlier test would ignore the next Initialize and
        // skip its immediate read.
        InternetConnectionController::ResetForTests();
        // The provider and the listener both capture this, so TearDown has to detach them before
        // the fixture is destroyed.
        Engine::Reachability::SetProvider([this] { return platform; });
        changes = InternetConnectionController::StatusChanged().Listen([this](bool v) { seen.push_back(v); });
    }
    void TearDown() override {
        changes.Reset();
        InternetConnectionController::ResetForTests();
        // An empty provider hands reads back to the system probe.
        Engine::Reachability::SetProvider({});
        EngineTest::TearDown();
    }
    // The poll reads once a second of real time.
    void Seconds(double s) { RunFor(s, 0.25); }

    NetworkReachability platform = NetworkReachability::NotReachable;
    std::vector<bool> seen;
    Engine::Subscription changes;
};

TEST_F(InternetConnectionControllerTest, InitializeReadsAtOnceAndPollsEverySecond) {
    platform = NetworkReachability::ReachableViaLocalAreaNetwork;
    InternetConnectionController::Initialize();
    EXPECT_TRUE(InternetConnectionController::IsInitialized());
    EXPECT_TRUE(InternetConnectionController::HasConnection());
    // The change from the initial false to true is announced by Initialize itself, before any time
    // has run.
    EXPECT_EQ(seen, std::vector<bool>{true});

    platform = NetworkReachability::NotReachable;
    Seconds(1.5);
    EXPECT_FALSE(InternetConnectionController::HasConnection());
    EXPECT_EQ(InternetConnectionController::InternetReachability(), NetworkReachability::NotReachable);
    EXPECT_EQ(seen, (std::vector<bool>{true, false}));

    // A second Initialize neither reads again nor starts a second poll.
    platform = NetworkReachability::ReachableViaCarrierDataNetwork;
    InternetConnectionController::Initialize();
    // Still false although the platform is reachable again, so the second call took no reading.
    // The next poll then adds a single true.
    EXPECT_FALSE(InternetConnectionController::HasConnection());
    Seconds(1.5);
    EXPECT_EQ(seen, (std::vector<bool>{true, false, true}));
}

TEST_F(InternetConnectionControllerTest, StartingOfflineRaisesNothingUntilTheValueChanges) {
    InternetConnectionController::Initialize();
    EXPECT_FALSE(InternetConnectionController::HasConnection());
    // Several polls read the same false as the starting value, so there is no change to announce.
    Seconds(3);
    EXPECT_TRUE(seen.empty());
}

TEST_F(InternetConnectionControllerTest, SwitchingBetweenReachableKindsRaisesNothing) {
    platform = NetworkReachability::ReachableViaCarrierDataNetwork;
    InternetConnectionController::Initialize();
    // Drops the true announced by Initialize, leaving just what the switch of network kind might
    // raise.
    seen.clear();
    platform = NetworkReachability::ReachableViaLocalAreaNetwork;
    Seconds(2);
    EXPECT_EQ(InternetConnectionController::InternetReachability(), NetworkReachability::ReachableViaLocalAreaNetwork);
    EXPECT_TRUE(InternetConnectionController::HasConnection());
    EXPECT_TRUE(seen.empty());
}

TEST_F(InternetConnectionControllerTest, ActionWaitsForTheFirstConnectionAndRunsOnce) {
    InternetConnectionController::Initialize();
    int runs = 0;
    InternetConnectionController::DoAfterConnectionAvailable([&] { ++runs; });
    Seconds(2);
    EXPECT_EQ(runs, 0);
    // The connection comes up three times, yet the count stays at 1 after every step: the action
    // is discarded once it has run.
    const NetworkReachability script[] = {
        NetworkReachability::ReachableViaLocalAreaNetwork, NetworkReachability::NotReachable,
        NetworkReachability::ReachableViaCarrierDataNetwork, NetworkReachability::NotReachable,
        NetworkReachability::ReachableViaLocalAreaNetwork};
    for (NetworkReachability r : script) {
        platform = r;
        Seconds(1.5);
        EXPECT_EQ(runs, 1);
    }
    EXPECT_EQ(seen, (std::vector<bool>{true, false, true, false, true}));
    // Connected now: a new action runs at once.
    InternetConnectionController::DoAfterConnectionAvailable([&] { runs += 10; });
    // 1 from the first action plus 10 from this one, with no time run in between.
    EXPECT_EQ(runs, 11);
}

TEST(ReachabilityProbe, SystemProbeAnswersAValueAndTheFakeReplacesIt) {
    NetworkReachability r = Engine::Reachability::ProbeSystem();
    // The machine running the test may be online or offline, so either answer passes. The fake
    // below returns the carrier value, which this check excludes for the probe, so a match shows
    // that the fake was used.
    EXPECT_TRUE(r == NetworkReachability::NotReachable || r == NetworkReachability::ReachableViaLocalAreaNetwork);
    Engine::Reachability::SetProvider([] { return NetworkReachability::ReachableViaCarrierDataNetwork; });
    EXPECT_EQ(Engine::Reachability::Current(), NetworkReachability::ReachableViaCarrierDataNetwork);
    Engine::Reachability::SetProvider({});
    EXPECT_EQ(Engine::Reachability::Current(), Engine::Reachability::ProbeSystem());
}

}  // namespace
