/*
 * Tracks one active content and turns its events into manager events that carry the content type.
 * Initialize looks the content up, makes it active and listens to it; ContentOpened and
 * ContentClosed pass its events on, and the latter clears the active state. StartStep builds the
 * class lookup behind GetDefinition, which therefore finds nothing before Start.
 */
#include "navigation/ContentManagerBase.h"

#include <exception>

#include "engine/platform/Log.h"
#include "foundation/CoroutineController.h"

namespace ZorbetNavigation {

using Models::ContentBase;
using Models::ContentParams;

// Creates the selected variation empty, so definitions can be looked up or added before any are
// configured.
ContentManagerBase::ContentManagerBase(const char* logName) : _log(logName, ZorbetLog::DebugLevels::Info) {
    Variations.Set(SelectedVariation, ContentDefinitionDictionary{});
}

void ContentManagerBase::Serialize(Engine::FieldVisitor& v) { v.Field("Variations", Variations); }

ContentDefinitionDictionary& ContentManagerBase::Definitions() {
    std::string name = SelectedVariation;
    if (name.empty())
        _log.Error("Selected variation string is null or empty. Fallback to Default.");
    else if (!Variations.ContainsKey(name))
        _log.Error("Variation " + name + " definitions does not exist. Fallback to Default.");
    return Variations[SelectedVariation];
}

void ContentManagerBase::Start() {
    // StartStep throws on a duplicate class; the error is logged, and the entries added before it
    // stay usable.
    try {
        StartStep();
    } catch (const std::exception& e) {
        // The start step ends here, as an exception would end it.
        Engine::Log::Exception(Name() + " (" + TypeName() + ") start: " + e.what());
    }
}

void ContentManagerBase::StartStep() {
    for (auto& [type, content] : Definitions()) {
        ContentBase* c = content.Get();
        if (!c) continue;
        // The key is the object's real class, not ContentBase, so a class can stand for one
        // content type only. If A and B both map to MyPopup objects, the second one throws.
        std::type_index key(typeid(*c));
        if (_typeDictionary.count(key))
            throw std::invalid_argument("An item with the same key has already been added. Key: " + c->TypeName() +
                                        " (content types " + _typeDictionary.at(key) + " and " + type + ")");
        _typeDictionary.emplace(key, type);
    }
}

void ContentManagerBase::OnDestroy() { _alive.End(); }

// An existing entry is kept, not replaced. The class map used by GetDefinition is not updated
// here.
void ContentManagerBase::AddDefinition(const std::string& contentType, ContentBase* content,
                                       const std::string& variation) {
    if (!Variations.ContainsKey(variation)) {
        _log.Warning("Variation " + variation + " does not exist. Adding new.");
        Variations.Set(variation, ContentDefinitionDictionary{});
    }
    auto& defs = Variations[variation];
    if (!defs.ContainsKey(contentType))
        defs.Set(contentType, ContentRef(content));
    else
        _log.Error(contentType + " alreadys EXISTS in definitions!");
}

ContentBase* ContentManagerBase::Initialize(std::shared_ptr<ContentParams> params) {
    if (!params) {
        _log.Error("Content Params could NOT be found!");
        return nullptr;
    }
    auto& defs = Definitions();
    if (!defs.ContainsKey(params->ContentType) || !defs.At(params->ContentType)) {
        _log.Error("Content Definition could NOT be found!");
        return nullptr;
    }
    std::string type = params->ContentType;
    // Listeners of Opening still see the previous ActiveView; the new one is in place when
    // ActiveViewChanged is raised.
    Opening.Raise(type);
    ActiveParams = params;
    ActiveView.Reset(defs.At(type).Get());
    ActiveViewChanged.Raise(type);
    // Read back from the reference because a listener may have closed the content in the meantime.
    ContentBase* view = ActiveView.Get();
    if (!view) return nullptr;
    _contentOpenedSub = view->Opened.Listen([this] { ContentOpened(); });
    _contentClosedSub = view->Closed.Listen([this](bool isSuccess) { ContentClosed(isSuccess); });
    return view;
}

// Only announces the wish to close. ActiveView stays set until the view raises its own Closed and
// ContentClosed runs.
void ContentManagerBase::Close() {
    if (!Closing.Empty() && ActiveView) Closing.Raise(ActiveView->ContentType);
}

void ContentManagerBase::CloseAndDo(std::function<void()> onClosed) {
    if (!ActiveView) {
        if (onClosed) onClosed();
        return;
    }
    if (onClosed) _doAfterCloseAction = std::move(onClosed);
    // The token exists only once Subscribe returns, after the handler is built, so the handler
    // reads it through shared storage to remove itself after one run.
    auto token = std::make_shared<Engine::EventToken>(0);
    Engine::Liveness::Watch alive = _alive;
    *token = Closed.Subscribe([this, token, alive](std::string) {
        Closed.Unsubscribe(*token);
        // Postponed so the action runs outside the Closed event; the watch covers a manager
        // destroyed during the wait.
        ZorbetCoroutine::CoroutineController::DoAfterFixedUpdate([this, alive] {
            if (!alive.Alive()) return;
            auto action = _doAfterCloseAction;
            if (action) action();
            _doAfterCloseAction = nullptr;
        });
    });
    Close();
}

void ContentManagerBase::ContentOpened() {
    if (!ActiveView) {
        _log.Error("ActiveView is NULL!");
        return;
    }
    _contentOpenedSub.Reset();
    std::string type = ActiveParams ? ActiveParams->ContentType : ActiveView->ContentType;
    Opened.Raise(type);
    _log.Info("Content Opened: " + type);
}

void ContentManagerBase::ContentClosed(bool) {
    if (!ActiveView) {
        _log.Error("ActiveView is NULL!");
        return;
    }
    // The type is read while the view is still set. Everything is cleared before Closed is raised,
    // so a listener can open the next content without having it wiped afterwards.
    std::string type = ActiveView->ContentType;
    _contentClosedSub.Reset();
    ActiveView.Reset();
    ActiveParams.reset();
    Closed.Raise(type);
}

bool ContentManagerBase::CompareActiveContentType(const std::string& contentType) const {
    return ActiveView && ActiveView->ContentType == contentType;
}

}  // namespace ZorbetNavigation
