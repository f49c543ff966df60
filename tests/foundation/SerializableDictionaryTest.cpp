/*
 * Checks that an insertion-ordered dictionary survives being written and read back as two parallel
 * arrays, and that its ordinary operations behave. Save drives a TreeVisitor in writing mode to
 * fill a Node tree, the tests inspect or damage that tree, and Load walks it again in reading
 * mode. The last test does the same through the engine's JSON reader and writer, where a value of
 * the wrong type ends in an AssetError. A load that cannot be completed has to leave the map's
 * earlier entries in place.
 */
#include "foundation/SerializableDictionary.h"

#include "engine/assets/JsonVisitors.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <variant>
#include <vector>

using ZorbetUtils::SerializableDictionary;

namespace {

// The gap before 7 keeps the value of Settings apart from its position, 2, so a key rebuilt from
// its position would not match.
enum class Screen { Home = 0, Shop = 1, Settings = 7 };

// A field visitor over a small in-memory tree: enough to write a record and read it back.
struct Node {
    // The transparent comparator lets Has look up a string_view without building a string.
    std::map<std::string, Node, std::less<>> fields;
    std::vector<Node> items;
    // Stays monostate for a record or a list. A scalar is read with std::get, which throws if the
    // node holds another alternative, so a field must be read as the same kind it was written as.
    std::variant<std::monostate, std::int64_t, double, std::string> value;
};

// The top of _stack is the node now open, and each successful Begin needs its End. The stack holds
// raw pointers into the caller's tree, so the tree must outlive the visitor. They stay valid while
// fields are added because std::map does not move its elements.
class TreeVisitor final : public Engine::FieldVisitor {
public:
    TreeVisitor(Node& root, bool reading) : _reading(reading) { _stack.push_back(&root); }
    bool IsReading() const override { return _reading; }
    // While writing, the field is not in the tree yet, so any name counts as present.
    bool Has(std::string_view name) const override { return !_reading || Current().fields.count(name) != 0; }
    void Value(std::string_view n, bool& v) override { Int(n, v); }
    void Value(std::string_view n, std::int32_t& v) override { Int(n, v); }
    void Value(std::string_view n, std::int64_t& v) override { Int(n, v); }
    void Value(std::string_view n, float& v) override { Real(n, v); }
    void Value(std::string_view n, double& v) override { Real(n, v); }
    void Value(std::string_view n, std::string& v) override {
        if (_reading) {
            v = std::get<std::string>(Slot(n).value);
        } else {
            Slot(n).value = v;
        }
    }
    // The maps in these tests hold strings, integers and an enum, so the geometry types and
    // references are neither stored nor changed.
    void Value(std::string_view, Engine::Vec2&) override {}
    void Value(std::string_view, Engine::Vec3&) override {}
    void Value(std::string_view, Engine::Quat&) override {}
    void Value(std::string_view, Engine::Color&) override {}
    void Value(std::string_view, Engine::Rect&) override {}
    void Reference(std::string_view, Engine::ObjectRefBase&) override {}
    // A false result leaves the stack untouched, so EndRecord may follow only a true one.
    bool BeginRecord(std::string_view name) override {
        if (_reading && !Has(name)) return false;
        _stack.push_back(&Slot(name));
        return true;
    }
    void EndRecord() override { _stack.pop_back(); }
    // The size travels out when reading and in when writing. Writing creates the items up front
    // because Slot indexes them without growing the list.
    bool BeginList(std::string_view name, std::size_t& size) override {
        if (_reading && !Has(name)) return false;
        Node& list = Slot(name);
        if (_reading)
            size = list.items.size();
        else
            list.items.assign(size, Node{});
        _stack.push_back(&list);
        _cursor.push_back(0);
        return true;
    }
    void EndList() override {
        _stack.pop_back();
        _cursor.pop_back();
    }
    void Fail(std::string_view name, std::string_view expected) override {
        throw std::runtime_error(std::string(name) + ": expected " + std::string(expected));
    }

private:
    Node& Current() const { return *_stack.back(); }
    // An empty name means the next item of the innermost list, and every such call moves the
    // cursor: three unnamed calls on m_keys give items 0, 1 and 2. Call it once per value. Any
    // other name creates the field if it is absent, so reading a missing scalar throws from
    // std::get instead of giving a default.
    Node& Slot(std::string_view name) {
        if (name.empty()) return Current().items[_cursor.back()++];
        return Current().fields[std::string(name)];
    }
    // Integers and bool share one 64-bit form, so true is stored as 1 and cast back to true on
    // reading.
    template <typename T>
    void Int(std::string_view n, T& v) {
        if (_reading)
            v = static_cast<T>(std::get<std::int64_t>(Slot(n).value));
        else
            Slot(n).value = static_cast<std::int64_t>(v);
    }
    template <typename T>
    void Real(std::string_view n, T& v) {
        if (_reading)
            v = static_cast<T>(std::get<double>(Slot(n).value));
        else
            Slot(n).value = static_cast<double>(v);
    }
    bool _reading;
    std::vector<Node*> _stack;
    std::vector<std::size_t> _cursor;
};

// The map is not const because the visitor takes values by mutable reference in both directions.
template <typename Map>
Node Save(Map& map) {
    Node root;
    TreeVisitor writer(root, false);
    writer.Field("Contents", map);
    return root;
}
template <typename Map>
void Load(Node& root, Map& map) {
    TreeVisitor reader(root, true);
    reader.Field("Contents", map);
}

}  // namespace

