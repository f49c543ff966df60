/*
 * Shows an ImGui overlay with pages of debug options and a log tail on top of the game's picture.
 * While attached, it gathers SDL events into pending input, builds one ImGui frame in LateUpdate
 * from that input, and draws the finished frame in the render pipeline's overlay pass. Attach sets
 * up the context, the renderer backend and the three subscriptions; Detach takes them down again.
 * Opening and closing goes through SetOpen, which drops the built frame and, on closing, hands the
 * pointer and keyboard back to the game. The log is collected from construction on, whether or not
 * a window is attached.
 */
#include "engine/sdk/DebugConsole.h"

#include <SDL2/SDL.h>
#include <imgui.h>

#include <algorithm>
#include <cfloat>
#include <cstdio>
#include <cstring>

#include "engine/input/Input.h"
#include "engine/render/RenderPipeline.h"
#include "engine/render/Window.h"
#include "engine/sdk/ImGuiSdlRenderer.h"
#include "engine/time/FrameLoop.h"
#include "engine/time/Time.h"

namespace Engine::Sdk {

namespace {

constexpr const char* kFontPaths[] = {"/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf",
                                      "/usr/share/fonts/TTF/DejaVuSans.ttf", "/usr/share/fonts/dejavu/DejaVuSans.ttf"};

// ImGui counts left, right, middle as 0, 1, 2, while SDL numbers the middle button before the
// right one, so the values can't be passed straight through. -1 tells the caller to ignore the
// button.
int MouseIndex(Uint8 button) {
    switch (button) {
        case SDL_BUTTON_LEFT: return 0;
        case SDL_BUTTON_RIGHT: return 1;
        case SDL_BUTTON_MIDDLE: return 2;
        default: return -1;
    }
}

ImVec4 ChannelColour(LogChannel c) {
    switch (c) {
        case LogChannel::Info: return {0.85f, 0.85f, 0.85f, 1};
        case LogChannel::Warning: return {1.0f, 0.8f, 0.3f, 1};
        case LogChannel::Error:
        case LogChannel::Exception: return {1.0f, 0.4f, 0.4f, 1};
    }
    return {1, 1, 1, 1};
}

}  // namespace

DebugConsole& DebugConsole::Main() {
    static DebugConsole console;
    return console;
}

DebugConsole::DebugConsole() {
    _logSink = Log::AddSink([this](const LogEntry& entry) {
        // LogTail and ClearLog take the same lock, so an entry may arrive from another thread
        // while the console copies the log. Beyond LogLines entries the oldest are dropped.
        std::lock_guard<std::mutex> lock(_logMutex);
        _log.push_back(entry);
        while (_log.size() > LogLines) _log.pop_front();
    });
}

DebugConsole::~DebugConsole() {
    Detach();
    // The sink captured this, so it must be gone before the log members are destroyed.
    if (_logSink >= 0) Log::RemoveSink(_logSink);
}

void DebugConsole::AddOptionContainer(std::shared_ptr<DebugOptionContainer> container, const std::string& page) {
    if (!container) return;
    // A container is registered once: adding it again, even for another page, changes nothing.
    for (const Registered& r : _containers)
        if (r.container == container) return;
    _containers.push_back({std::move(container), page.empty() ? std::string(OptionsPage) : page});
}

void DebugConsole::RemoveOptionContainer(const DebugOptionContainer* container) {
    _containers.erase(std::remove_if(_containers.begin(), _containers.end(),
                                     [&](const Registered& r) { return r.container.get() == container; }),
                      _containers.end());
}

std::vector<std::string> DebugConsole::Pages() const {
    // The options page comes first even when it has no container; the others follow in order of
    // first registration. Containers on "B", "A", "B" give the options page, B, A.
    std::vector<std::string> pages{OptionsPage};
    for (const Registered& r : _containers)
        if (std::find(pages.begin(), pages.end(), r.page) == pages.end()) pages.push_back(r.page);
    return pages;
}

std::vector<DebugConsole::Category> DebugConsole::Categories(const std::string& page) {
    std::vector<Category> out;
    // A snapshot: a refresh may register or remove containers.
    auto containers = _containers;
    for (Registered& r : containers) {
        if (r.page != page) continue;
        for (const OptionInfo& o : r.container->Options()) {
            auto it = std::find_if(out.begin(), out.end(), [&](const Category& k) { return k.Name == o.Category; });
            if (it == out.end()) {
                out.push_back({o.Category, {}});
                // push_back may have moved the elements, so the iterator is taken anew.
                it = out.end() - 1;
            }
            it->Options.push_back(o);
        }
    }
    for (Category& k : out)
        std::stable_sort(k.Options.begin(), k.Options.end(), [](const OptionInfo& a, const OptionInfo& b) {
            // An option without a priority counts as 0, and the stable sort keeps ties in the
            // order the containers listed them: priorities 5, none, -1, none come out as -1, none,
            // none, 5.
            return a.SortPriority.value_or(0) < b.SortPriority.value_or(0);
        });
    return out;
}

void DebugConsole::SetOpen(bool open) {
    if (open == _open) return;
    _open = open;
    // The last built frame and its item boxes belong to the earlier state; Draw waits until
    // BuildFrame has made a new one.
    _frameReady = false;
    _itemRects.clear();
    if (!open) ReleaseCapture();
    _openChanged.Raise(open);
}

void DebugConsole::ReleaseCapture() {
    if (Input::OverlayCapturesPointer() || Input::OverlayCapturesKeyboard()) Input::SetOverlayCapture(false, false);
    // Button releases are not fed to the widgets while the console is closed, so a button still
    // held here would look stuck on reopening.
    for (int i = 0; i < 3; ++i) _mouseHeld[i] = _mousePressed[i] = false;
}

bool DebugConsole::Attach(Window& window) {
    if (_window == &window) return true;
    // Moving to another window starts over, because the context, font size and backend were made
    // for the old one.
    Detach();
    IMGUI_CHECKVERSION();
    _context = ImGui::CreateContext();
    ImGui::SetCurrentContext(_context);
    ImGuiIO& io = ImGui::GetIO();
    io.IniFilename = nullptr;  // no layout file written into the working folder
    io.LogFilename = nullptr;
    io.BackendPlatformName = "tumblewick_sdl_events";
    // KeyMap holds indices into io.KeysDown. FeedWidgets fills that array by SDL scancode, so
    // these entries must be scancodes too, not key symbols.
    io.KeyMap[ImGuiKey_Tab] = SDL_SCANCODE_TAB;
    io.KeyMap[ImGuiKey_LeftArrow] = SDL_SCANCODE_LEFT;
    io.KeyMap[ImGuiKey_RightArrow] = SDL_SCANCODE_RIGHT;
    io.KeyMap[ImGuiKey_UpArrow] = SDL_SCANCODE_UP;
    io.KeyMap[ImGuiKey_DownArrow] = SDL_SCANCODE_DOWN;
    io.KeyMap[ImGuiKey_PageUp] = SDL_SCANCODE_PAGEUP;
    io.KeyMap[ImGuiKey_PageDown] = SDL_SCANCODE_PAGEDOWN;
    io.KeyMap[ImGuiKey_Home] = SDL_SCANCODE_HOME;
    io.KeyMap[ImGuiKey_End] = SDL_SCANCODE_END;
    io.KeyMap[ImGuiKey_Insert] = SDL_SCANCODE_INSERT;
    io.KeyMap[ImGuiKey_Delete] = SDL_SCANCODE_DELETE;
    io.KeyMap[ImGuiKey_Backspace] = SDL_SCANCODE_BACKSPACE;
    io.KeyMap[ImGuiKey_Space] = SDL_SCANCODE_SPACE;
    io.KeyMap[ImGuiKey_Enter] = SDL_SCANCODE_RETURN;
    io.KeyMap[ImGuiKey_Escape] = SDL_SCANCODE_ESCAPE;
    io.KeyMap[ImGuiKey_KeyPadEnter] = SDL_SCANCODE_KP_ENTER;
    io.KeyMap[ImGuiKey_A] = SDL_SCANCODE_A;
    io.KeyMap[ImGuiKey_C] = SDL_SCANCODE_C;
    io.KeyMap[ImGuiKey_V] = SDL_SCANCODE_V;
    io.KeyMap[ImGuiKey_X] = SDL_SCANCODE_X;
    io.KeyMap[ImGuiKey_Y] = SDL_SCANCODE_Y;
    io.KeyMap[ImGuiKey_Z] = SDL_SCANCODE_Z;

    // Text sized for a phone-sized portrait output: 16 px at 960 pixels of height, more above.
    const float scale = std::max(1.0f, static_cast<float>(window.PixelHeight()) / 960.0f);
    bool fontLoaded = false;
    for (const char* path : kFontPaths) {
        // The file is probed first because ImGui can assert on a font file it cannot open. A path
        // that is missing or fails to load just leads to the next one.
        if (std::FILE* f = std::fopen(path, "rb")) {
            std::fclose(f);
            // A window 1920 pixels high has scale 2 and gets a 32 px font; one 720 high stays at
            // 16 px.
            fontLoaded = io.Fonts->AddFontFromFileTTF(path, 16.0f * scale) != nullptr;
            if (fontLoaded) break;
        }
    }
    if (!fontLoaded) io.Fonts->AddFontDefault();
    ImGui::StyleColorsDark();
    // ScaleAllSizes multiplies the current sizes, so it must run once per context; the fresh
    // context made above starts from unscaled ones.
    ImGui::GetStyle().ScaleAllSizes(scale);

    _window = &window;
    // Checked before anything subscribes. On failure Detach frees the context and clears the
    // window, so a later Attach can try again.
    if (!EnsureBackend()) {
        Detach();
        return false;
    }
    _framesBuilt = 0;
    _events = Window::SdlEvents().Listen([this](const SDL_Event& e) { HandleSdlEvent(e); });
    _frameSystem = FrameLoop::Main().AddSystem(FramePhase::LateUpdate, [this] { BuildFrame(); });
    _overlayPass = RenderPipeline::Main().AddOverlayPass([this](Painter&) { Draw(); });
    return true;
}

bool DebugConsole::EnsureBackend() {
    if (!_window || !_context) return false;
    SDL_Renderer* r = _window->Renderer();
    // The usual path on each frame: same renderer, nothing to remake.
    if (_backend && _backend->Renderer() == r) return _backend->Ready();
    // A new renderer (the headless target was remade): the old one took its textures along.
    if (_backend) _backend->Abandon();
    _backend.reset();
    ImGui::SetCurrentContext(_context);
    _backend = std::make_unique<ImGuiSdlRenderer>(r);
    return _backend->Ready();
}

void DebugConsole::Detach() {
    // The callbacks go first, so none can run on a context or backend that is being torn down.
    _events.Reset();
    _frameSystem.Reset();
    _overlayPass.Reset();
    if (_context) {
        ImGui::SetCurrentContext(_context);
        // The window that made the renderer is gone: its textures went with it.
        if (_backend && Window::Main() != _window) _backend->Abandon();
        // The backend goes while its context still exists and is current; only then is the context
        // destroyed.
        _backend.reset();
        ImGui::DestroyContext(_context);
        _context = nullptr;
    }
    // A console that was never attached leaves the input capture alone.
    if (_window) ReleaseCapture();
    _window = nullptr;
    _frameReady = false;
    _itemRects.clear();
    _fingers.clear();
}

void DebugConsole::HandleSdlEvent(const SDL_Event& e) {
    // Toggling is looked at even while the console is closed, since that is how it opens. Events
    // that HandleToggle consumes, finger events among them, do not reach the widgets.
    if (HandleToggle(e)) return;
    if (!_open || !_context) return;
    FeedWidgets(e);
}

bool DebugConsole::HandleToggle(const SDL_Event& e) {
    switch (e.type) {
        case SDL_KEYDOWN:
            // Key repeats are skipped, so holding F1 toggles once.
            if (e.key.keysym.sym == SDLK_F1 && !e.key.repeat) {
                Toggle();
                return true;
            }
            return false;
        case SDL_FINGERDOWN:
            // SDL can synthesize touches from the mouse; those don't count as fingers.
            if (e.tfinger.touchId != SDL_MOUSE_TOUCHID) {
                _fingers.insert(e.tfinger.fingerId);
                // The third finger toggles and a fourth does nothing more. The flag clears when
                // the last finger lifts, so lifting one of three and putting it back does not
                // toggle again.
                if (_fingers.size() >= 3 && !_gestureToggled) {
                    _gestureToggled = true;
                    Toggle();
                }
            }
            return true;
        case SDL_FINGERUP:
            if (e.tfinger.touchId != SDL_MOUSE_TOUCHID) {
                _fingers.erase(e.tfinger.fingerId);
                if (_fingers.empty()) _gestureToggled = false;
            }
            return true;
        default:
            return false;
    }
}

void DebugConsole::SetMouseFromWindow(int x, int y) {
    float fx = static_cast<float>(x), fy = static_cast<float>(y);
    // Mouse events come in window units, while the ImGui frame is laid out in pixels. In a window
    // 400 units wide with 800 pixels, x = 100 becomes 200. Without a usable window size the
    // position stays unscaled.
    if (SDL_Window* w = _window ? _window->NativeWindow() : nullptr) {
        int ww = 0, wh = 0;
        SDL_GetWindowSize(w, &ww, &wh);
        if (ww > 0 && wh > 0) {
            fx *= static_cast<float>(_window->PixelWidth()) / static_cast<float>(ww);
            fy *= static_cast<float>(_window->PixelHeight()) / static_cast<float>(wh);
        }
    }
    _mouseX = fx;
    _mouseY = fy;
}

void DebugConsole::FeedWidgets(const SDL_Event& e) {
    ImGui::SetCurrentContext(_context);
    ImGuiIO& io = ImGui::GetIO();
    switch (e.type) {
        case SDL_MOUSEMOTION:
            SetMouseFromWindow(e.motion.x, e.motion.y);
            break;
        case SDL_MOUSEBUTTONDOWN:
        case SDL_MOUSEBUTTONUP: {
            int i = MouseIndex(e.button.button);
            if (i < 0) break;
            SetMouseFromWindow(e.button.x, e.button.y);
            const bool down = e.type == SDL_MOUSEBUTTONDOWN;
            _mouseHeld[i] = down;
            // Remembered until the next BuildFrame, so a press and release that both arrive
            // between two frames still shows as down for one frame and counts as a click.
            if (down) _mousePressed[i] = true;
            break;
        }
        case SDL_MOUSEWHEEL:
            // Summed because several wheel events can arrive in one frame; BuildFrame takes the
            // total and resets it.
            _wheel += static_cast<float>(e.wheel.y);
            break;
        case SDL_TEXTINPUT:
            io.AddInputCharactersUTF8(e.text.text);
            break;
        case SDL_KEYDOWN:
        case SDL_KEYUP: {
            const int sc = e.key.keysym.scancode;
            if (sc >= 0 && sc < static_cast<int>(IM_ARRAYSIZE(io.KeysDown))) io.KeysDown[sc] = e.type == SDL_KEYDOWN;
            const SDL_Keymod mod = static_cast<SDL_Keymod>(e.key.keysym.mod);
            io.KeyShift = (mod & KMOD_SHIFT) != 0;
            io.KeyCtrl = (mod & KMOD_CTRL) != 0;
            io.KeyAlt = (mod & KMOD_ALT) != 0;
            io.KeySuper = (mod & KMOD_GUI) != 0;
            break;
        }
        case SDL_WINDOWEVENT:
            // -1 marks a pointer outside the window; BuildFrame turns it into ImGui's "no mouse"
            // position, so nothing stays hovered.
            if (e.window.event == SDL_WINDOWEVENT_LEAVE) _mouseX = _mouseY = -1;
            // The release may go to another window once focus is lost, so the buttons are let go
            // here.
            if (e.window.event == SDL_WINDOWEVENT_FOCUS_LOST)
                for (int i = 0; i < 3; ++i) _mouseHeld[i] = false;
            break;
        default:
            break;
    }
}

void DebugConsole::BuildFrame() {
    // EnsureBackend comes last, so a closed console does no renderer work. It runs on each open
    // frame because the window's renderer can be remade at any time.
    if (!_open || !_context || !EnsureBackend()) {
        _frameReady = false;
        return;
    }
    ImGui::SetCurrentContext(_context);
    ImGuiIO& io = ImGui::GetIO();
    io.DisplaySize = ImVec2(static_cast<float>(_window->PixelWidth()), static_cast<float>(_window->PixelHeight()));
    io.DisplayFramebufferScale = ImVec2(1, 1);
    const float dt = Time::UnscaledDeltaTime();
    // ImGui needs a positive time step, so a frame with no elapsed time counts as 1/60 s.
    io.DeltaTime = dt > 0 ? dt : 1.0f / 60.0f;
    io.MousePos = _mouseX < 0 ? ImVec2(-FLT_MAX, -FLT_MAX) : ImVec2(_mouseX, _mouseY);
    for (int i = 0; i < 3; ++i) {
        io.MouseDown[i] = _mouseHeld[i] || _mousePressed[i];
        _mousePressed[i] = false;
    }
    io.MouseWheel = _wheel;
    _wheel = 0;

    ImGui::NewFrame();
    _itemRects.clear();
    // Button clicks are gathered here while drawing and run after ImGui::Render.
    std::vector<std::function<void()>> actions;
    const ImVec2 size(io.DisplaySize.x, io.DisplaySize.y * 0.62f);
    ImGui::SetNextWindowPos(ImVec2(0, 0), ImGuiCond_Always);
    ImGui::SetNextWindowSize(size, ImGuiCond_Always);
    ImGui::SetNextWindowBgAlpha(0.92f);
    if (ImGui::Begin(WindowTitle, nullptr, ImGuiWindowFlags_NoMove | ImGuiWindowFlags_NoResize | ImGuiWindowFlags_NoCollapse)) {
        if (ImGui::BeginTabBar("pages")) {
            for (const std::string& page : Pages())
                if (ImGui::BeginTabItem(page.c_str())) {
                    DrawOptions(page, actions);
                    ImGui::EndTabItem();
                }
            if (ImGui::BeginTabItem("Log")) {
                DrawLog();
                ImGui::EndTabItem();
            }
            ImGui::EndTabBar();
        }
    }
    // End must match Begin even when Begin returns false, unlike the tab calls above, whose End
    // belongs inside the if.
    ImGui::End();
    ImGui::Render();
    _frameReady = true;
    ++_framesBuilt;
    // ImGui has settled these flags for this frame's input, so the game's input is held back only
    // while the overlay wants it.
    Input::SetOverlayCapture(io.WantCaptureMouse, io.WantCaptureKeyboard);
    // Outside the ImGui frame: an action may close the console, register options or quit.
    for (auto& a : actions)
        if (a) a();
}

void DebugConsole::DrawOptions(const std::string& page, std::vector<std::function<void()>>& actions) {
    ImGui::BeginChild("options");
    auto record = [this](const std::string& name) {
        ImVec2 a = ImGui::GetItemRectMin(), b = ImGui::GetItemRectMax();
        // Reads the box of the item drawn last, so it must be called right after that item; for a
        // label this is the value text. Boxes are keyed by display name, and of two equal names
        // the later one drawn stays.
        _itemRects[name] = ItemBox{a.x, a.y, b.x - a.x, b.y - a.y};
    };
    int id = 0;
    for (const Category& category : Categories(page)) {
        // Options under a collapsed header are not drawn and so have no box.
        if (!ImGui::CollapsingHeader(category.Name.c_str(), ImGuiTreeNodeFlags_DefaultOpen)) continue;
        for (const OptionInfo& o : category.Options) {
            // ImGui derives a widget's identity from its label; the number keeps options with
            // equal names apart.
            ImGui::PushID(++id);
            switch (o.Kind) {
                case OptionKind::Label: {
                    const std::string value = o.ValueText();
                    ImGui::TextDisabled("%s", o.DisplayName.c_str());
                    ImGui::SameLine();
                    // The "%s" keeps percent signs in the option's text from being read as format
                    // codes.
                    ImGui::TextWrapped("%s", value.c_str());
                    record(o.DisplayName);
                    break;
                }
                case OptionKind::IntegerField: {
                    long long value = o.GetInteger ? o.GetInteger() : 0;
                    // An increment below 1 is raised to 1, so the buttons always change the value.
                    // An increment of 5 gives steps of 5 and 50, the larger one with Ctrl held.
                    const long long step = std::max(1LL, static_cast<long long>(o.Increment));
                    const long long fast = step * 10;
                    if (ImGui::InputScalar(o.DisplayName.c_str(), ImGuiDataType_S64, &value, &step, &fast, "%lld"))
                        o.SetIntegerValue(value);
                    record(o.DisplayName);
                    break;
                }
                case OptionKind::TextField: {
                    // Room for 511 bytes and the terminator; snprintf cuts longer text. The buffer
                    // is refilled from the option on each frame, and the edited text is handed
                    // over when Enter is pressed.
                    char buffer[512];
                    std::snprintf(buffer, sizeof buffer, "%s", o.ValueText().c_str());
                    if (ImGui::InputText(o.DisplayName.c_str(), buffer, sizeof buffer, ImGuiInputTextFlags_EnterReturnsTrue) &&
                        o.SetText)
                        o.SetText(buffer);
                    record(o.DisplayName);
                    break;
                }
                case OptionKind::Button:
                    if (ImGui::Button(o.DisplayName.c_str())) actions.push_back(o.Invoke);
                    record(o.DisplayName);
                    break;
            }
            ImGui::PopID();
        }
    }
    ImGui::EndChild();
}

void DebugConsole::DrawLog() {
    ImGui::BeginChild("log", ImVec2(0, 0), false, ImGuiWindowFlags_HorizontalScrollbar);
    // LogTail returns a copy, so the log lock is not held while drawing; a message logged
    // meanwhile would otherwise block on it.
    for (const LogEntry& e : LogTail()) {
        ImGui::PushStyleColor(ImGuiCol_Text, ChannelColour(e.channel));
        ImGui::TextUnformatted(e.text.c_str());
        ImGui::PopStyleColor();
    }
    // Follow the newest line unless the reader scrolled up.
    if (ImGui::GetScrollY() >= ImGui::GetScrollMaxY() - 1) ImGui::SetScrollHereY(1.0f);
    ImGui::EndChild();
}

void DebugConsole::Draw() {
    if (!_open || !_frameReady || !_context || !_backend) return;
    // The window or its renderer may have changed since BuildFrame. The backend then belongs to
    // the old renderer, so this frame is skipped and the next BuildFrame remakes it.
    if (Window::Main() != _window || _window->Renderer() != _backend->Renderer()) return;
    ImGui::SetCurrentContext(_context);
    // The draw data stays valid until the next ImGui::NewFrame, so the same built frame can be
    // drawn more than once.
    _backend->Render(ImGui::GetDrawData());
}

std::vector<LogEntry> DebugConsole::LogTail() const {
    std::lock_guard<std::mutex> lock(_logMutex);
    return {_log.begin(), _log.end()};
}

void DebugConsole::ClearLog() {
    std::lock_guard<std::mutex> lock(_logMutex);
    _log.clear();
}

std::optional<DebugConsole::ItemBox> DebugConsole::ItemRect(const std::string& displayName) const {
    auto it = _itemRects.find(displayName);
    // Boxes come from the last built frame, so an option on a page not showing, or any option
    // while the console is closed, gives none.
    if (it == _itemRects.end()) return std::nullopt;
    return it->second;
}

}  // namespace Engine::Sdk
