// The whole game, headless, over ten shipped levels: once a level is gone (its game-over panel
// left, the next one not yet built) the live objects, components, physics objects, tweens,
// tasks and C++ heap blocks come back to the same figures after every level, so nothing a level
// makes outlives it and memory stays flat however long the game is played.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <new>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <BulletDynamics/Dynamics/btDiscreteDynamicsWorld.h>

#include "engine/assets/AssetDatabase.h"
#include "engine/core/SceneObject.h"
#include "engine/core/World.h"
#include "engine/input/ScriptedInput.h"
#include "engine/physics/PhysicsWorld.h"
#include "engine/platform/HttpClient.h"
#include "engine/platform/PreferencesStore.h"
#include "engine/sdk/DebugConsole.h"
#include "engine/sdk/SdkRecorder.h"
#include "engine/platform/Reachability.h"
#include "engine/time/FrameLoop.h"
#include "engine/tween/TweenCore.h"
#include "engine/ui/Button.h"
#include "engine/ui/RectTransform.h"
#include "foundation/CoroutineController.h"
#include "foundation/InternetConnectionController.h"
#include "game/flow/InGameController.h"
#include "game/flow/LevelBehaviour.h"
#include "game/input/InputController.h"
#include "game/screens/GameOverPanel.h"
#include "game/stats/PlayerData.h"
#include "gm/ZorGm.h"
#include "gm/ZorGmControllerBase.h"
#include "navigation/Nav.h"
#include "tests/support/EngineTest.h"
#include "tests/support/TempDir.h"

// Live C++ heap blocks of this process: every allocation through operator new counts until it is
// deleted (the libraries of the game are shared objects and use these definitions too).
namespace {
std::atomic<long> g_liveBlocks{0};

void* Allocate(std::size_t n) {
    void* p = std::malloc(n ? n : 1);
    if (!p) throw std::bad_alloc();
    g_liveBlocks.fetch_add(1, std::memory_order_relaxed);
    return p;
}
void* AllocateAligned(std::size_t n, std::align_val_t a) {
    const auto align = static_cast<std::size_t>(a);
    void* p = std::aligned_alloc(align, (n + align - 1) / align * align);
    if (!p) throw std::bad_alloc();
    g_liveBlocks.fetch_add(1, std::memory_order_relaxed);
    return p;
}
void Release(void* p) {
    if (!p) return;
    g_liveBlocks.fetch_sub(1, std::memory_order_relaxed);
    std::free(p);
}
}  // namespace