TEST(SerializableDictionaryTest, SavedMapLoadsBackWithTheSamePairsInOrder) {
    SerializableDictionary<std::string, int> map;
    // Added out of alphabetical order: a sorted container would give alpha, mid, zeta and fail the
    // order checks.
    map.Add("zeta", 1);
    map.Add("alpha", 2);
    map["mid"] = 3;
    Node data = Save(map);
    const Node& record = data.fields.at("Contents");
    ASSERT_EQ(record.fields.count("m_keys"), 1u);
    ASSERT_EQ(record.fields.count("m_values"), 1u);
    // Has to stop the test on failure, since items[0] and items[2] below are unchecked.
    ASSERT_EQ(record.fields.at("m_keys").items.size(), 3u);
    EXPECT_EQ(std::get<std::string>(record.fields.at("m_keys").items[0].value), "zeta");
    EXPECT_EQ(std::get<std::int64_t>(record.fields.at("m_values").items[2].value), 3);

    SerializableDictionary<std::string, int> loaded;
    // Loading must replace, not merge: with this entry kept, the count would be 4.
    loaded.Add("stale", 9);
    Load(data, loaded);
    EXPECT_EQ(loaded.Count(), 3u);
    EXPECT_EQ(loaded.Keys(), (std::vector<std::string>{"zeta", "alpha", "mid"}));
    EXPECT_EQ(loaded.Values(), (std::vector<int>{1, 2, 3}));
    EXPECT_FALSE(loaded.ContainsKey("stale"));
}

TEST(SerializableDictionaryTest, ArraysThatDoNotMatchLeaveTheMapAsItWas) {
    SerializableDictionary<Screen, std::string> source;
    source.Add(Screen::Home, "home");
    source.Add(Screen::Settings, "settings");
    Node good = Save(source);

    // Two keys against one value here; the next tree has no m_values at all, so BeginList returns
    // false for it.
    Node unequal = good;
    unequal.fields["Contents"].fields["m_values"].items.pop_back();
    Node keysOnly = good;
    keysOnly.fields["Contents"].fields.erase("m_values");
    for (Node* data : {&unequal, &keysOnly}) {
        SerializableDictionary<Screen, std::string> map;
        // Shop is not among the saved keys, so even a partly applied load would show in the count
        // or the lookup.
        map.Add(Screen::Shop, "shop");
        Load(*data, map);
        EXPECT_EQ(map.Count(), 1u);
        EXPECT_EQ(map.At(Screen::Shop), "shop");
    }
    // The undamaged tree still loads, so the refusals above come from the damage alone.
    SerializableDictionary<Screen, std::string> map;
    Load(good, map);
    EXPECT_EQ(map.At(Screen::Settings), "settings");
    EXPECT_EQ(map.At(Screen::Home), "home");
}

