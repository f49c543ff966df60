/*
 * Checks an address and hands it to a replaceable launcher or, when none is set, to xdg-open
 * started as a child process. OpenUrl refuses whatever IsOpenableUrl rejects before either route
 * is taken. The launcher is shared state behind a mutex, and OpenUrl calls a copy of it after
 * unlocking.
 */
#include "engine/platform/OpenUrl.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

#include <cstring>
#include <mutex>
#include <thread>

#include "engine/platform/Log.h"

extern char** environ;

namespace Engine {

namespace {

std::mutex& LauncherMutex() {
    static std::mutex m;
    return m;
}
std::function<bool(const std::string&)>& Launcher() {
    static std::function<bool(const std::string&)> launcher;
    return launcher;
}

bool StartsWithNoCase(std::string_view text, std::string_view prefix) {
    if (text.size() < prefix.size()) return false;
    for (std::size_t i = 0; i < prefix.size(); ++i) {
        char c = text[i];
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        if (c != prefix[i]) return false;
    }
    return true;
}

// Starts xdg-open with the address as its one argument; no shell is involved.
bool SpawnBrowser(const std::string& url) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    std::string program = "xdg-open";
    char* argv[] = {program.data(), const_cast<char*>(url.c_str()), nullptr};
    pid_t pid = 0;
    // posix_spawnp returns the error number instead of setting errno, hence strerror(rc) below.
    int rc = posix_spawnp(&pid, program.c_str(), &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0) {
        Log::Error("OpenUrl: xdg-open could not be started (" + std::string(std::strerror(rc)) + ")");
        return false;
    }
    // Reap the opener when it ends so it does not linger as a zombie.
    std::thread([pid] {
        // waitpid blocks until the opener ends, so it runs on a detached thread and OpenUrl
        // returns at once.
        int status = 0;
        waitpid(pid, &status, 0);
    }).detach();
    return true;
}

}  // namespace

bool IsOpenableUrl(std::string_view url) {
    std::size_t schemeLength;
    if (StartsWithNoCase(url, "https://"))
        schemeLength = 8;
    else if (StartsWithNoCase(url, "http://"))
        schemeLength = 7;
    else
        return false;
    for (unsigned char c : url)
        if (c <= 0x20 || c == 0x7F) return false;
    std::string_view rest = url.substr(schemeLength);
    std::size_t hostEnd = rest.find_first_of("/?#");
    std::string_view authority = rest.substr(0, hostEnd);
    // Anything up to the last @ is user information: "user:pw@host:80" gives "host:80", and the
    // next step cuts the port to leave "host".
    std::size_t at = authority.rfind('@');
    std::string_view host = at == std::string_view::npos ? authority : authority.substr(at + 1);
    // A bracketed IPv6 host such as "[::1]:80" has colons of its own and is kept whole; ":80"
    // becomes empty and is refused.
    if (!host.empty() && host.front() != '[') host = host.substr(0, host.find(':'));
    return !host.empty();
}

bool OpenUrl(const std::string& url) {
    if (!IsOpenableUrl(url)) {
        Log::Error("OpenUrl: refused \"" + url + "\": only http and https addresses with a host are opened");
        return false;
    }
    std::function<bool(const std::string&)> launcher;
    {
        std::lock_guard<std::mutex> lock(LauncherMutex());
        launcher = Launcher();
    }
    return launcher ? launcher(url) : SpawnBrowser(url);
}

void SetUrlLauncher(std::function<bool(const std::string&)> launcher) {
    std::lock_guard<std::mutex> lock(LauncherMutex());
    Launcher() = std::move(launcher);
}

}  // namespace Engine
