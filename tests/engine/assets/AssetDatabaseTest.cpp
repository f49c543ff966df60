// Reading and writing asset files: every field kind, maps, data assets, template fields, paths
// and the lifecycle of loaded objects.
#include <gtest/gtest.h>

#include <fstream>

#include "engine/assets/JsonVisitors.h"
#include "engine/platform/Log.h"
#include "tests/engine/assets/TestComponents.h"

using namespace Engine;
using namespace AssetTests;
using nlohmann::json;

namespace {

// Tests approach the database from two sides: some build live objects, save them and compare what
// is read back, others write JSON by hand under the fixture's root and check what loading makes of
// it. Loading a template gives a parsed description that Instantiate turns into live objects,
// while loading a scene replaces the active scene's objects at once. Templates and data assets are
// cached by path, so several tests compare pointers to tell a shared object from a second parse.
class AssetDatabaseTest : public AssetTest {};

// A live object with a non-default value in every field kind.
SceneObject* MakeFilled() {
    SceneObject* root = World::CreateObject("Root");
    root->SetLayer(5);
    root->SetTag("Player");
    root->GetTransform().SetLocalPosition({1, 2, 3});
    root->GetTransform().SetLocalRotation(Quat::Euler({0, 0, 30}));
    root->GetTransform().SetLocalScale({2, 2, 1});
    SceneObject* child = World::CreateObject("Child", &root->GetTransform());
    child->SetActive(false);
    auto* e = root->AddComponent<Everything>();
    // A second component on the child lets references run between two objects in both directions.
    auto* ce = child->AddComponent<Everything>();
    ce->SetEnabled(false);
    e->flag = true;
    e->i32 = -123456;
    // 2^53 is 9007199254740992, so a trip through a double would bring this value back one lower.
    e->i64 = 9007199254740993LL;  // beyond a double's exact integers
    e->f = 0.1f;
    // One third has no finite binary or decimal form, so it comes back equal only if enough digits
    // are written.
    e->d = 1.0 / 3.0;
    // The accented letter and the quotes need correct encoding and escaping in the JSON text.
    e->s = "h\u00e9llo \"quoted\"";
    e->v2 = {1.5f, -2};
    e->v3 = {3, 4, 5};
    e->q = Quat::Euler({10, 20, 30});
    e->color = {0.1f, 0.2f, 0.3f, 0.4f};
    e->rect = {1, 2, 30, 40};
    // The two mood fields hold different values, so reading one in place of the other would show.
    e->moodByNumber = Mood::Scared;
    e->moodByName = Mood::Nervous;
    e->record = {2.5f, "first", {1, 1}, {1, 2, 3}};
    // One segment has an empty list inside it and the other a filled one, which covers nesting at
    // both extremes.
    e->segments = {{1, "a", {0, 1}, {}}, {2, "b", {1, 0}, {7}}};
    e->bools = {true, false, true};
    e->strings = {"x", "", "z"};
    e->scores = {{"alice", 3}, {"bob", 5}, {"carol", 8}};
    e->segmentMap = {{"k", {4, "kk", {2, 2}, {9}}}};
    e->other.Reset(child);
    e->peer.Reset(ce);
    e->anchor.Reset(&child->GetTransform());
    // The empty reference sits in the middle, so dropping it on the way would shift the child from
    // index 2 to 1.
    e->targets = {ObjectRef<SceneObject>(root), ObjectRef<SceneObject>(nullptr), ObjectRef<SceneObject>(child)};
    // Points back up to the root, which itself refers to the child. With this cycle, references
    // cannot be resolved object by object in file order.
    ce->other.Reset(root);
    return root;
}

// Compares plain values and leaves out the object references, which must differ because a copy
// refers to its own objects. Floating point values are compared exactly, since saving is meant to
// lose nothing.
void ExpectSameValues(const Everything& a, const Everything& b) {
    EXPECT_EQ(a.flag, b.flag);
    EXPECT_EQ(a.i32, b.i32);
    EXPECT_EQ(a.i64, b.i64);
    EXPECT_EQ(a.f, b.f);
    EXPECT_EQ(a.d, b.d);
    EXPECT_EQ(a.s, b.s);
    EXPECT_EQ(a.v2, b.v2);
    EXPECT_EQ(a.v3, b.v3);
    EXPECT_EQ(a.q, b.q);
    EXPECT_EQ(a.color, b.color);
    EXPECT_EQ(a.rect.x, b.rect.x);
    EXPECT_EQ(a.rect.height, b.rect.height);
    EXPECT_EQ(a.moodByNumber, b.moodByNumber);
    EXPECT_EQ(a.moodByName, b.moodByName);
    EXPECT_EQ(a.record, b.record);
    EXPECT_EQ(a.segments, b.segments);
    EXPECT_EQ(a.bools, b.bools);
    EXPECT_EQ(a.strings, b.strings);
    EXPECT_EQ(a.scores, b.scores);
    EXPECT_EQ(a.segmentMap, b.segmentMap);
}

TEST_F(AssetDatabaseTest, EveryFieldKindSurvivesSavingAndLoading) {
    SceneObject* original = MakeFilled();
    AssetDatabase::SaveTemplate(*original, "Templates/Filled");
    auto t = AssetDatabase::LoadTemplate("Templates/Filled");
    // The original stays alive beside the copy with the same names, so a reference that wrongly
    // led back to it would be caught by comparing pointers, not names.
    SceneObject* copy = Instantiate(*t);

    ASSERT_NE(copy, original);
    EXPECT_EQ(copy->Name(), "Root");
    EXPECT_EQ(copy->Layer(), 5);
    EXPECT_EQ(copy->Tag(), "Player");
    EXPECT_EQ(copy->GetTransform().LocalPosition(), (Vec3{1, 2, 3}));
    // Compared as a quaternion with the original's, because a conversion to Euler angles and back
    // could round.
    EXPECT_EQ(copy->GetTransform().LocalRotation(), original->GetTransform().LocalRotation());
    EXPECT_EQ(copy->GetTransform().LocalScale(), (Vec3{2, 2, 1}));
    ASSERT_EQ(copy->GetTransform().ChildCount(), 1);
    SceneObject& copyChild = copy->GetTransform().GetChild(0)->GetSceneObject();
    EXPECT_FALSE(copyChild.ActiveSelf());

    auto* e = copy->GetComponent<Everything>();
    auto* oe = original->GetComponent<Everything>();
    ASSERT_NE(e, nullptr);
    ExpectSameValues(*oe, *e);
    // References written as ids come back pointing into the loaded copy.
    EXPECT_EQ(e->other.Get(), &copyChild);
    EXPECT_EQ(e->peer.Get(), copyChild.GetComponent<Everything>());
    EXPECT_EQ(e->anchor.Get(), &copyChild.GetTransform());
    ASSERT_EQ(e->targets.size(), 3u);
    // The root refers to itself here, and in the copy that has to mean the copy.
    EXPECT_EQ(e->targets[0].Get(), copy);
    EXPECT_TRUE(e->targets[1].IsNone());
    EXPECT_EQ(e->targets[2].Get(), &copyChild);
    // A component's enabled flag is stored apart from its object's active flag; the child has both
    // turned off.
    EXPECT_FALSE(copyChild.GetComponent<Everything>()->Enabled());
    EXPECT_EQ(copyChild.GetComponent<Everything>()->other.Get(), copy);

    // Floats are written as the shortest decimal that reads back the same.
    EXPECT_EQ(AssetDatabase::WriteObjects({original})["objects"][0]["components"][0]["fields"]["f"].dump(), "0.1");
    // Writing the copy again gives the same file.
    EXPECT_EQ(AssetDatabase::WriteObjects({copy}), AssetDatabase::WriteObjects({original}));
}

TEST_F(AssetDatabaseTest, HandWrittenFileReadsEveryNotation) {
    // The references to "kid" come before the object with that id, so they can be resolved only
    // once the whole file has been read. The rotation is given as Euler angles, and the second
    // segment is an empty object.
    Write("Scenes/Hand", R"({
      "name": "Handmade",
      "objects": [
        { "id": "root", "name": "Root", "layer": 3, "tag": "Level",
          "transform": { "localPosition": [1, 2], "localEulerAngles": [0, 0, 90] },
          "components": [ { "type": "Everything", "fields": {
              "i32": 7.0, "moodByNumber": 2, "moodByName": "Scared", "color": "#FF000080",
              "record": { "label": "r", "marks": [4, 5] },
              "segments": [ { "length": 3 }, {} ],
              "scores": { "m_keys": ["a", "b"], "m_values": [1, 2] },
              "peer": { "ref": "kid:Everything" }, "anchor": { "ref": "kid" }, "other": null } } ],
          "children": [ { "id": "kid", "name": "Kid", "components": [ { "type": "Everything" } ] } ] } ] })");
    Scene& scene = AssetDatabase::LoadScene("Scenes/Hand");
    EXPECT_EQ(scene.name, "Handmade");
    auto roots = World::RootObjects(scene);
    ASSERT_EQ(roots.size(), 1u);
    SceneObject* root = roots[0];
    EXPECT_EQ(root->Layer(), 3);
    EXPECT_EQ(root->Tag(), "Level");
    // Two numbers are enough for a position; the missing z becomes 0.
    EXPECT_EQ(root->GetTransform().LocalPosition(), (Vec3{1, 2, 0}));
    // The angle passes through a quaternion, so it comes back close to 90 and not exactly.
    EXPECT_NEAR(root->GetTransform().LocalEulerAngles().z, 90, 1e-3);
    auto* e = root->GetComponent<Everything>();
    ASSERT_NE(e, nullptr);
    // The file says 7.0, which an integer field accepts because it is a whole number.
    EXPECT_EQ(e->i32, 7);
    EXPECT_EQ(e->moodByNumber, Mood::Scared);
    EXPECT_EQ(e->moodByName, Mood::Scared);
    EXPECT_FLOAT_EQ(e->color.r, 1);
    EXPECT_FLOAT_EQ(e->color.g, 0);
    // The last two hex digits are the alpha: 80 is 128, and 128 / 255 is about 0.502.
    EXPECT_NEAR(e->color.a, 128 / 255.0, 1e-6);
    EXPECT_EQ(e->record.label, "r");
    EXPECT_EQ(e->record.length, 1);  // absent fields keep their defaults
    EXPECT_EQ(e->record.marks, (std::vector<int>{4, 5}));
    ASSERT_EQ(e->segments.size(), 2u);
    EXPECT_EQ(e->segments[0].length, 3);
    // An empty object still makes an element, and its length is the default 1.
    EXPECT_EQ(e->segments[1].length, 1);
    EXPECT_EQ(e->scores, (std::map<std::string, int>{{"a", 1}, {"b", 2}}));
    SceneObject* kid = &root->GetTransform().GetChild(0)->GetSceneObject();
    // "kid:Everything" names a component on the object, while "kid" alone gives the transform when
    // the field refers to one.
    EXPECT_EQ(e->peer.Get(), kid->GetComponent<Everything>());
    EXPECT_EQ(e->anchor.Get(), &kid->GetTransform());
    EXPECT_TRUE(e->other.IsNone());
}

