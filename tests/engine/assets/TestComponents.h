// Component and data-asset types used by the asset tests, with one field of every kind.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "engine/assets/AssetDatabase.h"
#include "engine/core/World.h"
#include "tests/support/EngineTest.h"
#include "tests/support/TempDir.h"

namespace AssetTests {

using namespace Engine;

enum class Mood { Calm, Nervous, Scared };
// Indexed by the enumeration's value, so the order must match Mood: Scared is 2 in both. A new
// mood needs its name added at the same position.
inline const std::vector<std::string> kMoodNames{"Calm", "Nervous", "Scared"};

// A plain record, not a component: it is visited through its own Serialize when it appears as a
// field, a list element or a map value.
struct Segment {
    float length = 1;
    std::string label;
    Vec2 offset;
    std::vector<int> marks;
    void Serialize(FieldVisitor& v) {
        v.Field("length", length);
        v.Field("label", label);
        v.Field("offset", offset);
        v.Field("marks", marks);
    }
    // Compares every member, floats exactly, so a test can compare whole records.
    bool operator==(const Segment&) const = default;
};

class Counter : public DataAsset {
public:
    int count = 0;
    std::string label;
    void Serialize(FieldVisitor& v) override {
        v.Field("count", count);
        v.Field("label", label);
    }
};

// Holds a reference to another data asset, and doubles as the wrong type for a field that wants a
// Counter.
class OtherAsset : public DataAsset {
public:
    AssetRef<Counter> counter;
    void Serialize(FieldVisitor& v) override { v.Field("counter", counter); }
};

// A member is seen by a visitor only through its line in Serialize, so a new field needs both the
// declaration and a Field call with its name in the file.
class Everything : public Component {
public:
    bool flag = false;
    std::int32_t i32 = 0;
    std::int64_t i64 = 0;
    float f = 0;
    double d = 0;
    std::string s;
    Vec2 v2;
    Vec3 v3;
    Quat q;
    Color color;
    Rect rect;
    Mood moodByNumber = Mood::Calm;
    Mood moodByName = Mood::Calm;
    Segment record;
    std::vector<Segment> segments;
    std::vector<bool> bools;
    std::vector<std::string> strings;
    std::map<std::string, int> scores;
    std::map<std::string, Segment> segmentMap;
    ObjectRef<SceneObject> other;
    ObjectRef<Everything> peer;
    ObjectRef<Transform> anchor;
    std::vector<ObjectRef<SceneObject>> targets;
    AssetRef<Counter> counter;
    TemplateRef prefab;

    void Serialize(FieldVisitor& v) override {
        v.Field("flag", flag);
        v.Field("i32", i32);
        v.Field("i64", i64);
        v.Field("f", f);
        v.Field("d", d);
        v.Field("s", s);
        v.Field("v2", v2);
        v.Field("v3", v3);
        v.Field("q", q);
        v.Field("color", color);
        v.Field("rect", rect);
        v.Field("moodByNumber", moodByNumber);
        // Visited with the list of names, unlike moodByNumber above, which has the same type but
        // is passed without them. A number is still range-checked here: 7 is refused as outside 0
        // to 2.
        EnumField(v, "moodByName", moodByName, kMoodNames);
        v.Field("record", record);
        v.Field("segments", segments);
        v.Field("bools", bools);
        v.Field("strings", strings);
        // In a file a map is an object with two lists, m_keys and m_values.
        MapField(v, "scores", scores);
        MapField(v, "segmentMap", segmentMap);
        v.Field("other", other);
        v.Field("peer", peer);
        v.Field("anchor", anchor);
        v.Field("targets", targets);
        v.Field("counter", counter);
        v.Field("prefab", prefab);
    }
};

// Records its lifecycle calls and what its reference pointed at when it woke.
class Probe : public Component {
public:
    // One log shared by every Probe, built on first use, so calls from different objects appear in
    // the order they happened. It outlives each test and must be cleared between them.
    static std::vector<std::string>& Calls() {
        static std::vector<std::string> calls;
        return calls;
    }
    std::string label;
    ObjectRef<SceneObject> target;
    // Left out of Serialize on purpose of meaning: it describes this instance's own Awake, so it
    // is neither loaded nor visited as a field.
    bool targetWiredAtAwake = false;
    void Serialize(FieldVisitor& v) override {
        v.Field("label", label);
        v.Field("target", target);
    }
    void Awake() override {
        targetWiredAtAwake = static_cast<bool>(target);
        Calls().push_back(label + ".Awake");
    }
    void OnEnable() override { Calls().push_back(label + ".OnEnable"); }
    void OnDestroy() override { Calls().push_back(label + ".OnDestroy"); }
};

// A component whose reference field needs an Everything on the target.
class NeedsEverything : public Component {
public:
    ObjectRef<Everything> needed;
    void Serialize(FieldVisitor& v) override { v.Field("needed", needed); }
};

// Writes asset files under a fresh root for each test.
class AssetTest : public TestSupport::EngineTest {
protected:
    // The root is moved after the base set-up, and the Probe log is emptied last so that a test
    // starts with no calls in it.
    void SetUp() override {
        EngineTest::SetUp();
        AssetDatabase::SetRoot(_dir.Path());
        Probe::Calls().clear();
    }
    void TearDown() override {
        // The root is global and must stop naming the temporary folder before the fixture, which
        // owns that folder, is destroyed.
        AssetDatabase::SetRoot(TW_ASSETS_DIR);
        EngineTest::TearDown();
    }
    // Takes the path without an extension, as the loader does, and writes the text unchecked, so
    // it can also produce malformed files.
    void Write(const std::string& assetPath, const std::string& text);
    const TestSupport::TempDir& Dir() const { return _dir; }

private:
    // Each test has its own fixture object in GoogleTest, and so its own folder.
    TestSupport::TempDir _dir;
};

}  // namespace AssetTests
