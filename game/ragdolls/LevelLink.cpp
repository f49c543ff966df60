#include "game/ragdolls/LevelLink.h"

namespace Game::Scripts::Ragdolls {

namespace {

class EmptyLevelLink final : public LevelLink {
public:
    Engine::Subscription ListenRagdollsSlowed(std::function<void(bool)>) override { return {}; }
    Engine::Subscription ListenLevelCompleted(std::function<void(bool)>) override { return {}; }
    Engine::SceneObject* SpawnFromPool(const std::string&, Engine::Vec3, Engine::Quat) override { return nullptr; }
    Engine::Transform* CurrentLevelRoot() override { return nullptr; }
    Engine::Component* FindStickmanList() override { return nullptr; }
    std::vector<RagdollController*> Stickmans(Engine::Component*) override { return {}; }
    Engine::Component* FindLevelController(Engine::SceneObject&) override { return nullptr; }
    void ContinueRagdollMovement(Engine::Component*) override {}
};

// Never destroyed: a component may still ask for the link while the program's statics go.
EmptyLevelLink& TheEmptyLink() {
    static auto* link = new EmptyLevelLink;
    return *link;
}
// Constant-initialised, so a link installed by another library's static initialiser stays.
constinit LevelLink* theLink = nullptr;

}  // namespace

LevelLink& LevelLink::Get() { return theLink ? *theLink : TheEmptyLink(); }
void LevelLink::Install(LevelLink* link) { theLink = link; }

}  // namespace Game::Scripts::Ragdolls