TEST_F(AssetDatabaseTest, MapsTravelAsParallelKeyAndValueArrays) {
    SceneObject* o = World::CreateObject("M");
    auto* e = o->AddComponent<Everything>();
    e->scores = {{"one", 1}, {"two", 2}, {"three", 3}};
    json written = AssetDatabase::WriteObjects({o});
    const json& scores = written["objects"][0]["components"][0]["fields"]["scores"];
    // A std::map is ordered by key, so the pairs inserted as one, two, three are written as one,
    // three, two. The values follow the same order, because a key and its value are matched by
    // index alone.
    EXPECT_EQ(scores["m_keys"], json({"one", "three", "two"}));
    EXPECT_EQ(scores["m_values"], json({1, 3, 2}));

    struct Case {
        const char* name;
        json scores;
        std::map<std::string, int> expected;
    };
    // Held by the target before a case is read. It tells a map that was cleared, which ends up
    // empty, from one that was left alone, which still has keep = 9.
    const std::map<std::string, int> before{{"keep", 9}};
    const Case cases[] = {
        {"three pairs", {{"m_keys", {"a", "b", "c"}}, {"m_values", {1, 2, 3}}}, {{"a", 1}, {"b", 2}, {"c", 3}}},
        {"empty arrays clear the map", {{"m_keys", json::array()}, {"m_values", json::array()}}, {}},
        {"different lengths leave it as it was", {{"m_keys", {"a", "b"}}, {"m_values", {1}}}, before},
        {"values missing leave it as it was", {{"m_keys", {"a"}}}, before},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Read straight from JSON with no scene object or file involved, so the outcome depends on
        // the map rule alone.
        Everything target;
        target.scores = before;
        json fields{{"scores", c.scores}};
        JsonReader r(fields, "test", "fields");
        target.Serialize(r);
        // Two keys with one value leave the map as it was; the pair that would match, a = 1, is
        // not taken over either.
        EXPECT_EQ(target.scores, c.expected);
    }
}

