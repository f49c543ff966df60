// OpenUrl: opens an http or https address in the system browser. The browser is started without
// a shell (posix_spawnp of xdg-open with the address as its only argument); anything that is
// not a well-formed http(s) address is refused with an error on the engine log.
#pragma once

#include <functional>
#include <string>
#include <string_view>

namespace Engine {

// True when the opener accepted `url` (the browser's own success is not known).
bool OpenUrl(const std::string& url);

// http:// or https://, a host, and no white space or control characters.
bool IsOpenableUrl(std::string_view url);

// Replaces the launcher (tests, headless runs); an empty function restores xdg-open. The
// launcher is only called with addresses that passed IsOpenableUrl.
void SetUrlLauncher(std::function<bool(const std::string&)> launcher);

}  // namespace Engine
