// Malformed and missing files: the error names the file, the field and what was expected, and
// the world is left exactly as it was.
#include <gtest/gtest.h>

#include "tests/engine/assets/TestComponents.h"

using namespace Engine;
using namespace AssetTests;

namespace {

class MalformedAssetTest : public AssetTest {};

// One row of the table. The test writes the text as the scene Bad, loads it, and looks for the
// three fragments in the error, with the name serving as the trace label.
struct Case {
    const char* name;
    const char* text;       // nullptr: the file does not exist
    // Searched for in the whole message, since the fault may lie in a file the scene refers to: a
    // missing Data/None must name None.json. That the scene's own Bad.json is named is checked
    // separately for each row.
    const char* file;       // file name the message must name
    // An empty fragment matches any message, because find("") returns 0; it is used where there is
    // no field to name. A known component adds its type to the path, as in
    // components[0](Everything).fields.f, while a syntax error gives plain components[0].fields.f.
    // Some rows give just the tail of the path.
    const char* field;      // fragment of the field path the message must name
    // Looked for only in the error's Expected() part, so a match elsewhere in the message does not
    // count. The numeric rows sit just past different limits: 1e400 overflows a double, 1e39 fits
    // a double but not a float (about 3.4e38), and 5000000000 exceeds the 32-bit maximum of
    // 2147483647.
    const char* expected;   // fragment of what was expected
};

// Every case is a scene that would otherwise load; objects before the fault are valid.
const Case kCases[] = {
    {"bad JSON", R"({ "objects": [ { "name": "A", } ] })", "Bad.json", "", "well-formed JSON"},
    {"missing file", nullptr, "Bad.json", "", "existing"},
    {"not an object at the top", R"([1, 2])", "Bad.json", "", "objects"},
    {"unknown component type", R"({ "objects": [ { "name": "A" }, { "name": "B", "components": [ { "type": "NoSuchThing" } ] } ] })",
     "Bad.json", "objects[1].components[0].type", "NoSuchThing"},
    {"wrong field type", R"({ "objects": [ { "name": "A", "components": [ { "type": "Everything", "fields": { "f": "fast" } } ] } ] })",
     "Bad.json", "objects[0].components[0](Everything).fields.f", "a number"},
    {"wrong type in a list of records", R"({ "objects": [ { "name": "A", "components": [ { "type": "Everything",
        "fields": { "segments": [ { "length": 1 }, { "length": true } ] } } ] } ] })",
     "Bad.json", "fields.segments[1].length", "a number"},
    {"wrong vector size", R"({ "objects": [ { "name": "A", "transform": { "localPosition": [1] } } ] })",
     "Bad.json", "objects[0].transform.localPosition", "3 numbers"},
    {"number beyond any double", R"({ "objects": [ { "name": "A", "transform": { "localPosition": [1e400, 0, 0] } } ] })",
     "Bad.json", "objects[0].transform.localPosition[0]", "number overflow parsing '1e400'"},
    {"syntax error deep in a field", R"({ "objects": [ { "name": "A", "components": [ { "type": "Everything", "fields": { "f": 1.5.2 } } ] } ] })",
     "Bad.json", "objects[0].components[0].fields.f", "well-formed JSON"},
    {"float beyond the float range", R"({ "objects": [ { "name": "A", "components": [ { "type": "Everything", "fields": { "f": 1e39 } } ] } ] })",
     "Bad.json", "objects[0].components[0](Everything).fields.f", "float range"},
    {"vector beyond the float range", R"({ "objects": [ { "name": "A", "transform": { "localPosition": [0, -1e39, 0] } } ] })",
     "Bad.json", "objects[0].transform.localPosition", "float range"},
    {"integer out of range", R"({ "objects": [ { "name": "A", "components": [ { "type": "Everything", "fields": { "i32": 5000000000 } } ] } ] })",
     "Bad.json", "fields.i32", "32-bit integer"},
    {"unknown enumeration name", R"({ "objects": [ { "name": "A", "components": [ { "type": "Everything", "fields": { "moodByName": "Angry" } } ] } ] })",
     "Bad.json", "fields.moodByName", "one of Calm, Nervous, Scared"},
    {"enumeration number out of range", R"({ "objects": [ { "name": "A", "components": [ { "type": "Everything", "fields": { "moodByName": 7 } } ] } ] })",
     "Bad.json", "fields.moodByName", "0 to 2"},
    {"dangling reference", R"({ "objects": [ { "id": "a", "name": "A", "components": [ { "type": "Everything", "fields": { "other": { "ref": "nobody" } } } ] } ] })",
     "Bad.json", "fields.other", "nobody"},
    {"reference to a missing component", R"({ "objects": [ { "id": "a", "name": "A", "components": [ { "type": "Everything", "fields": { "peer": { "ref": "a:Probe" } } } ] } ] })",
     "Bad.json", "fields.peer", "Probe"},
    {"reference of the wrong type", R"({ "objects": [ { "id": "a", "name": "A", "components": [ { "type": "Probe" } ] },
        { "name": "B", "components": [ { "type": "NeedsEverything", "fields": { "needed": { "ref": "a" } } } ] } ] })",
     "Bad.json", "objects[1].components[0](NeedsEverything).fields.needed", "field's type"},
    {"reference not shaped as one", R"({ "objects": [ { "name": "A", "components": [ { "type": "Everything", "fields": { "other": "a" } } ] } ] })",
     "Bad.json", "fields.other", "{\"ref\""},
    {"duplicate id", R"({ "objects": [ { "id": "a" }, { "id": "a" } ] })", "Bad.json", "objects[1].id", "'a' is taken"},
    {"layer out of range", R"({ "objects": [ { "name": "A", "layer": 40 } ] })", "Bad.json", "objects[0].layer", "0 to 31"},
    {"misspelt object key", R"({ "objects": [ { "name": "A", "childs": [] } ] })", "Bad.json", "objects[0].childs", "children"},
    {"map values of the wrong type", R"({ "objects": [ { "name": "A", "components": [ { "type": "Everything",
        "fields": { "scores": { "m_keys": ["a"], "m_values": ["x"] } } } ] } ] })",
     "Bad.json", "fields.scores.m_values[0]", "integer"},
    {"missing data asset", R"({ "objects": [ { "name": "A", "components": [ { "type": "Everything", "fields": { "counter": { "asset": "Data/None" } } } ] } ] })",
     "None.json", "objects[0].components[0](Everything).fields.counter", "existing"},
    {"data asset with a bad field", R"({ "objects": [ { "name": "A", "components": [ { "type": "Everything", "fields": { "counter": { "asset": "Data/BadCounter" } } } ] } ] })",
     "BadCounter.json", "BadCounter.json: field fields.count", "integer"},
    {"data asset of the wrong type", R"({ "objects": [ { "name": "A", "components": [ { "type": "Everything", "fields": { "counter": { "asset": "Data/Other" } } } ] } ] })",
     "Bad.json", "fields.counter", "data asset of the field's type"},
    {"broken nested template", R"({ "objects": [ { "name": "A", "components": [ { "type": "Everything", "fields": { "prefab": { "template": "Templates/Broken" } } } ] } ] })",
     "Broken.json", "Broken.json: field objects[0].components[0](Probe).fields.label", "a string"},
};