TEST_F(AssetDatabaseTest, DataAssetIsSharedByPath) {
    Write("Data/Budget", R"({ "type": "Counter", "fields": { "count": 4, "label": "ropes" } })");
    // A data asset that refers to another one, to show that the sharing also holds outside of
    // scenes.
    Write("Data/Holder", R"({ "type": "OtherAsset", "fields": { "counter": { "asset": "Data/Budget" } } })");
    // A and B name the same file with and without its extension; both spellings must lead to one
    // cached object.
    const char* scene = R"({ "objects": [
        { "name": "A", "components": [ { "type": "Everything", "fields": { "counter": { "asset": "Data/Budget" } } } ] },
        { "name": "B", "components": [ { "type": "Everything", "fields": { "counter": { "asset": "Data/Budget.json" } } } ] } ] })";
    Write("Scenes/Shared", scene);
    Scene& s = AssetDatabase::LoadScene("Scenes/Shared");
    auto roots = World::RootObjects(s);
    ASSERT_EQ(roots.size(), 2u);
    Counter* a = roots[0]->GetComponent<Everything>()->counter.Get();
    Counter* b = roots[1]->GetComponent<Everything>()->counter.Get();
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a, b);
    EXPECT_EQ(a->count, 4);
    // The stored path has no extension, whichever spelling was used to load it.
    EXPECT_EQ(a->AssetPath(), "Data/Budget");
    EXPECT_EQ(AssetDatabase::LoadDataAsset<Counter>("Data/Budget").get(), a);
    EXPECT_EQ(AssetDatabase::LoadDataAsset<OtherAsset>("Data/Holder")->counter.Get(), a);
    a->count = 1;  // a change through one holder is seen by all
    EXPECT_EQ(roots[1]->GetComponent<Everything>()->counter->count, 1);
    // The file holds a Counter. Asking for another type is an error even though the asset is
    // already loaded.
    EXPECT_THROW(AssetDatabase::LoadDataAsset<OtherAsset>("Data/Budget"), AssetError);

    // A copy keeps the same shared object; saving writes the path.
    SceneObject* copy = Instantiate(*roots[0]);
    EXPECT_EQ(copy->GetComponent<Everything>()->counter.Get(), a);
    // The count was changed to 1 above, yet the object is written as a path and not with its
    // values, so that change does not reach the file of the copy.
    EXPECT_EQ(AssetDatabase::WriteObjects({copy})["objects"][0]["components"][0]["fields"]["counter"],
              json({{"asset", "Data/Budget"}}));
}

