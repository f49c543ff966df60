// Template: a parsed, checked asset file and its objects, as AssetDatabase reads them and
// Instantiate copies them. Not part of the world. The objects keep their transforms and
// component fields as JSON until a copy is made.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine/assets/DataAsset.h"
#include "engine/core/Object.h"

namespace Engine {

// One object of a parsed asset file (or of a live hierarchy written for copying).
struct TemplateObject {
    std::string id;            // empty when nothing refers to it
    std::string name = "SceneObject";
    bool active = true;
    int layer = 0;
    std::string tag = "Untagged";
    nlohmann::json transform;  // Transform fields (null: identity)
    struct ComponentData {
        std::string type;
        bool enabled = true;
        nlohmann::json fields;  // object of field name -> value
    };
    std::vector<ComponentData> components;
    std::vector<TemplateObject> children;
    std::string fieldPath;     // where it sits in its file, for error messages
};

// A parsed, checked asset file. Not part of the world: Instantiate makes live copies of it.
struct Template {
    std::string path;          // the asset path it was loaded from ("Templates/Rope"), or empty
    std::string file;          // file name for messages
    std::string sceneName;     // "name" of the file (scenes)
    std::vector<TemplateObject> roots;

    // Objects and assets outside the file that a copy of a live hierarchy keeps pointing at
    // (written as { "external": index }).
    struct External {
        Object* object = nullptr;
        std::weak_ptr<void> token;
        std::string componentType;
        std::shared_ptr<DataAsset> asset;
        std::shared_ptr<const Template> templ;
    };
    std::vector<External> externals;

    const TemplateObject& Root() const { return roots.at(0); }
};

}  // namespace Engine
