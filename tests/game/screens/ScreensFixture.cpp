/*
 * Puts the player in a known state before a screen test and turns template JSON into live scene
 * objects. Stats are static, so SetUp lends them a store in the fixture's own folder and TearDown
 * takes it back. A screen starts as JSON from TemplateJson, is edited in place through the
 * references Fields hands out, and goes through InstantiateJson, which feeds the text to the
 * engine's own template parser. RunUntil then drives frames until the screen reaches a wanted
 * state.
 */
#include "tests/game/screens/ScreensFixture.h"

#include <fstream>

#include "engine/assets/AssetDatabase.h"
#include "engine/time/Time.h"
#include "game/screens/ScreenRandom.h"
#include "game/stats/PlayerData.h"

namespace ScreensTests {

using Game::Scripts::Models::PlayerData;

void ScreensTest::SetUp() {
    EngineTest::SetUp();
    ASSERT_TRUE(_store.Open(_dir.Path().string()));
    Plugins::QenStats::PlayerStats::SetStore(&_store);
    auto& data = PlayerData::Instance();
    // The player data is one instance for the whole process and may hold what an earlier test set,
    // so the setters below run after loading and overwrite it.
    Plugins::QenStats::PlayerStats::Initialize(data.Stats);
    data.SetCurrencyAmount(0);
    data.SetPlayerLevel(1);
    data.SetTutorialPlayed(false);
    data.SetFirstLevelCompleted(false);
    data.SetLeaderboardLeagueIndex(-1);
    data.SetLeaderboardPosition(1);
    // A fixed seed makes the screens' random picks repeat from run to run.
    Game::Scripts::Helpers::ScreenRandom::Seed(1234);
}

void ScreensTest::TearDown() {
    EngineTest::TearDown();
    // The statics hold a plain pointer to a member of this fixture, which dies with it.
    Plugins::QenStats::PlayerStats::SetStore(nullptr);
}

Engine::SceneObject* ScreensTest::MakeCanvas() {
    nlohmann::json file = {
        {"objects",
         {{{"name", "Canvas"},
           {"components",
            {{{"type", "RectTransform"},
              {"fields",
               {{"anchorMin", {0, 0}}, {"anchorMax", {0, 0}}, {"anchoredPosition", {540, 960}}, {"sizeDelta", {1080, 1920}}}}},
             {{"type", "Canvas"}, {"fields", {{"scaleMode", "ScaleWithScreenSize"}, {"referenceResolution", {1080, 1920}}}}}}}}}}};
    return InstantiateJson(file, nullptr, "canvas");
}

nlohmann::json ScreensTest::TemplateJson(const std::string& path) {
    std::ifstream in(Engine::AssetDatabase::ResolvePath(path));
    return nlohmann::json::parse(in);
}

Engine::SceneObject* ScreensTest::InstantiateJson(const nlohmann::json& file, Engine::Transform* parent,
                                                  const std::string& name) {
    auto templ = Engine::AssetDatabase::ParseTemplate(file.dump(), name);
    return Engine::Instantiate(*templ, parent);
}

nlohmann::json* ScreensTest::FindObject(nlohmann::json& node, const std::string& id) {
    if (node.is_object()) {
        // The contains check comes first because indexing a non-const JSON object with a missing
        // key would insert a null member into the template.
        if (node.contains("id") && node["id"] == id) return &node;
        for (auto key : {"objects", "children"})
            if (node.contains(key))
                for (auto& child : node[key])
                    if (auto* found = FindObject(child, id)) return found;
    }
    return nullptr;
}

nlohmann::json& ScreensTest::Fields(nlohmann::json& file, const std::string& id, const std::string& type) {
    nlohmann::json* o = FindObject(file, id);
    if (!o) throw std::runtime_error("no object " + id);
    // An object without components yields null here, which iterates as empty and falls through to
    // the throw.
    for (auto& c : (*o)["components"])
        if (c["type"] == type) return c["fields"];
    throw std::runtime_error("no " + type + " on " + id);
}

Engine::SceneObject* ScreensTest::FindByName(Engine::SceneObject& root, const std::string& name) {
    if (root.Name() == name) return &root;
    for (Engine::Transform* child : root.GetTransform().Children())
        if (auto* found = FindByName(child->GetSceneObject(), name)) return found;
    return nullptr;
}

double ScreensTest::RunUntil(const std::function<bool()>& done, double limit, double dt) {
    // The limit counts unscaled time, so a screen that stops game time cannot stall the loop. The
    // condition is tested before a frame runs: if it already holds, the result is 0.
    double start = Engine::Time::UnscaledTime();
    while (!done() && Engine::Time::UnscaledTime() - start < limit) Frames(1, dt);
    return Engine::Time::UnscaledTime() - start;
}

}  // namespace ScreensTests