TEST_F(AssetDatabaseTest, DataAssetSavesAndLoadsBack) {
    Counter c;
    c.count = 12;
    c.label = "saved";
    AssetDatabase::SaveDataAsset(c, "Data/Saved");
    // Nothing has been loaded from this path before, so the values come from the file. 12 and
    // "saved" are values set above, which a freshly made Counter could not supply by itself.
    auto loaded = AssetDatabase::LoadDataAsset<Counter>("Data/Saved");
    EXPECT_EQ(loaded->count, 12);
    EXPECT_EQ(loaded->label, "saved");
    // The type name is written beside the fields, because loading needs it to check the requested
    // class.
    EXPECT_EQ(AssetDatabase::WriteDataAsset(c)["type"], "Counter");
}

TEST_F(AssetDatabaseTest, TemplateFieldLoadsTheTemplateOnceAndInstantiatesIt) {
    Write("Templates/Ball", R"({ "objects": [ { "name": "Ball", "children": [ { "name": "Shine" } ] } ] })");
    Write("Templates/Spawner", R"({ "objects": [ { "name": "Spawner",
        "components": [ { "type": "Everything", "fields": { "prefab": { "template": "Templates/Ball" } } } ] } ] })");
    // Reading the prefab field loads Templates/Ball as well, so it is already cached when it is
    // asked for by name below.
    auto spawnerTemplate = AssetDatabase::LoadTemplate("Templates/Spawner");
    SceneObject* spawner = Instantiate(*spawnerTemplate);
    auto* e = spawner->GetComponent<Everything>();
    ASSERT_TRUE(e->prefab);
    EXPECT_EQ(e->prefab.Get(), AssetDatabase::LoadTemplate("Templates/Ball").get());
    // The second argument becomes the parent of the new root; the template itself stays unchanged
    // and can be instantiated again.
    SceneObject* ball = Instantiate(*e->prefab, &spawner->GetTransform());
    EXPECT_EQ(ball->Name(), "Ball");
    EXPECT_EQ(ball->GetTransform().Parent(), &spawner->GetTransform());
    EXPECT_EQ(ball->GetTransform().GetChild(0)->GetSceneObject().Name(), "Shine");
    // A copy of the spawner shares the template; saving writes its path.
    EXPECT_EQ(Instantiate(*spawner)->GetComponent<Everything>()->prefab.Get(), e->prefab.Get());
    EXPECT_EQ(AssetDatabase::WriteObjects({spawner})["objects"][0]["components"][0]["fields"]["prefab"],
              json({{"template", "Templates/Ball"}}));
}

