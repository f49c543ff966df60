// DebugConsole: the in-game debug console, drawn with Dear ImGui over the game in the same window
// (or the headless target). F1 or three fingers down at once open and close it.
//
// Its pages (tabs): "Options" and any other page the option containers registered with it name
// (DebugOptionContainer: labels, number and text fields, buttons, grouped by category), then
// "Log", the last lines of the engine log. On a page, members are grouped by category in the order
// categories first appear (over the page's containers in registration order); within a category
// they go by sort priority (none counts as 0), equal priorities in declaration order.
//
// Attach() binds it to the window: it reads the window's SDL events, builds its frame in the
// LateUpdate phase and draws in an overlay pass of the render pipeline, after the game's UI.
// While it is open and wants the pointer or the keyboard (ImGui's WantCaptureMouse and
// WantCaptureKeyboard of its last frame), the game's input does not get those SDL events
// (Input::SetOverlayCapture). Buttons run their action after the console's frame is built,
// never from inside it. Main thread only.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "engine/core/Event.h"
#include "engine/platform/Log.h"
#include "engine/sdk/DebugOptionContainer.h"

struct ImGuiContext;
union SDL_Event;

namespace Engine {
class Window;
}

namespace Engine::Sdk {

class ImGuiSdlRenderer;

class DebugConsole {
public:
    static constexpr std::size_t LogLines = 200;  // lines of the engine log kept for the log page
    static constexpr const char* WindowTitle = "Debug Console";
    static constexpr const char* OptionsPage = "Options";

    static DebugConsole& Main();
    DebugConsole();
    ~DebugConsole();
    DebugConsole(const DebugConsole&) = delete;
    DebugConsole& operator=(const DebugConsole&) = delete;

    // Option containers, shown on `page` (a tab of its own unless it is "Options"). A container
    // is registered once.
    void AddOptionContainer(std::shared_ptr<DebugOptionContainer> container, const std::string& page = OptionsPage);
    void RemoveOptionContainer(const DebugOptionContainer* container);
    std::size_t OptionContainerCount() const { return _containers.size(); }

    struct Category {
        std::string Name;
        std::vector<OptionInfo> Options;
    };
    // What a page shows, in its order (refreshes its dynamic containers).
    std::vector<Category> Categories(const std::string& page = OptionsPage);
    // The pages of options: "Options" first, then the others in the order first named.
    std::vector<std::string> Pages() const;

    bool IsOpen() const { return _open; }
    void SetOpen(bool open);
    void Toggle() { SetOpen(!_open); }
    Event<bool>& OpenChanged() { return _openChanged; }

    // Binds the console to the window (ImGui context, font, render back end, input); false with
    // a logged error when the back end cannot be made. Detach() undoes it (also done by the
    // destructor); the window must outlive the attachment or be detached first.
    bool Attach(Window& window);
    void Detach();
    bool Attached() const { return _window != nullptr; }

    // The last lines of the engine log, oldest first.
    std::vector<LogEntry> LogTail() const;
    // Empties the log page; it fills again with the lines logged from then on.
    void ClearLog();

    // Where the widget showing `displayName` was drawn in the console's last frame, in output
    // pixels (for scripted input and tests); none when it was not drawn.
    struct ItemBox {
        float x = 0, y = 0, w = 0, h = 0;  // output pixels, origin top-left
    };
    std::optional<ItemBox> ItemRect(const std::string& displayName) const;
    // Frames the console has built since it was attached (it builds none while closed).
    long FramesBuilt() const { return _framesBuilt; }

    // One SDL event (the window's event stream calls this once attached).
    void HandleSdlEvent(const SDL_Event& e);

private:
    void BuildFrame();
    void Draw();
    void DrawOptions(const std::string& page, std::vector<std::function<void()>>& actions);
    void DrawLog();
    void ReleaseCapture();
    bool EnsureBackend();
    // F1 and a three-finger touch open and close the console; true when the event was one of
    // those (finger touches are never passed on to the console's widgets).
    bool HandleToggle(const SDL_Event& e);
    // Mouse, wheel, text and key events for the open console's widgets.
    void FeedWidgets(const SDL_Event& e);
    // The mouse position from window coordinates, in output pixels (they differ on high-density
    // displays).
    void SetMouseFromWindow(int x, int y);

    struct Registered {
        std::shared_ptr<DebugOptionContainer> container;
        std::string page;
    };
    std::vector<Registered> _containers;
    bool _open = false;
    Event<bool> _openChanged;

    Window* _window = nullptr;
    ImGuiContext* _context = nullptr;
    std::unique_ptr<ImGuiSdlRenderer> _backend;
    Subscription _events, _frameSystem, _overlayPass;
    bool _frameReady = false;
    long _framesBuilt = 0;

    // Mouse buttons: held now, and pressed since the last frame (so a press and release between
    // two frames still reads as a click).
    bool _mouseHeld[3] = {false, false, false};
    bool _mousePressed[3] = {false, false, false};
    float _mouseX = -1, _mouseY = -1;
    float _wheel = 0;
    std::set<std::int64_t> _fingers;  // SDL_FingerID
    bool _gestureToggled = false;

    std::map<std::string, ItemBox> _itemRects;

    mutable std::mutex _logMutex;
    std::deque<LogEntry> _log;
    int _logSink = -1;
};

}  // namespace Engine::Sdk
