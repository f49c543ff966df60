/*
 * Builds one queue of inactive copies per key on enabling, then serves spawns by moving objects
 * from the front of a queue to its back. The queues keep their objects while these are in use, so
 * an object's own active flag is the sole mark of being busy. There is no call to give an object
 * back: deactivating it makes it available again. Both spawn overloads go through Take, which
 * falls back on MakeCopy when the front object cannot be reused.
 */
#include "game/flow/ObjectPool.h"

#include "engine/assets/ComponentRegistry.h"
#include "engine/platform/Log.h"

namespace Game::Scripts::Level {

void ObjectPool::Serialize(Engine::FieldVisitor& v) { v.Field("Pools", Pools); }

Engine::SceneObject* ObjectPool::MakeCopy(const Pool& pool, Engine::SceneObject* holder) {
    if (!pool.Template) {
        Engine::Log::Error("[ObjectPool]: pool " + pool.Key + " has no template");
        return nullptr;
    }
    // The copy keeps the template's pose as its world pose under the holder.
    Engine::SceneObject* copy = Engine::Instantiate(*pool.Template);
    if (holder) copy->GetTransform().SetParent(&holder->GetTransform(), true);
    return copy;
}

void ObjectPool::OnEnable() {
    // The pools are made once; enabling the component again keeps them.
    if (!_poolDictionary.empty()) return;
    for (const Pool& pool : Pools) {
        Engine::SceneObject* holder = Engine::World::CreateObject(pool.Key + " Parent", &GetTransform());
        _poolParents[pool.Key].Reset(holder);
        std::deque<Engine::ObjectRef<Engine::SceneObject>> queue;
        for (int i = 0; i < pool.Size; ++i) {
            Engine::SceneObject* copy = MakeCopy(pool, holder);
            // A missing template would fail for each copy, so the first failure ends the filling.
            // The empty queue is still stored, which makes the key known to Take.
            if (!copy) break;
            // Take hands out only inactive objects, so a copy must start inactive to count as
            // free.
            copy->SetActive(false);
            queue.emplace_back(copy);
        }
        _poolDictionary[pool.Key] = std::move(queue);
    }
}

Pool* ObjectPool::GetPool(const std::string& key) {
    for (Pool& p : Pools)
        if (p.Key == key) return &p;
    return nullptr;
}

Engine::SceneObject* ObjectPool::Take(const std::string& key) {
    auto it = _poolDictionary.find(key);
    if (it == _poolDictionary.end()) {
        Engine::Log::Error("Pool with tag " + key + " does not exist");
        return nullptr;
    }
    auto& queue = it->second;
    // Objects destroyed by someone else are dropped from the queue.
    while (!queue.empty() && !queue.front()) queue.pop_front();
    Engine::SceneObject* obj = nullptr;
    // Only the front is examined. With A and B both active, a spawn creates C and the queue
    // becomes A, B, C. If B is then deactivated while A stays active, the next spawn still makes a
    // new copy; once A is inactive, it is reused.
    if (!queue.empty() && !queue.front()->ActiveSelf()) {
        obj = queue.front().Get();
        queue.pop_front();
    } else {
        // The template comes from Pools, not from the queue, so the entry must stay in Pools for
        // the pool to grow.
        Pool* pool = GetPool(key);
        if (!pool) return nullptr;
        obj = MakeCopy(*pool, _poolParents[key].Get());
        if (!obj) return nullptr;
    }
    obj->SetActive(true);
    // Reused and new objects alike go to the back, which keeps the queue ordered from the earliest
    // handed out to the latest.
    queue.emplace_back(obj);
    return obj;
}

Engine::SceneObject* ObjectPool::SpawnFromPool(const std::string& key, Engine::Vec3 position, Engine::Quat rotation) {
    Engine::SceneObject* obj = Take(key);
    if (obj) obj->GetTransform().SetPositionAndRotation(position, rotation);
    return obj;
}

Engine::SceneObject* ObjectPool::SpawnFromPool(const std::string& key) { return Take(key); }

// Since inactive means free, this releases all the pooled objects at once, and following spawns
// reuse them from the front.
void ObjectPool::DisablePools() {
    for (auto& [key, queue] : _poolDictionary)
        for (auto& obj : queue)
            if (obj) obj->SetActive(false);
}

// Busy objects are counted too, as are destroyed ones that Take has not yet dropped from the
// front.
int ObjectPool::PoolCount(const std::string& key) const {
    auto it = _poolDictionary.find(key);
    return it == _poolDictionary.end() ? 0 : static_cast<int>(it->second.size());
}

Engine::SceneObject* ObjectPool::PoolParent(const std::string& key) const {
    auto it = _poolParents.find(key);
    return it == _poolParents.end() ? nullptr : it->second.Get();
}

TW_REGISTER_COMPONENT(Game::Scripts::Level::ObjectPool);

}  // namespace Game::Scripts::Level