TEST_F(AssetDatabaseTest, TemplatesNoOneHoldsAreKeptOnlyWhileRecentlyLoaded) {
    // Thirty levels played one after another leave a bounded number of parsed templates.
    for (int i = 0; i < 30; ++i)
        Write("Levels/L" + std::to_string(i), R"({ "objects": [ { "name": "Level" } ] })");
    // A shared pointer, so this template stays in use through all the later loads.
    auto held = AssetDatabase::LoadTemplate("Levels/L0");
    // The returned shared pointer ends with this statement. A weak pointer does not keep the
    // template alive, so from here on just the database can.
    std::weak_ptr<const Template> first = AssetDatabase::LoadTemplate("Levels/L1");
    std::weak_ptr<const Template> recent;
    std::vector<std::weak_ptr<const Template>> loaded;
    for (int i = 2; i < 30; ++i) {
        recent = AssetDatabase::LoadTemplate("Levels/L" + std::to_string(i));
        // Compares the template from a second load with the one from the first; a fresh parse
        // would give another address.
        EXPECT_EQ(AssetDatabase::LoadTemplate("Levels/L" + std::to_string(i)), recent.lock()) << "a second load shares it";
        // Index 0 is L2 and index 27 is L29, 28 entries in all. With i + 3 < 28, indexes 0 to 24
        // (L2 to L26) must be gone, and 25 to 27 (L27 to L29) must still be there.
        loaded.push_back(recent);
    }
    EXPECT_TRUE(first.expired()) << "an old template no one holds was let go";
    EXPECT_FALSE(recent.expired()) << "a recent one stays parsed";
    // Of those no one holds, the last one loaded and the two before it stay parsed (a level
    // played again reuses its own), every older one was let go.
    for (std::size_t i = 0; i < loaded.size(); ++i)
        EXPECT_EQ(loaded[i].expired(), i + 3 < loaded.size()) << "Levels/L" << i + 2;
    // L0 was loaded before all the others, so age alone would have removed it; being held is what
    // keeps it.
    EXPECT_EQ(AssetDatabase::LoadTemplate("Levels/L0"), held) << "a held template is never replaced";
    auto again = AssetDatabase::LoadTemplate("Levels/L1");
    // Stops the test here if the list is empty, since the next line reads its first element.
    ASSERT_EQ(again->roots.size(), 1u);
    EXPECT_EQ(again->roots[0].name, "Level") << "let go, it loads again from its file";
}

