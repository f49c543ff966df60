// CharacterFaceBehaviour: a stick figure's face. One face object per FaceType (each usually
// carries a FaceSprite); the chosen one is active and gets a short punch. The component's
// trigger collider around the head turns the face scared while spikes are near; a won level
// makes it happy; Dead is final.
#pragma once

#include <vector>

#include "engine/core/Component.h"
#include "engine/core/Event.h"
#include "engine/core/Object.h"
#include "engine/tween/Tween.h"
#include "game/ragdolls/FaceType.h"

namespace Game::Scripts::Ragdolls {

class CharacterFaceBehaviour final : public Engine::Component {
public:
    static constexpr float PunchAmount = 1.25f;
    static constexpr float PunchDuration = 0.5f;

    // The face objects by type, stored as parallel lists.
    struct FaceTypeMap {
        std::vector<FaceType> m_keys;
        std::vector<Engine::ObjectRef<Engine::SceneObject>> m_values;
        void Serialize(Engine::FieldVisitor& v);
        Engine::SceneObject* Get(FaceType type) const;
        void Set(FaceType type, Engine::SceneObject* face);
    };

    std::string TypeName() const override { return "CharacterFaceBehaviour"; }
    void Serialize(Engine::FieldVisitor& v) override;
    void Start() override;
    void OnEnable() override;
    void OnDisable() override;
    void OnTriggerEnter(Engine::Collider& other) override;
    void OnTriggerExit(Engine::Collider& other) override;

    void SelectFaceType(FaceType faceType);
    FaceType CurrentFaceType() const { return _currentFaceType; }
    int SpikeCount() const { return _spikeCount; }
    FaceTypeMap& FaceTypes() { return _faceTypes; }

private:
    void OnLevelCompleted(bool isSuccess);

    FaceTypeMap _faceTypes;
    int _spikeCount = 0;
    FaceType _currentFaceType = FaceType::Happy;
    Engine::Tween _tween;
    Engine::Subscription _completed;
};

}  // namespace Game::Scripts::Ragdolls
