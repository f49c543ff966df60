// Shared fixture of the screen tests: a clean world on the manual clock, a fresh preferences
// store with the player's stats at their defaults, and helpers to build screens from the
// templates under assets/UI.
#pragma once

#include <functional>
#include <string>

#include <nlohmann/json.hpp>

#include "engine/core/SceneObject.h"
#include "engine/platform/PreferencesStore.h"
#include "tests/support/EngineTest.h"
#include "tests/support/TempDir.h"

namespace ScreensTests {

class ScreensTest : public TestSupport::EngineTest {
protected:
    void SetUp() override;
    void TearDown() override;

    // A 1080x1920 screen-space canvas at the root of the scene.
    Engine::SceneObject* MakeCanvas();
    // The template file's JSON (assets/<path>.json), to edit before instantiating.
    static nlohmann::json TemplateJson(const std::string& path);
    // A copy of the (edited) template under `parent`.
    static Engine::SceneObject* InstantiateJson(const nlohmann::json& file, Engine::Transform* parent,
                                                const std::string& name = "test");
    // The fields of the first component of `type` on the object with this id.
    static nlohmann::json& Fields(nlohmann::json& file, const std::string& id, const std::string& type);
    static nlohmann::json* FindObject(nlohmann::json& node, const std::string& id);
    // The first descendant (or self) with this name.
    static Engine::SceneObject* FindByName(Engine::SceneObject& root, const std::string& name);

    // Runs frames of `dt` until `done` holds or `limit` seconds passed; the seconds it took.
    double RunUntil(const std::function<bool()>& done, double limit, double dt = 1.0 / 60.0);

private:
    TestSupport::TempDir _dir;
    Engine::PreferencesStore _store;
};

}  // namespace ScreensTests