TEST_F(AssetDatabaseTest, ForgettingUnusedTemplatesKeepsHeldOnesAndTheOneToPlayAgain) {
    for (const char* name : {"Levels/A", "Levels/B", "Levels/C"}) Write(name, R"({ "objects": [ { "name": "Level" } ] })");
    auto held = AssetDatabase::LoadTemplate("Levels/A");
    std::weak_ptr<const Template> b = AssetDatabase::LoadTemplate("Levels/B");
    std::weak_ptr<const Template> c = AssetDatabase::LoadTemplate("Levels/C");
    // Three loads are few enough for nothing to be dropped by age. Without this check, the calls
    // below could seem to forget a template that was gone already.
    ASSERT_FALSE(b.expired());
    ASSERT_FALSE(c.expired());
    // The argument names the template to keep, and the result counts those let go. B is the one: A
    // is held and C is kept.
    EXPECT_EQ(AssetDatabase::ForgetUnusedTemplates("Levels/C.json"), 1u) << "the same asset by another spelling";
    EXPECT_TRUE(b.expired());
    EXPECT_FALSE(c.expired());
    EXPECT_EQ(AssetDatabase::LoadTemplate("Levels/C"), c.lock()) << "the kept one is not parsed again";
    // With no template named, C loses its protection and is the one let go; A is still held and
    // does not count.
    EXPECT_EQ(AssetDatabase::ForgetUnusedTemplates(), 1u);
    EXPECT_TRUE(c.expired());
    EXPECT_EQ(AssetDatabase::LoadTemplate("Levels/A"), held) << "a held template is never let go";
    EXPECT_EQ(AssetDatabase::LoadTemplate("Levels/B")->roots.at(0).name, "Level") << "a forgotten one loads again";
}

TEST_F(AssetDatabaseTest, TemplateThatContainsItselfIsAnError) {
    // Reading the prefab field asks for the template that is still being loaded. This has to be
    // noticed, or loading would call itself without end.
    Write("Templates/Loop", R"({ "objects": [ { "name": "Loop",
        "components": [ { "type": "Everything", "fields": { "prefab": { "template": "Templates/Loop" } } } ] } ] })");
    EXPECT_THROW(AssetDatabase::LoadTemplate("Templates/Loop"), AssetError);
    // Nothing half-loaded is cached: the same error comes again.
    EXPECT_THROW(AssetDatabase::LoadTemplate("Templates/Loop"), AssetError);
}

TEST_F(AssetDatabaseTest, LoadedObjectsWakeAfterEverythingIsWired) {
    SceneObject* old = World::CreateObject("Old");
    // The label is set after the component is added, so its own start-up calls do not carry it;
    // the log is cleared next and begins with the scene load.
    old->AddComponent<Probe>()->label = "old";
    Probe::Calls().clear();
    // A and B refer to each other, so no order of waking them one by one could find both targets
    // set unless all references are wired first. The file has no scene name.
    Write("Scenes/Life", R"({ "objects": [
        { "id": "a", "name": "A", "components": [ { "type": "Probe", "fields": { "label": "a", "target": { "ref": "b" } } } ] },
        { "id": "b", "name": "B", "components": [ { "type": "Probe", "fields": { "label": "b", "target": { "ref": "a" } } } ],
          "children": [ { "name": "Off", "active": false,
                          "components": [ { "type": "Probe", "fields": { "label": "off" } } ] } ] } ] })");
    Scene& s = AssetDatabase::LoadScene("Scenes/Life");
    // With no name in the file, the last part of the path becomes the scene's name.
    EXPECT_EQ(s.name, "Life");
    EXPECT_EQ(World::Find("Old"), nullptr);
    // The old scene is torn down before anything new wakes. An object gets Awake and OnEnable
    // together before the next one starts, and the inactive child does not appear.
    EXPECT_EQ(Probe::Calls(), (std::vector<std::string>{"old.OnDestroy", "a.Awake", "a.OnEnable", "b.Awake", "b.OnEnable"}));
    auto roots = World::RootObjects(s);
    ASSERT_EQ(roots.size(), 2u);
    EXPECT_TRUE(roots[0]->GetComponent<Probe>()->targetWiredAtAwake);
    EXPECT_TRUE(roots[1]->GetComponent<Probe>()->targetWiredAtAwake);
    for (SceneObject* r : roots) EXPECT_EQ(r->GetScene(), &World::ActiveScene());
    // The new roots belong to the active scene; none may end up among the objects that outlive
    // scene changes.
    EXPECT_TRUE(World::RootObjects(World::PersistentScene()).empty());

    // The inactive child wakes when it is first activated.
    Probe::Calls().clear();
    roots[1]->GetTransform().GetChild(0)->GetSceneObject().SetActive(true);
    EXPECT_EQ(Probe::Calls(), (std::vector<std::string>{"off.Awake", "off.OnEnable"}));
}