TEST_F(MalformedAssetTest, ErrorNamesFileFieldAndExpectationAndLoadsNothing) {
    // These three files are reached only through references in the table's scenes. Other is valid
    // in itself and fails because the field wants a Counter; the other two each have one field of
    // the wrong type.
    Write("Data/BadCounter", R"({ "type": "Counter", "fields": { "count": "many" } })");
    Write("Data/Other", R"({ "type": "OtherAsset" })");
    Write("Templates/Broken", R"({ "objects": [ { "name": "T", "components": [ { "type": "Probe", "fields": { "label": 3 } } ] } ] })");

    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        // Each row starts from an empty world and an empty cache, so nothing loaded or left over
        // by an earlier row can affect the result.
        World::Reset();
        AssetDatabase::ClearCache();
        Scene& before = World::NewActiveScene("Before");
        // Kept by value for comparison after the failed load; together with the name it tells
        // whether the active scene is still the same one.
        int handle = before.handle;
        SceneObject* existing = World::CreateObject("Existing");
        // If the load destroyed or woke this object, the log would show it under this label, for
        // example as existing.OnDestroy.
        existing->AddComponent<Probe>()->label = "existing";
        // Cleared after the setup, so calls made by creating the existing object are not mistaken
        // for calls made by the load.
        Probe::Calls().clear();
        // The previous row's file must go, or the row with a null text would find one. Removing a
        // file that does not exist only returns false, so the first row passes here too.
        std::filesystem::remove(AssetDatabase::ResolvePath("Scenes/Bad"));
        if (c.text) Write("Scenes/Bad", c.text);

        try {
            AssetDatabase::LoadScene("Scenes/Bad");
            // ADD_FAILURE records the failure and carries on, where FAIL would return from the
            // test and skip the remaining rows.
            ADD_FAILURE() << "expected an AssetError";
        } catch (const AssetError& e) {
            std::string what = e.what();
            // Setting this environment variable prints each message in full, so that the wording
            // can be read as a user would see it.
            if (std::getenv("TW_SHOW_ERRORS")) std::printf("%s\n", what.c_str());
            // The scene's file and field are named; a fault inside a file it refers to is named too.
            EXPECT_NE(e.File().find("Bad.json"), std::string::npos) << what;
            EXPECT_NE(e.Expected().find(c.expected), std::string::npos) << what;
            EXPECT_NE(what.find(c.file), std::string::npos) << what;
            EXPECT_NE(what.find(c.field), std::string::npos) << what;
        }
        // The world is as it was: same scene, same objects, no lifecycle call.
        EXPECT_EQ(World::ActiveScene().name, "Before");
        EXPECT_EQ(World::ActiveScene().handle, handle);
        // A fatal check, because the next line indexes the first element.
        ASSERT_EQ(World::AllObjects().size(), 1u);
        // Compares addresses, so an equal object built in place of the old one would not pass.
        EXPECT_EQ(World::AllObjects()[0].get(), existing);
        EXPECT_TRUE(Probe::Calls().empty());
    }
}

