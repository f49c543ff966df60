/*
 * Decides which of a figure's face objects is showing. Changes go through SelectFaceType, called
 * at start, by the level's completion event, by the trigger callbacks and from outside when the
 * figure dies. Both trigger callbacks share _spikeCount, so the face reacts to the first spike
 * arriving and the last one leaving. The completion subscription captures this object and lasts
 * from OnEnable to OnDisable.
 */
#include "game/ragdolls/CharacterFaceBehaviour.h"

#include "engine/assets/AssetDatabase.h"
#include "engine/assets/ComponentRegistry.h"
#include "engine/core/SceneObject.h"
#include "engine/physics/Collider.h"
#include "game/ragdolls/LevelLink.h"
#include "game/ragdolls/SpikeBehaviour.h"

namespace Game::Scripts::Ragdolls {

using namespace Engine;

TW_REGISTER_COMPONENT(Game::Scripts::Ragdolls::CharacterFaceBehaviour);

void CharacterFaceBehaviour::FaceTypeMap::Serialize(FieldVisitor& v) {
    v.Field("m_keys", m_keys);
    v.Field("m_values", m_values);
}

SceneObject* CharacterFaceBehaviour::FaceTypeMap::Get(FaceType type) const {
    // Stops at the shorter list, so stored lists of unequal length cannot be read past their end.
    for (std::size_t i = 0; i < m_keys.size() && i < m_values.size(); ++i)
        if (m_keys[i] == type) return m_values[i].Get();
    return nullptr;
}

void CharacterFaceBehaviour::FaceTypeMap::Set(FaceType type, SceneObject* face) {
    for (std::size_t i = 0; i < m_keys.size() && i < m_values.size(); ++i)
        if (m_keys[i] == type) {
            m_values[i].Reset(face);
            return;
        }
    m_keys.push_back(type);
    m_values.emplace_back(face);
}

void CharacterFaceBehaviour::Serialize(FieldVisitor& v) {
    v.Field("_faceTypes", _faceTypes);
    v.Field("_spikeCount", _spikeCount);
    EnumField(v, "_currentFaceType", _currentFaceType, FaceTypeNames());
}

void CharacterFaceBehaviour::Start() { SelectFaceType(FaceType::Nervous); }

void CharacterFaceBehaviour::OnEnable() {
    _completed = LevelLink::Get().ListenLevelCompleted([this](bool isSuccess) { OnLevelCompleted(isSuccess); });
}

void CharacterFaceBehaviour::OnDisable() { _completed.Reset(); }

void CharacterFaceBehaviour::OnLevelCompleted(bool isSuccess) {
    if (isSuccess) SelectFaceType(FaceType::Happy);
}

void CharacterFaceBehaviour::SelectFaceType(FaceType faceType) {
    // _currentFaceType is Happy by default, so Start's request for Nervous gets past this test and
    // is applied.
    if (faceType == _currentFaceType || _currentFaceType == FaceType::Dead) return;
    if (faceType == FaceType::Dead)
        for (Engine::Collider* c : GetSceneObject().GetComponents<Engine::Collider>()) c->SetEnabled(false);
    SceneObject* chosen = _faceTypes.Get(faceType);
    // The chosen object is skipped, so one object stored under two types is not switched off and
    // on again.
    for (auto& face : _faceTypes.m_values)
        if (SceneObject* o = face.Get(); o && o != chosen) o->SetActive(false);
    if (chosen) chosen->SetActive(true);
    _currentFaceType = faceType;
    _tween.Kill(true);
    if (chosen)
        _tween = Tweens::PunchScale(chosen->GetTransform(), Vec3{PunchAmount, PunchAmount, PunchAmount}, PunchDuration,
                                    0, 0);
}

void CharacterFaceBehaviour::OnTriggerEnter(Engine::Collider& other) {
    if (!other.GetSceneObject().GetComponent<SpikeBehaviour>()) return;
    if (_spikeCount == 0) SelectFaceType(FaceType::Scared);
    ++_spikeCount;
}

void CharacterFaceBehaviour::OnTriggerExit(Engine::Collider& other) {
    if (!other.GetSceneObject().GetComponent<SpikeBehaviour>()) return;
    if (_spikeCount <= 0) return;
    --_spikeCount;
    // With two spikes inside, the count goes 2, 1, 0 as they leave: the face stays scared at 1 and
    // asks for Nervous at 0.
    if (_spikeCount == 0) SelectFaceType(FaceType::Nervous);
}

}  // namespace Game::Scripts::Ragdolls
