/*
 * Owns the scene objects and runs their components through waking, starting, the update phases and
 * teardown. Attaching a component or activating its object wakes it and puts it on the awake and
 * pending-start lists, which the frame phases then walk. Destroy marks and queues, and
 * ProcessDestroyed later hands the queue to DestroyImmediate. Callbacks may add or destroy things
 * in the middle of a loop, so the loops work on copies, moved-out lists or indices, and many of
 * them check a life token before using a stored pointer.
 */
#include "engine/core/World.h"

#include <algorithm>
#include <unordered_set>

namespace Engine {

namespace {

// A component pointer with a token that expires when the component dies. Check Alive before
// following the pointer.
struct Live {
    Component* component;
    std::weak_ptr<void> token;
    bool Alive() const { return !token.expired(); }
};

struct State {
    std::vector<std::unique_ptr<SceneObject>> objects;
    std::vector<Live> awake;          // every awoken component, in wake order
    std::vector<Live> pendingStart;   // awoken components whose Start has not run
    // Runs parallel to destroyQueue: entry i guards the object at index i, so both must be filled
    // and emptied together.
    std::vector<std::weak_ptr<void>> destroyTokens;
    std::vector<Object*> destroyQueue;
    // Batches nest, and only closing the outermost one wakes the waiting components.
    int batchDepth = 0;
    std::vector<Live> batch;          // components attached while a batch was open
    Scene active{"Main", 1, false};
    Scene persistent{"DontDestroyOnLoad", -1, true};
    int nextSceneHandle = 2;
    bool startHooksRan = false;
    // Set when something was destroyed, so that ProcessDestroyed scans the lists only when they
    // may hold dead entries.
    bool compactAwake = false;
    unsigned long hierarchyVersion = 0;
};

// The world lives as long as the process and is never destroyed at exit: the registries its
// objects leave on destruction (cameras, renderers, the physics world, rope solvers, ...) are
// statics of their own libraries, destroyed at exit in no fixed order relative to the world, and
// its objects would also go in creation order, parents before their children. World::Reset tears
// the world down on purpose, while everything it touches still exists.
State& S() {
    static State* const s = new State;
    return *s;
}

std::vector<std::function<void()>>& StartHooks() {
    // A local static is built on first use, which matters because TW_START_HOOK adds hooks during
    // static initialization. Being outside State, the hooks also survive Reset.
    static std::vector<std::function<void()>> hooks;
    return hooks;
}

}  // namespace

std::vector<std::unique_ptr<SceneObject>>& World::Objects() { return S().objects; }

Event<>& World::Resetting() {
    static Event<> e;
    return e;
}

unsigned long World::HierarchyVersion() { return S().hierarchyVersion; }
void World::NoteHierarchyChange() { ++S().hierarchyVersion; }

SceneObject* World::CreateObject(std::string name, Transform* parent) {
    NoteHierarchyChange();
    std::unique_ptr<SceneObject> obj(new SceneObject());
    obj->SetName(std::move(name));
    SceneObject* raw = obj.get();
    // New objects start in the active scene; SetParent below replaces that with the parent's
    // scene.
    raw->_scene = &S().active;
    S().objects.push_back(std::move(obj));
    // Passing false keeps the default local pose, so the object appears at its parent's origin
    // rather than the world's.
    if (parent) raw->GetTransform().SetParent(parent, false);
    return raw;
}

void World::RegisterAwake(Component* c) {
    S().awake.push_back({c, c->LifeToken()});
    S().pendingStart.push_back({c, c->LifeToken()});
}

Component* SceneObject::Attach(std::unique_ptr<Component> c) {
    Component* raw = c.get();
    raw->_owner = this;
    _components.push_back(std::move(c));
    World::NoteHierarchyChange();
    // The component is already owned and findable, but its Awake and OnEnable are left to the
    // closing of the batch.
    if (S().batchDepth > 0) {
        S().batch.push_back({raw, raw->LifeToken()});
        return raw;
    }
    // On an inactive object nothing runs yet; UpdateActiveInHierarchy wakes the component once the
    // object is activated.
    if (_activeInHierarchy && !IsDestroying()) {
        // Set before the call, so that an Awake which toggles the object's active state does not
        // get woken a second time.
        raw->_awoken = true;
        World::RegisterAwake(raw);
        raw->Awake();
        // Awake may have disabled or destroyed the component, deactivated the object or already
        // caused OnEnable, so everything is checked again.
        if (raw->_enabled && !raw->_enabledCalled && !raw->IsDestroying() && _activeInHierarchy) {
            raw->_enabledCalled = true;
            raw->OnEnable();
        }
    }
    return raw;
}

// Recomputes the active state from the object's own flag and its parent's, runs the callbacks if
// it changed, then recurses into the children.
void SceneObject::UpdateActiveInHierarchy(bool parentActive) {
    bool now = _activeSelf && parentActive;
    if (now != _activeInHierarchy) {
        _activeInHierarchy = now;
        World::NoteHierarchyChange();
        // While a batch is open, activation only records the new state, but deactivation still
        // runs OnDisable at once.
        if (S().batchDepth == 0 || now == false) {
            // Snapshot: callbacks may add components.
            std::vector<Component*> comps;
            for (auto& c : _components) comps.push_back(c.get());
            for (Component* c : comps) {
                if (c->IsDestroying()) continue;
                if (now) {
                    // An earlier component's callback may have switched the object off again; the
                    // rest must then not be enabled.
                    if (!_activeInHierarchy) break;
                    if (!c->_awoken) {
                        if (S().batchDepth > 0) continue;
                        c->_awoken = true;
                        World::RegisterAwake(c);
                        c->Awake();
                    }
                    if (c->_enabled && !c->_enabledCalled && _activeInHierarchy && !c->IsDestroying()) {
                        c->_enabledCalled = true;
                        c->OnEnable();
                    }
                } else if (c->_enabledCalled) {
                    // _enabledCalled pairs each OnEnable with one OnDisable. Clearing it before
                    // the call stops a nested change from sending OnDisable twice.
                    c->_enabledCalled = false;
                    c->OnDisable();
                }
            }
        }
    }
    // Copied because callbacks may re-parent children. The field is passed on rather than the
    // local value, as a callback may have changed it.
    std::vector<Transform*> children = _transform->Children();
    for (Transform* child : children) child->GetSceneObject().UpdateActiveInHierarchy(_activeInHierarchy);
}

World::ActivationBatch::ActivationBatch() { ++S().batchDepth; }

World::ActivationBatch::~ActivationBatch() {
    if (--S().batchDepth > 0) return;
    // The list is taken out first, so a batch opened by one of these callbacks fills a fresh list
    // instead of the one being walked.
    auto pending = std::move(S().batch);
    S().batch.clear();
    for (auto& l : pending) {
        if (!l.Alive()) continue;
        Component* c = l.component;
        SceneObject& o = c->GetSceneObject();
        // A component on an inactive object is dropped here; activating the object later will wake
        // it.
        if (c->IsDestroying() || !o.ActiveInHierarchy()) continue;
        if (!c->_awoken) {
            c->_awoken = true;
            RegisterAwake(c);
            c->Awake();
        }
        // Awake may have deleted the component, so the token is tested before anything is read
        // through the pointer.
        if (l.Alive() && c->_enabled && !c->_enabledCalled && o.ActiveInHierarchy() && !c->IsDestroying()) {
            c->_enabledCalled = true;
            c->OnEnable();
        }
    }
}

void World::Destroy(Object* obj) {
    if (!obj || obj->IsDestroying()) return;
    if (dynamic_cast<Transform*>(obj)) return;  // a transform goes with its object
    NoteHierarchyChange();
    obj->MarkDestroying();
    // Descendants are marked right away so that searches skip them and a later Destroy on one
    // returns early. Only the top object is queued, since its teardown takes the whole tree along.
    if (auto so = dynamic_cast<SceneObject*>(obj)) {
        std::vector<Transform*> stack(so->GetTransform().Children());
        while (!stack.empty()) {
            Transform* t = stack.back();
            stack.pop_back();
            t->GetSceneObject().MarkDestroying();
            for (Transform* c : t->Children()) stack.push_back(c);
        }
    }
    S().destroyQueue.push_back(obj);
    S().destroyTokens.push_back(obj->LifeToken());
}

// Runs OnDisable/OnDestroy for every component in the tree, children first.
static void TeardownTree(SceneObject& o, std::vector<SceneObject*>& doomed) {
    // Only collects the tree, children before their parent: A holding B holding C gives C, B, A.
    // DestroyImmediate runs the callbacks, and it relies on the root being last.
    std::vector<Transform*> children = o.GetTransform().Children();
    for (Transform* child : children) TeardownTree(child->GetSceneObject(), doomed);
    doomed.push_back(&o);
}

void World::DestroyImmediate(Object* obj) {
    if (!obj) return;
    if (dynamic_cast<Transform*>(obj)) return;
    NoteHierarchyChange();
    obj->MarkDestroying();
    if (auto comp = dynamic_cast<Component*>(obj)) {
        // The callbacks below could delete this component, so the token is taken while it is still
        // alive.
        std::weak_ptr<void> token = comp->LifeToken();
        if (comp->_enabledCalled) {
            comp->_enabledCalled = false;
            comp->OnDisable();
        }
        // Only a component that has woken gets OnDestroy, and the flag limits it to one call.
        if (comp->_awoken && !comp->_destroyCalled) {
            comp->_destroyCalled = true;
            comp->OnDestroy();
        }
        if (token.expired()) return;
        auto& list = comp->_owner->_components;
        auto it = std::find_if(list.begin(), list.end(), [&](auto& p) { return p.get() == comp; });
        // Erasing the owning pointer frees the component, so nothing may use it afterwards.
        if (it != list.end()) list.erase(it);
        S().compactAwake = true;
        return;
    }
    auto* so = dynamic_cast<SceneObject*>(obj);
    if (!so) return;
    std::vector<SceneObject*> doomed;
    TeardownTree(*so, doomed);
    std::vector<std::weak_ptr<void>> tokens;
    // Tokens match doomed by index and are all taken before the first callback, which might delete
    // objects later in the list.
    for (SceneObject* d : doomed) tokens.push_back(d->LifeToken());
    for (std::size_t i = 0; i < doomed.size(); ++i) {
        if (tokens[i].expired()) continue;
        SceneObject* d = doomed[i];
        d->MarkDestroying();
        std::vector<Component*> comps;
        for (auto& c : d->_components) comps.push_back(c.get());
        // Components are torn down in reverse order of attachment, so a later one can still use
        // those attached before it.
        for (auto it = comps.rbegin(); it != comps.rend(); ++it) {
            Component* c = *it;
            c->MarkDestroying();
            if (c->_enabledCalled) {
                c->_enabledCalled = false;
                c->OnDisable();
            }
            if (c->_awoken && !c->_destroyCalled) {
                c->_destroyCalled = true;
                c->OnDestroy();
            }
        }
    }
    // Objects are freed only after every callback has run. Those that callbacks already deleted
    // are left out, so their pointers are never followed.
    std::unordered_set<SceneObject*> dead;
    for (std::size_t i = 0; i < doomed.size(); ++i)
        if (!tokens[i].expired()) dead.insert(doomed[i]);
    // Detach the root of the doomed tree; children go with it.
    if (!tokens.back().expired()) so->GetTransform().DetachFromParent();
    for (SceneObject* d : dead) {
        // Links are cut in both directions before freeing, so deletion order does not matter and a
        // child added by a callback is not left pointing at a freed parent.
        for (Transform* c : d->GetTransform()._children) c->_parent = nullptr;
        d->GetTransform()._children.clear();
    }
    auto& objs = S().objects;
    // World holds the owning pointers, so removing them here is what deletes the objects.
    objs.erase(std::remove_if(objs.begin(), objs.end(), [&](auto& p) { return dead.count(p.get()) > 0; }),
               objs.end());
    S().compactAwake = true;
}

void World::ProcessDestroyed() {
    // Teardown callbacks may call Destroy again. Those requests land in the emptied queue and are
    // handled by the next pass.
    while (!S().destroyQueue.empty()) {
        auto queue = std::move(S().destroyQueue);
        auto tokens = std::move(S().destroyTokens);
        S().destroyQueue.clear();
        S().destroyTokens.clear();
        // An object queued along with its parent may already be gone, which its expired token
        // shows.
        for (std::size_t i = 0; i < queue.size(); ++i)
            if (!tokens[i].expired()) DestroyImmediate(queue[i]);
    }
    // Dead entries are removed here and not at the moment of destruction, because the phase loops
    // walk the awake list by index and erasing would shift it under them.
    if (S().compactAwake) {
        S().compactAwake = false;
        auto& a = S().awake;
        a.erase(std::remove_if(a.begin(), a.end(), [](const Live& l) { return !l.Alive(); }), a.end());
        auto& p = S().pendingStart;
        p.erase(std::remove_if(p.begin(), p.end(), [](const Live& l) { return !l.Alive(); }), p.end());
    }
}

Scene& World::ActiveScene() { return S().active; }
Scene& World::PersistentScene() { return S().persistent; }

void World::DontDestroyOnLoad(SceneObject* obj) {
    if (!obj) return;
    // The whole tree moves, starting from the root, so parent and child stay in the same scene.
    Transform* root = obj->GetTransform().Root();
    root->GetSceneObject().SetSceneRecursive(&S().persistent);
}

std::vector<SceneObject*> World::RootObjects(const Scene& scene) {
    std::vector<SceneObject*> out;
    // Scenes are compared by address, not by name or handle.
    for (auto& o : S().objects)
        if (o->GetScene() == &scene && !o->GetTransform().Parent()) out.push_back(o.get());
    return out;
}

Scene& World::NewActiveScene(std::string name) {
    // Objects in the persistent scene are not among these roots and so survive.
    for (SceneObject* root : RootObjects(S().active)) DestroyImmediate(root);
    ProcessDestroyed();
    S().active.name = std::move(name);
    // The same Scene object is reused, so references to it stay valid; the new handle tells one
    // load from the next.
    S().active.handle = S().nextSceneHandle++;
    return S().active;
}

SceneObject* World::Find(const std::string& name) {
    // A linear search in creation order, so the oldest active object wins among equal names.
    for (auto& o : S().objects)
        if (!o->IsDestroying() && o->ActiveInHierarchy() && o->Name() == name) return o.get();
    return nullptr;
}

void World::RunPendingStarts() {
    auto& pending = S().pendingStart;
    if (pending.empty()) return;
    // Start may wake more components; loop until none is left that can start now.
    for (int guard = 0; guard < 16 && !pending.empty(); ++guard) {
        // Taking the list out lets components woken by a Start gather in pending for the next
        // pass. If A's Start wakes B, pass one starts A and pass two starts B.
        auto list = std::move(pending);
        pending.clear();
        std::vector<Live> keep;
        bool ranAny = false;
        for (auto& l : list) {
            if (!l.Alive()) continue;
            Component* c = l.component;
            if (c->_started) continue;
            if (!c->IsActiveAndEnabled()) {
                // A disabled or inactive component keeps its place until a later call finds it
                // enabled.
                keep.push_back(l);
                continue;
            }
            // Set before the call, so Start runs once even if it re-enters this function.
            c->_started = true;
            ranAny = true;
            c->Start();
        }
        keep.insert(keep.end(), pending.begin(), pending.end());
        pending = std::move(keep);
        // When a pass starts nothing, only waiting components are left, and further passes would
        // change nothing. The limit of 16 passes bounds chains in which each Start wakes another;
        // the rest stay for the next call.
        if (!ranAny) break;
    }
}

void World::ForEachActiveComponent(const std::function<void(Component&)>& fn) {
    auto& a = S().awake;
    // The count is fixed up front, so components woken during the walk wait for the next one.
    // Indexing stays valid when such an addition reallocates the vector.
    std::size_t n = a.size();
    for (std::size_t i = 0; i < n && i < a.size(); ++i) {
        if (!a[i].Alive()) continue;
        Component* c = a[i].component;
        if (c->IsActiveAndEnabled()) fn(*c);
    }
}

namespace {
// Components whose class keeps the engine's empty version of `callback` are passed over.
template <typename F>
void ForStarted(Component::Callback callback, F&& f) {
    auto& a = S().awake;
    std::size_t n = a.size();
    for (std::size_t i = 0; i < n && i < a.size(); ++i) {
        if (!a[i].Alive()) continue;
        Component* c = a[i].component;
        if (c->HasEmptyCallback(callback)) continue;
        // A component gets no update before its Start has run, even if it is awake and enabled.
        if (c->HasStarted() && c->IsActiveAndEnabled()) f(*c);
    }
}
}  // namespace

void World::RunFixedUpdate() { ForStarted(Component::FixedUpdateCall, [](Component& c) { c.FixedUpdate(); }); }
void World::RunUpdate() { ForStarted(Component::UpdateCall, [](Component& c) { c.Update(); }); }
void World::RunLateUpdate() { ForStarted(Component::LateUpdateCall, [](Component& c) { c.LateUpdate(); }); }
void World::SendApplicationPause(bool paused) {
    ForEachActiveComponent([&](Component& c) { c.OnApplicationPause(paused); });
}
void World::SendApplicationFocus(bool focused) {
    ForEachActiveComponent([&](Component& c) { c.OnApplicationFocus(focused); });
}
void World::SendApplicationQuit() {
    ForEachActiveComponent([](Component& c) { c.OnApplicationQuit(); });
}

void World::AddStartHook(std::function<void()> hook) { StartHooks().push_back(std::move(hook)); }

void World::RunStartHooks() {
    if (S().startHooksRan) return;
    // Set before the hooks run, so a hook that calls back here does not start them again.
    S().startHooksRan = true;
    for (auto& h : StartHooks()) h();
}

void World::Reset() {
    // Raised first, while the objects still exist, so that listeners can still reach them.
    Resetting().Raise();
    // Teardown callbacks may create new objects, so the roots are gathered afresh each round; the
    // limit of 8 keeps this from going on forever.
    for (int round = 0; round < 8 && !S().objects.empty(); ++round) {
        std::vector<SceneObject*> roots;
        for (auto& o : S().objects)
            if (!o->GetTransform().Parent()) roots.push_back(o.get());
        std::vector<std::weak_ptr<void>> tokens;
        for (auto* r : roots) tokens.push_back(r->LifeToken());
        for (std::size_t i = 0; i < roots.size(); ++i)
            if (!tokens[i].expired()) DestroyImmediate(roots[i]);
    }
    S().objects.clear();
    S().awake.clear();
    S().pendingStart.clear();
    S().destroyQueue.clear();
    S().destroyTokens.clear();
    S().batch.clear();
    S().batchDepth = 0;
    S().active = Scene{"Main", 1, false};
    S().nextSceneHandle = 2;
    // The hooks stay registered and will run again at the next RunStartHooks.
    S().startHooksRan = false;
    S().compactAwake = false;
    // The counter is raised, not zeroed, so a cache holding an old value sees a difference.
    NoteHierarchyChange();
}

}  // namespace Engine