TEST(SerializableDictionaryTest, DictionaryOperations) {
    SerializableDictionary<std::string, int> map;
    map.Add("a", 1);
    map.Add("b", 2);
    map.Add("c", 3);
    EXPECT_THROW(map.Add("a", 5), std::invalid_argument);
    EXPECT_THROW(map.At("missing"), std::out_of_range);
    // Both halves of the pair must match, so the right key with another value is not contained.
    EXPECT_TRUE(map.Contains({"b", 2}));
    EXPECT_FALSE(map.Contains({"b", 3}));
    int v = 0;
    EXPECT_TRUE(map.TryGetValue("c", v));
    EXPECT_EQ(v, 3);
    EXPECT_FALSE(map.TryGetValue("z").has_value());
    EXPECT_TRUE(map.Remove("a"));
    EXPECT_FALSE(map.Remove("a"));
    // Removing "a" moves "c" from index 2 to index 1.
    EXPECT_EQ(map.At("c"), 3) << "positions stay right after a removal";
    map.Set("b", 20);
    // Two pairs written from index 1 need three elements, so CopyTo has to enlarge this vector of
    // one.
    std::vector<std::pair<std::string, int>> copy(1);
    map.CopyTo(copy, 1);
    EXPECT_EQ(copy[1], (std::pair<std::string, int>{"b", 20}));
    EXPECT_EQ(copy[2], (std::pair<std::string, int>{"c", 3}));
    std::vector<std::string> seen;
    for (auto& [k, val] : map) seen.push_back(k);
    EXPECT_EQ(seen, (std::vector<std::string>{"b", "c"}));
    map.Clear();
    EXPECT_EQ(map.Count(), 0u);
    EXPECT_FALSE(map.ContainsKey("b"));
}

// The same map through the asset files' JSON visitors.
TEST(SerializableDictionaryTest, AssetFilesHoldTheMapAsParallelArrays) {
    nlohmann::json file = nlohmann::json::parse(R"({"Contents": {"m_keys": ["GameOverPanel", "Shop"], "m_values": [3, 4]}})");
    SerializableDictionary<std::string, int> map;
    Engine::JsonReader reader(file, "UI/Screens.json", "");
    reader.Field("Contents", map);
    EXPECT_EQ(map.Keys(), (std::vector<std::string>{"GameOverPanel", "Shop"}));
    EXPECT_EQ(map.At("Shop"), 4);

    nlohmann::json out = nlohmann::json::object();
    Engine::JsonWriter writer(out);
    writer.Field("Contents", map);
    // JSON objects compare without regard to member order, but arrays compare item by item, so the
    // pairing of keys and values is covered.
    EXPECT_EQ(out, file);

    // The keys are valid and the fault is in the values, so the map may not be changed before both
    // arrays have been read.
    nlohmann::json bad = nlohmann::json::parse(R"({"Contents": {"m_keys": ["a"], "m_values": ["x"]}})");
    SerializableDictionary<std::string, int> untouched;
    untouched.Add("kept", 1);
    Engine::JsonReader badReader(bad, "UI/Screens.json", "");
    try {
        badReader.Field("Contents", untouched);
        ADD_FAILURE() << "no error";
    } catch (const Engine::AssetError& e) {
        EXPECT_EQ(e.File(), "UI/Screens.json");
        EXPECT_NE(e.Field().find("m_values"), std::string::npos) << e.Field();
    }
    EXPECT_EQ(untouched.Count(), 1u);
    EXPECT_EQ(untouched.At("kept"), 1);
}
