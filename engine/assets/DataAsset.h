// DataAsset: a shared data object stored in its own asset file and referenced by path from
// scenes, levels and templates (for example the rope budget counter). One instance per path.
#pragma once

#include <string>

#include "engine/core/Object.h"
#include "engine/core/Serialization.h"

namespace Engine {

class DataAsset : public Object {
public:
    virtual void Serialize(FieldVisitor&) {}
    // The path it was loaded from ("Data/RopeAmount"), empty for one made in code.
    const std::string& AssetPath() const { return _assetPath; }
    void SetAssetPath(std::string p) { _assetPath = std::move(p); }

private:
    std::string _assetPath;
};

}  // namespace Engine