TEST_F(AssetDatabaseTest, ObjectsSurvivingLevelChangesStayWhenASceneLoads) {
    SceneObject* keeper = World::CreateObject("Keeper");
    // Moves the object out of the active scene, whose objects are destroyed when the next scene
    // loads.
    World::DontDestroyOnLoad(keeper);
    Write("Scenes/Empty", R"({ "objects": [ { "name": "Only" } ] })");
    AssetDatabase::LoadScene("Scenes/Empty");
    EXPECT_EQ(World::Find("Keeper"), keeper);
    EXPECT_EQ(keeper->GetScene(), &World::PersistentScene());
    // The one root is "Only"; the keeper is alive but belongs to the persistent scene and is not
    // counted here.
    EXPECT_EQ(World::RootObjects(World::ActiveScene()).size(), 1u);
}

TEST_F(AssetDatabaseTest, SavedSceneLoadsBack) {
    World::NewActiveScene("Saved");
    SceneObject* original = MakeFilled();
    (void)original;
    World::CreateObject("Second");
    AssetDatabase::SaveScene(World::ActiveScene(), "Scenes/Saved");
    // Written down before the load, which destroys the active scene's objects; the pointer to the
    // original must not be used after that.
    json first = AssetDatabase::WriteObjects({World::RootObjects(World::ActiveScene())[0]});
    Scene& s = AssetDatabase::LoadScene("Scenes/Saved");
    EXPECT_EQ(s.name, "Saved");
    auto roots = World::RootObjects(s);
    ASSERT_EQ(roots.size(), 2u);
    // Roots come back in the order in which they were created.
    EXPECT_EQ(roots[1]->Name(), "Second");
    // Compares JSON with JSON, so references inside the tree are covered too without needing the
    // destroyed original.
    EXPECT_EQ(AssetDatabase::WriteObjects({roots[0]}), first);
}

TEST_F(AssetDatabaseTest, PathsResolveUnderTheRootAndMayNotLeaveIt) {
    // The extension is added when it is missing and not doubled when it is there.
    EXPECT_EQ(AssetDatabase::ResolvePath("Levels/Level_1"), Dir().Path() / "Levels/Level_1.json");
    EXPECT_EQ(AssetDatabase::ResolvePath("Levels/Level_1.json"), Dir().Path() / "Levels/Level_1.json");
    // In "Levels/../../x" the first step up cancels Levels and the second leaves the root. An
    // absolute path would replace the root when joined to it, and an empty one names no file.
    for (const char* bad : {"../outside", "Levels/../../x", "/etc/passwd", ""}) {
        SCOPED_TRACE(bad);
        EXPECT_THROW(AssetDatabase::ResolvePath(bad), AssetError);
    }
}

TEST_F(AssetDatabaseTest, ExistsAndListSeeTheFilesOfAFolder) {
    // Level_2 is written first, so the order in the list below comes from sorting and not from
    // creation. An empty object is enough, because these checks do not load the files.
    Write("Levels/Level_2", "{}");
    Write("Levels/Level_1", "{}");
    std::ofstream(Dir().Path() / "Levels" / "notes.txt") << "not an asset";
    EXPECT_TRUE(AssetDatabase::Exists("Levels/Level_1"));
    EXPECT_FALSE(AssetDatabase::Exists("Levels/Level_3"));
    // A path that leaves the root simply does not exist here, while ResolvePath throws for one.
    EXPECT_FALSE(AssetDatabase::Exists("../Levels/Level_1"));
    // The text file is skipped, and the names carry their folder but no extension, so they can be
    // passed on to a load.
    EXPECT_EQ(AssetDatabase::List("Levels"), (std::vector<std::string>{"Levels/Level_1", "Levels/Level_2"}));
    // A folder that is not there gives an empty list and no error.
    EXPECT_TRUE(AssetDatabase::List("Nothing").empty());
}

TEST_F(AssetDatabaseTest, UnknownFieldIsReportedAndIgnored) {
    // Has to exist before the load, since the warning is logged while the file is read.
    LogCapture log;
    // The second field name is misspelled on purpose, next to a correct one.
    Write("Templates/Typo", R"({ "objects": [ { "name": "T",
        "components": [ { "type": "Everything", "fields": { "i32": 1, "lenght": 2 } } ] } ] })");
    auto t = AssetDatabase::LoadTemplate("Templates/Typo");
    EXPECT_TRUE(log.Contains(LogChannel::Warning, "lenght"));
    // The unknown field does not stop the reading, so the field beside it still gets its value 1.
    EXPECT_EQ(Instantiate(*t)->GetComponent<Everything>()->i32, 1);
}

}  // namespace
