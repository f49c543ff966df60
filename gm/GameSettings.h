// GameSettings: the game's local GM settings, set with the GM controller in the scene.
#pragma once

#include <string>

#include "engine/core/Serialization.h"

namespace ZorbetGM {

struct GameSettings {
    // The app's id in the iOS app store.
    std::string AppStoreId;
    // Keep unfinished progress records across launches.
    bool PersistentProgressEnabled = false;
    // Not part of the stored scene data.
    bool SubscriptionEnabled = false;
    bool LegacyMarketingEnabled = false;

    void Serialize(Engine::FieldVisitor& v) {
        v.Field("AppStoreId", AppStoreId);
        v.Field("PersistentProgressEnabled", PersistentProgressEnabled);
    }
};

}  // namespace ZorbetGM
