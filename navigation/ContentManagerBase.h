// ContentManagerBase: owns the contents of one kind. Knows which content component stands for
// which content type (per UI variation; the selected variation is "Default"), makes one content
// the active one at a time, and reports Opening, ActiveViewChanged, Opened, Closing and Closed
// with the content type. Definitions are configured in the scene as maps of m_keys/m_values:
//
//   "Variations": { "m_keys": ["Default"],
//                   "m_values": [ { "m_keys": ["MainMenuPanel"], "m_values": [ { "ref": "menu:MyPanel" } ] } ] }
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <typeindex>
#include <unordered_map>

#include "engine/core/Liveness.h"
#include "engine/core/Component.h"
#include "engine/core/Event.h"
#include "engine/core/Object.h"
#include "foundation/SerializableDictionary.h"
#include "foundation/ZorLog.h"
#include "navigation/ContentBase.h"

namespace ZorbetNavigation {

// A reference to a content component as a map value. Copies share one reference, so the map can
// copy its values while the scene loader is still wiring references.
class ContentRef {
public:
    ContentRef() : _ref(std::make_shared<Engine::ObjectRef<Models::ContentBase>>()) {}
    ContentRef(Models::ContentBase* content) : ContentRef() { _ref->Reset(content); }
    Models::ContentBase* Get() const { return _ref->Get(); }
    Models::ContentBase* operator->() const { return Get(); }
    explicit operator bool() const { return Get() != nullptr; }
    bool operator==(const ContentRef& o) const { return Get() == o.Get(); }
    void VisitField(Engine::FieldVisitor& v, std::string_view name) { v.Reference(name, *_ref); }

private:
    std::shared_ptr<Engine::ObjectRef<Models::ContentBase>> _ref;
};

using ContentDefinitionDictionary = ZorbetUtils::SerializableDictionary<std::string, ContentRef>;
using UiVariationsDictionary = ZorbetUtils::SerializableDictionary<std::string, ContentDefinitionDictionary>;

class ContentManagerBase : public Engine::Component {
public:
    using ContentEvent = Engine::Event<std::string>;

    void Serialize(Engine::FieldVisitor& v) override;
    void Start() final;
    void OnDestroy() override;

    UiVariationsDictionary Variations;
    std::shared_ptr<Models::ContentParams> ActiveParams;
    Engine::ObjectRef<Models::ContentBase> ActiveView;

    ContentEvent Opening;
    ContentEvent Opened;
    ContentEvent Closing;
    ContentEvent Closed;
    ContentEvent ActiveViewChanged;

    // The selected variation's definitions.
    ContentDefinitionDictionary& Definitions();
    template <typename T>
    T* GetDefinition() {
        auto it = _typeDictionary.find(std::type_index(typeid(T)));
        if (it == _typeDictionary.end()) return nullptr;
        auto& defs = Definitions();
        if (!defs.ContainsKey(it->second)) return nullptr;
        return dynamic_cast<T*>(defs.At(it->second).Get());
    }
    void AddDefinition(const std::string& contentType, Models::ContentBase* content, const std::string& variation);

    virtual Models::ContentBase* Initialize(std::shared_ptr<Models::ContentParams> params);
    virtual void Close();
    void CloseAndDo(std::function<void()> onClosed);
    virtual void ContentOpened();
    virtual void ContentClosed(bool isSuccess);
    bool CompareActiveContentType(const std::string& contentType) const;

    // The selected variation's name.
    static constexpr const char* SelectedVariation = "Default";

protected:
    explicit ContentManagerBase(const char* logName);
    // The start step: fills the class map from the definitions.
    virtual void StartStep();

    ZorbetLog::ZorLog _log;

private:
    std::unordered_map<std::type_index, std::string> _typeDictionary;
    std::function<void()> _doAfterCloseAction;
    Engine::Subscription _contentOpenedSub;
    Engine::Subscription _contentClosedSub;
    Engine::Liveness _alive;
};

}  // namespace ZorbetNavigation