void* operator new(std::size_t n) { return Allocate(n); }
void* operator new[](std::size_t n) { return Allocate(n); }
void* operator new(std::size_t n, const std::nothrow_t&) noexcept {
    try {
        return Allocate(n);
    } catch (...) {
        return nullptr;
    }
}
void* operator new[](std::size_t n, const std::nothrow_t&) noexcept {
    try {
        return Allocate(n);
    } catch (...) {
        return nullptr;
    }
}
void* operator new(std::size_t n, std::align_val_t a) { return AllocateAligned(n, a); }
void* operator new[](std::size_t n, std::align_val_t a) { return AllocateAligned(n, a); }
void operator delete(void* p) noexcept { Release(p); }
void operator delete[](void* p) noexcept { Release(p); }
void operator delete(void* p, std::size_t) noexcept { Release(p); }
void operator delete[](void* p, std::size_t) noexcept { Release(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { Release(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { Release(p); }
void operator delete(void* p, std::align_val_t) noexcept { Release(p); }
void operator delete[](void* p, std::align_val_t) noexcept { Release(p); }
void operator delete(void* p, std::size_t, std::align_val_t) noexcept { Release(p); }
void operator delete[](void* p, std::size_t, std::align_val_t) noexcept { Release(p); }

using namespace Engine;
using Game::Scripts::Controllers::InGameController;
using Game::Scripts::Models::PlayerData;

namespace {

// Keyed tasks stopped by key whose wrapper the host still runs: a stopped task's routine is never
// stepped again, but its wrapper stays with the host until the wait it was on completes (the GM
// session interval waits 30 s of game time), and it holds its routine's frame until then. Such a
// task is over, whatever a count of the host's tasks says.
class StoppedTasksStillHosted {
public:
    // Made before the game starts any task. The tasks' own end events may come after this is
    // gone (the world reset of the tear-down ends them), so they share the set, not this.
    StoppedTasksStillHosted() {
        auto stopped = _stopped;
        _started = ZorbetCoroutine::CoroutineController::CoroutineStarted().Listen([stopped](ZorbetCoroutine::ZorCoroutine& task) {
            auto token = std::make_shared<EventToken>(0);
            const ZorbetCoroutine::ZorCoroutine* key = &task;
            *token = task.Finished.Subscribe([stopped, key, token](ZorbetCoroutine::ZorCoroutine& t, bool) {
                stopped->erase(key);
                t.Finished.Unsubscribe(*token);
            });
        });
        // A stop by key raises this before the wrapper ends; the wrapper's own end comes later.
        _finished = ZorbetCoroutine::CoroutineController::CoroutineFinished().Listen(
            [stopped](ZorbetCoroutine::ZorCoroutine& task, bool isStopped) {
                if (isStopped) stopped->insert(&task);
            });
    }
    long Count() const { return static_cast<long>(_stopped->size()); }

private:
    std::shared_ptr<std::set<const ZorbetCoroutine::ZorCoroutine*>> _stopped =
        std::make_shared<std::set<const ZorbetCoroutine::ZorCoroutine*>>();
    Subscription _started, _finished;
};

// What is alive between two levels.
struct Figures {
    long objects = 0, components = 0;
    long colliders = 0, rigidbodies = 0, bulletObjects = 0, bulletConstraints = 0, manifolds = 0;
    long tweens = 0, tasks = 0;
    long stoppedTasksHosted = 0;  // among `tasks`, and their frames among `heapBlocks`
    long heapBlocks = 0;

    static Figures Now(const StoppedTasksStillHosted& stopped) {
        Figures f;
        for (const auto& o : World::AllObjects()) {
            ++f.objects;
            f.components += static_cast<long>(o->Components().size());
        }
        auto& physics = PhysicsWorld::Instance();
        f.colliders = static_cast<long>(physics.Colliders().size());
        f.rigidbodies = static_cast<long>(physics.Rigidbodies().size());
        f.bulletObjects = physics.BulletWorld().getNumCollisionObjects();
        f.bulletConstraints = physics.BulletWorld().getNumConstraints();
        f.manifolds = physics.BulletWorld().getDispatcher()->getNumManifolds();
        f.tweens = TweenDetail::TweenManager::Instance().ActiveCount();
        f.stoppedTasksHosted = stopped.Count();
        f.tasks = static_cast<long>(FrameLoop::Main().Tasks().Count()) - f.stoppedTasksHosted;
        f.heapBlocks = g_liveBlocks.load();
        return f;
    }
    bool SameLiveObjects(const Figures& o) const {
        return objects == o.objects && components == o.components && colliders == o.colliders &&
               rigidbodies == o.rigidbodies && bulletObjects == o.bulletObjects &&
               bulletConstraints == o.bulletConstraints && manifolds == o.manifolds && tweens == o.tweens &&
               tasks == o.tasks;
    }
    std::string Text() const {
        std::ostringstream s;
        s << "objects " << objects << ", components " << components << ", colliders " << colliders
          << ", rigidbodies " << rigidbodies << ", bullet objects " << bulletObjects << ", constraints "
          << bulletConstraints << ", manifolds " << manifolds << ", tweens " << tweens << ", tasks " << tasks
          << " (and " << stoppedTasksHosted << " stopped, still hosted), heap blocks " << heapBlocks;
        return s.str();
    }
};

class LevelTeardownTest : public TestSupport::EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        if (std::getenv("TW_TEST_LOG")) Log::SetConsoleEnabled(true);
        // The GM service answers every request at once (nothing reaches the network), so each
        // level's progress record is sent and forgotten as in a game that is online.
        Reachability::SetProvider([] { return NetworkReachability::ReachableViaLocalAreaNetwork; });
        HttpClient::SetResponder([](const HttpRequest& request) -> HttpRequest::Result {
            const std::string& url = request.Url();
            if (url.size() >= 10 && url.compare(url.size() - 10, 10, "initialize") == 0)
                return {200, 0, "",
                        R"({"ServerReturnCode":0,"playerId":4242,"abTestId":0,"abTestGroup":0,)"
                        R"("gameSettings":"{\"trackProgress\":true,\"liveTuneEnabled\":false}",)"
                        R"("serverTime":1766620800000,"settings":"{}","qualitySetting":5})"};
            return {200, 0, "", R"({"ServerReturnCode":0})"};
        });
        ZorbetGM::GmSettings gm;
        gm.trackerUrl = "https://127.0.0.1:9/tracker";
        gm.gameId = 4242;
        gm.secretKey = "level-teardown-test-secret";
        ZorbetGM::ZorGm::ResetForTests();
        ZorbetGM::ZorGmControllerBase::ResetForTests();
        ZorbetGM::ZorGmControllerBase::UseGmSettings(gm);
        ZorbetUtils::InternetConnectionController::ResetForTests();
        PreferencesStore::Main().Open(_data.Path().string());
        // Past the tutorial, at the first entry of the shipped level list.
        PreferencesStore::Main().SetInt("TutorialPlayed", 1);
        PreferencesStore::Main().SetInt("PlayerLevel", 1);
    }
    void TearDown() override {
        World::SendApplicationQuit();
        ZorbetGM::ZorGm::ResetForTests();
        ZorbetGM::ZorGmControllerBase::ResetForTests();
        ZorbetUtils::InternetConnectionController::ResetForTests();
        World::Reset();
        PreferencesStore::Main().Close();
        Reachability::SetProvider(nullptr);
        HttpClient::SetResponder(nullptr);
        EngineTest::TearDown();
    }

    bool RunUntil(const std::function<bool()>& done, double seconds = 20) {
        for (double t = 0; t < seconds; t += 1.0 / 30) {
            if (done()) return true;
            Frames(1, 1.0 / 30);
        }
        return done();
    }

    static Game::Scripts::UI::GameOverPanel* OpenGameOver() {
        auto* panels = ZorbetNavigation::Nav::Panel();
        if (!panels || !panels->CompareActiveContentType("GameOverPanel")) return nullptr;
        auto* view = dynamic_cast<Game::Scripts::UI::GameOverPanel*>(panels->ActivePanelView());
        return view && view->GetSceneObject().ActiveInHierarchy() ? view : nullptr;
    }

    // Plays the running level until its figures reach the slow-motion zone, wins it, leaves the
    // game-over panel and waits for the moment the level is gone and the next not yet built.
    void PlayAndLeave() {
        auto* level = InGameController::Instance()->CurrentLevel();
        ASSERT_NE(level, nullptr);
        auto* input = Game::Scripts::Helpers::InputController::Instance();
        ASSERT_NE(input, nullptr);
        RunUntil([&] { return input->Active(); }, 8);
        Frames(30, 1.0 / 30);
        level->Complete(true, 0);
        Game::Scripts::UI::GameOverPanel* panel = nullptr;
        ASSERT_TRUE(RunUntil([&] { return (panel = OpenGameOver()) != nullptr; }, 12)) << "no game-over panel";
        Engine::Button* button = panel->AdsAvailable() ? panel->RejectButton() : panel->ClaimButton();
        ASSERT_NE(button, nullptr);
        ASSERT_TRUE(RunUntil([&] { return button->IsInteractable() && button->GetSceneObject().ActiveInHierarchy(); }));
        ScriptedInput::TapOn(*button->GetSceneObject().GetComponent<RectTransform>());
        ASSERT_TRUE(RunUntil([] { return InGameController::Instance()->CurrentLevel() == nullptr; }, 5))
            << "the level did not go after its game-over panel";
    }

    TestSupport::TempDir _data;
};

TEST_F(LevelTeardownTest, TenLevelsInARowLeaveTheSameLiveObjectsBehindAndTheHeapDoesNotGrow) {
    StoppedTasksStillHosted stoppedTasks;
    PlayerData::Instance().Stats = PlayerData().Stats;
    World::RunStartHooks();
    AssetDatabase::LoadScene("Scenes/Main");
    FrameLoop::Main().StartClock();

    // Levels 1 to 10, then 3 to 10 again: a level played a second time is compared with its first
    // playing, so that what differs from one level to another is not taken for growth.
    std::vector<std::string> levels;
    std::vector<Figures> after;
    for (int i = 0; i < 18; ++i) {
        if (i == 10) PlayerData::Instance().SetPlayerLevel(3);
        ASSERT_TRUE(RunUntil([] {
            auto* game = InGameController::Instance();
            return game && game->CurrentLevel() && ZorbetNavigation::Nav::Panel() &&
                   ZorbetNavigation::Nav::Panel()->CompareActiveContentType("InGamePanel");
        })) << "level " << i + 1 << " did not start";
        levels.push_back(InGameController::Instance()->CurrentLevelPath());
        PlayAndLeave();
        if (HasFatalFailure()) return;
        // Bounded on their own, and filled by every level with lines or records of its own size:
        // the debug console's last log lines and the stand-in SDKs' records of the calls they got.
        Engine::Sdk::DebugConsole::Main().ClearLog();
        Engine::Sdk::SdkRecorder::Clear();
        AssetDatabase::ClearCache();
        after.push_back(Figures::Now(stoppedTasks));
        if (std::getenv("TW_TEST_LOG")) std::fprintf(stderr, "after %s: %s\n", levels.back().c_str(), after.back().Text().c_str());
    }
    // Ten different levels were played, then eight of them again.
    for (int i = 0; i < 18; ++i)
        EXPECT_EQ(levels[i], "Levels/Level_" + std::to_string(i < 10 ? i + 1 : i - 7));
    // Nothing of the physics world stays behind a level.
    EXPECT_EQ(after[0].rigidbodies, 0);
    EXPECT_EQ(after[0].bulletObjects, 0);
    EXPECT_EQ(after[0].manifolds, 0);
    // Every level leaves exactly the live objects the one before it left.
    for (int i = 1; i < 18; ++i)
        EXPECT_TRUE(after[i].SameLiveObjects(after[0]))
            << "after " << levels[i] << ": " << after[i].Text() << "\nafter " << levels[0] << ": " << after[0].Text();
    // The heap after a level's second playing against its first, eight levels later (the first
    // levels warm what every level uses: pools, shared templates, the rope step's scratch sized by
    // the largest level so far), with what is bounded on its own let go first (above) and the
    // parsed level templates the asset database keeps for a replay: blocks still change by a few
    // (keyed tasks and stored values replaced by new ones), but anything a level leaves behind
    // for good adds at least one block per level, eight between the two playings.
    // A stopped task still hosted holds its routine's frame: a pair is compared when both playings
    // left as many behind (the heap blocks of such frames would otherwise read as growth or
    // hide it).
    // Under the address sanitizer the count after one and the same level differs from run to run
    // by ten to thirty blocks, with the same live objects and tasks: more than a leak of one block
    // per level adds between the two playings. The heap is counted in the normal build only; the
    // live objects above are checked in both.
#if defined(__SANITIZE_ADDRESS__)
    constexpr bool kCountHeap = false;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
    constexpr bool kCountHeap = false;
#else
    constexpr bool kCountHeap = true;
#endif
#else
    constexpr bool kCountHeap = true;
#endif
    int compared = 0;
    for (int k = 3; kCountHeap && k <= 10; ++k) {
        const Figures& once = after[static_cast<std::size_t>(k - 1)];
        const Figures& again = after[static_cast<std::size_t>(k + 7)];
        if (once.stoppedTasksHosted != again.stoppedTasksHosted) continue;
        ++compared;
        EXPECT_LT(again.heapBlocks - once.heapBlocks, 8)
            << "Level_" << k << " played again: " << again.Text() << "\nthe first time: " << once.Text();
    }
    // Most pairs agree on that; a heap that was never compared is no finding.
    if (kCountHeap) {
        EXPECT_GE(compared, 4) << "too few replayed levels left as many stopped tasks behind as their first playing";
    }
}

}  // namespace