TEST_F(MalformedAssetTest, BadTemplateAndInstantiateLeaveTheWorldAlone) {
    // Two roots are refused for a template, which is copied as a single hierarchy; the error
    // points at the whole objects list and not at one entry.
    Write("Templates/Two", R"({ "objects": [ { "name": "A" }, { "name": "B" } ] })");
    // The reference names an object that has a component, but none of the field's type.
    Write("Templates/WrongRef", R"({ "objects": [ { "id": "a", "name": "A", "components": [ { "type": "Probe" },
        { "type": "NeedsEverything", "fields": { "needed": { "ref": "a" } } } ] } ] })");
    try {
        AssetDatabase::LoadTemplate("Templates/Two");
        ADD_FAILURE() << "expected an AssetError";
    } catch (const AssetError& e) {
        EXPECT_EQ(e.Field(), "objects");
        EXPECT_NE(e.Expected().find("exactly one root"), std::string::npos);
    }
    // A reference of the wrong type is refused when the file loads, so no copy of it is ever
    // started.
    try {
        AssetDatabase::LoadTemplate("Templates/WrongRef");
        ADD_FAILURE() << "expected an AssetError";
    } catch (const AssetError& e) {
        EXPECT_NE(std::string(e.what()).find("WrongRef.json"), std::string::npos) << e.what();
        // Indexes count from 0: the Probe is components[0], so the faulty component is
        // components[1].
        EXPECT_EQ(e.Field(), "objects[0].components[1](NeedsEverything).fields.needed");
        EXPECT_NE(e.Expected().find("field's type"), std::string::npos) << e.what();
    }
    EXPECT_TRUE(World::AllObjects().empty());
    EXPECT_TRUE(Probe::Calls().empty());
}

TEST_F(MalformedAssetTest, NestingDeeperThanTheLimitIsRefusedWithoutWalkingIt) {
    // 30,000 nested children, and a field value nested 100,000 arrays deep: each is refused with
    // the file and where it got too deep, before anything recurses over it.
    std::string children = R"({ "objects": [ )";
    // Each round opens an object and its children array, two brackets, which the second loop
    // closes in the reverse order around the leaf.
    for (int i = 0; i < 30000; ++i) children += R"({ "name": "n", "children": [ )";
    children += R"({ "name": "leaf" })";
    for (int i = 0; i < 30000; ++i) children += " ] }";
    children += " ] }";
    std::string arrays = R"({ "objects": [ { "name": "A", "components": [ { "type": "Everything", "fields": { "f": )";
    // The innermost array is empty; the closing text ends fields, the component, its list, the
    // object, the objects list and the document.
    arrays += std::string(100000, '[') + std::string(100000, ']') + " } } ] } ] }";
    // The text is held by reference, so the large strings are not copied. Both strings are
    // declared outside the loop and outlive every Deep made from them.
    struct Deep {
        const char* name;
        const std::string& text;
        const char* fieldStart;
    };
    for (const Deep& d : {Deep{"children", children, "objects[0].children[0].children[0]"},
                          Deep{"arrays in a field", arrays, "objects[0].components[0].fields.f[0][0]"}}) {
        SCOPED_TRACE(d.name);
        Write("Scenes/Deep", d.text);
        try {
            AssetDatabase::LoadScene("Scenes/Deep");
            ADD_FAILURE() << "expected an AssetError";
        } catch (const AssetError& e) {
            EXPECT_NE(e.File().find("Deep.json"), std::string::npos);
            // rfind with position 0 can match only at the very start, so this is a starts-with
            // test: 0 for a match, npos otherwise.
            EXPECT_EQ(e.Field().rfind(d.fieldStart, 0), 0u) << e.Field();
            // The path must be shortened. Written out in full it would repeat children[0]
            // thousands of times.
            EXPECT_NE(e.Field().find("more levels"), std::string::npos) << e.Field();
            EXPECT_NE(e.Expected().find("at most 256 levels"), std::string::npos) << e.what();
        }
        EXPECT_TRUE(World::AllObjects().empty());
    }
    // Nesting within the limit loads.
    std::string fine = R"({ "objects": [ )";
    // Counting every brace and bracket, this text is 2 + 100 * 2 + 1 = 203 levels deep: the outer
    // object and list, two for each round, and the leaf. That stays under 256.
    for (int i = 0; i < 100; ++i) fine += R"({ "name": "n", "children": [ )";
    fine += R"({ "name": "leaf" })";
    for (int i = 0; i < 100; ++i) fine += " ] }";
    fine += " ] }";
    Write("Scenes/Fine", fine);
    AssetDatabase::LoadScene("Scenes/Fine");
    // The hundred nested objects and the leaf.
    EXPECT_EQ(World::AllObjects().size(), 101u);
}

}  // namespace
