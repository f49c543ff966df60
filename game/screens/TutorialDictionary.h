// TutorialDictionary: the scene's map from a gesture to the tutorial that shows it, stored as the
// parallel "m_keys" (names or numbers) and "m_values" (references) arrays of a serializable map.
// The arrays are kept as read, because the references in them are wired after reading.
#pragma once

#include <string_view>
#include <vector>

#include "engine/assets/AssetDatabase.h"
#include "engine/core/Serialization.h"
#include "game/screens/TutorialBase.h"
#include "game/screens/TutorialType.h"

namespace Game::Scripts::Utility::Tutorials {


class TutorialDictionary {
public:
    // The live tutorial for `type`, or null (no entry, or its object is gone).
    TutorialBase* Find(TutorialType type) const {
        for (std::size_t i = 0; i < m_keys.size() && i < m_values.size(); ++i)
            if (m_keys[i] == type) return m_values[i].Get();
        return nullptr;
    }
    void Set(TutorialType type, TutorialBase* tutorial) {
        for (std::size_t i = 0; i < m_keys.size() && i < m_values.size(); ++i)
            if (m_keys[i] == type) {
                m_values[i].Reset(tutorial);
                return;
            }
        m_keys.push_back(type);
        m_values.emplace_back(tutorial);
    }
    std::size_t Count() const { return m_keys.size(); }

    void VisitField(Engine::FieldVisitor& v, std::string_view name) {
        if (!v.BeginRecord(name)) return;
        std::size_t size = m_keys.size();
        if (v.BeginList("m_keys", size)) {
            if (v.IsReading()) m_keys.resize(size);
            for (auto& key : m_keys) Engine::EnumField(v, {}, key, TutorialTypeNames());
            v.EndList();
        }
        v.Field("m_values", m_values);
        if (v.IsReading() && m_keys.size() != m_values.size()) v.Fail("m_values", "as many values as keys");
        v.EndRecord();
    }

private:
    std::vector<TutorialType> m_keys;
    std::vector<Engine::ObjectRef<TutorialBase>> m_values;
};

}  // namespace Game::Scripts::Utility::Tutorials
