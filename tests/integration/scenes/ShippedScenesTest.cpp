// Every scene, level and template under assets/ parses and instantiates with the game's
// component types: a renamed field or component shows up here, not on a player's screen.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>

#include <nlohmann/json.hpp>

#include "engine/assets/AssetDatabase.h"
#include "engine/platform/Log.h"
#include "engine/platform/PreferencesStore.h"
#include "engine/render/RenderSettings.h"
#include "engine/render/SkyGradientRenderer.h"
#include "engine/time/FrameLoop.h"
#include "game/flow/LevelBehaviour.h"
#include "tests/support/EngineTest.h"
#include "tests/support/TempDir.h"

namespace {

namespace fs = std::filesystem;

std::vector<std::string> AssetPaths(const std::string& folder) {
    std::vector<std::string> out;
    const fs::path root = fs::path(TW_ASSETS_DIR) / folder;
    if (!fs::exists(root)) return out;
    for (const auto& e : fs::directory_iterator(root))
        if (e.path().extension() == ".json") out.push_back(folder + "/" + e.path().stem().string());
    std::sort(out.begin(), out.end());
    return out;
}

class ShippedScenesTest : public TestSupport::EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        Engine::PreferencesStore::Main().Open(_dir.File("prefs"));
        Engine::AssetDatabase::SetRoot(TW_ASSETS_DIR);
    }
    void TearDown() override {
        Engine::PreferencesStore::Main().Close();
        EngineTest::TearDown();
    }
    TestSupport::TempDir _dir;
};

TEST_F(ShippedScenesTest, EverySceneLoadsAndRunsAFrame) {
    const auto scenes = AssetPaths("Scenes");
    ASSERT_FALSE(scenes.empty());
    for (const auto& path : scenes) {
        SCOPED_TRACE(path);
        try {
            Engine::Scene& s = Engine::AssetDatabase::LoadScene(path);
            EXPECT_FALSE(Engine::World::RootObjects(s).empty());
            Frames(2);
        } catch (const std::exception& e) {
            ADD_FAILURE() << e.what();
        }
        Engine::World::Reset();
    }
}

bool IsDataAsset(const std::string& path) {
    std::ifstream in(fs::path(TW_ASSETS_DIR) / (path + ".json"));
    auto j = nlohmann::json::parse(in, nullptr, false);
    return j.is_object() && j.contains("type") && !j.contains("objects");
}

// Test fixtures under Levels/ are whole scenes; every other level is a template the game
// instantiates.
bool IsFixtureScene(const std::string& path) { return path.rfind("Levels/Fixture_", 0) == 0; }

TEST_F(ShippedScenesTest, FixtureScenesAndDataAssetsLoad) {
    std::vector<std::string> paths;
    for (const char* folder : {"Levels", "Templates", "UI", "Data"})
        for (auto& p : AssetPaths(folder)) paths.push_back(p);
    for (const auto& path : paths) {
        SCOPED_TRACE(path);
        try {
            if (IsDataAsset(path)) EXPECT_NE(Engine::AssetDatabase::LoadDataAsset(path), nullptr);
            else if (IsFixtureScene(path)) Engine::AssetDatabase::LoadScene(path);
            else continue;
            Frames(2);
        } catch (const std::exception& e) {
            ADD_FAILURE() << e.what();
        }
        Engine::World::Reset();
    }
}

TEST_F(ShippedScenesTest, EveryLevelTemplateAndScreenInstantiates) {
    auto paths = AssetPaths("Levels");
    auto templates = AssetPaths("Templates");
    paths.insert(paths.end(), templates.begin(), templates.end());
    auto ui = AssetPaths("UI");
    paths.insert(paths.end(), ui.begin(), ui.end());
    for (const auto& path : paths) {
        if (IsDataAsset(path) || IsFixtureScene(path)) continue;
        SCOPED_TRACE(path);
        try {
            auto t = Engine::AssetDatabase::LoadTemplate(path);
            ASSERT_TRUE(t);
            EXPECT_NE(Engine::Instantiate(*t), nullptr);
            Frames(2);
        } catch (const std::exception& e) {
            ADD_FAILURE() << e.what();
        }
        Engine::World::Reset();
    }
}

// A program's way out: boot the main scene, play into the first level, and leave without
// tearing the world down. The static destruction at exit then meets the world's objects and the
// registries they leave on destruction (cameras, renderers, physics, ropes) in no fixed order;
// it must be clean. The thread-safe death-test style runs this in a fresh process.
TEST(ProcessExitTest, BootingTheMainSceneAndExitingWithoutResetIsClean) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            Engine::Log::SetConsoleEnabled(false);
            Engine::PreferencesStore::Main().Close();
            Engine::FrameLoop::Main().UseManualClock();
            Engine::World::RunStartHooks();
            Engine::AssetDatabase::LoadScene("Scenes/Main");
            Engine::FrameLoop::Main().Step(1.0 / 60.0, 150);
            std::exit(Engine::World::AllObjects().size() > 50 ? 0 : 3);
        },
        testing::ExitedWithCode(0), "");
}

// A level's sky is the sky material its LevelBehaviour sets on the engine's sky, one asset per
// level; a sky renderer object inside a level would be a second sky drawn over it.
TEST_F(ShippedScenesTest, EveryLevelSetsASkyMaterialOfItsOwnAndHoldsNoSkyRenderer) {
    std::set<const Engine::SkyMaterial*> skies;
    int levels = 0;
    for (const auto& path : AssetPaths("Levels")) {
        if (IsFixtureScene(path)) continue;
        SCOPED_TRACE(path);
        ++levels;
        Engine::SceneObject* root = Engine::Instantiate(*Engine::AssetDatabase::LoadTemplate(path));
        auto* level = root->GetComponent<Game::Scripts::Level::LevelBehaviour>();
        ASSERT_NE(level, nullptr);
        EXPECT_TRUE(root->GetComponentsInChildren<Engine::SkyGradientRenderer>(true).empty());
        level->Initialize(nullptr);
        const std::shared_ptr<Engine::SkyMaterial> sky = Engine::RenderSettings::Skybox();
        ASSERT_NE(sky, nullptr);
        EXPECT_EQ(sky, level->Skybox());
        EXPECT_EQ(sky->TopColor().a, 1.0f);  // opaque: the camera's background never shows through
        EXPECT_EQ(sky->BottomColor().a, 1.0f);
        skies.insert(sky.get());
        Engine::World::Destroy(root);
        Frames(1);
    }
    EXPECT_GE(levels, 32);  // the tutorial, the test level and the thirty of the play order
    EXPECT_EQ(skies.size(), static_cast<std::size_t>(levels));
}

}  // namespace
