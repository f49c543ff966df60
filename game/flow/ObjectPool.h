// ObjectPool: keyed pools of pre-made effect objects. Each pool is filled with Size inactive
// copies of its template when the component is enabled; a spawn hands out the oldest object,
// or a new copy when that one is still in use, so a pool grows by one whenever all of its
// objects are busy.
#pragma once

#include <deque>
#include <map>
#include <string>
#include <vector>

#include "engine/assets/AssetDatabase.h"
#include "engine/core/Math.h"
#include "engine/core/SceneObject.h"
#include "foundation/SingletonBehaviour.h"

namespace Game::Scripts::Level {

struct Pool {
    std::string Key;
    Engine::TemplateRef Template;
    int Size = 0;
    void Serialize(Engine::FieldVisitor& v) {
        v.Field("Key", Key);
        v.Field("Template", Template);
        v.Field("Size", Size);
    }
};

class ObjectPool : public ZorbetUtils::SingletonBehaviour<ObjectPool> {
public:
    std::string TypeName() const override { return "ObjectPool"; }
    void Serialize(Engine::FieldVisitor& v) override;
    void OnEnable() override;

    std::vector<Pool> Pools;

    // Takes an object from the pool, activates it and places it; null (and an error line) when
    // there is no pool of that key.
    Engine::SceneObject* SpawnFromPool(const std::string& key, Engine::Vec3 position, Engine::Quat rotation);
    Engine::SceneObject* SpawnFromPool(const std::string& key);
    // The first pool of that key (null when none).
    Pool* GetPool(const std::string& key);
    // Deactivates every pooled object; the queues stay as they are.
    void DisablePools();

    // How many objects the pool of `key` holds (0 when there is none).
    int PoolCount(const std::string& key) const;
    Engine::SceneObject* PoolParent(const std::string& key) const;

protected:
    void OnAwake() override {}

private:
    Engine::SceneObject* Take(const std::string& key);
    Engine::SceneObject* MakeCopy(const Pool& pool, Engine::SceneObject* holder);

    std::map<std::string, std::deque<Engine::ObjectRef<Engine::SceneObject>>> _poolDictionary;
    std::map<std::string, Engine::ObjectRef<Engine::SceneObject>> _poolParents;
};

}  // namespace Game::Scripts::Level
