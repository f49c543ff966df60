// ExtensionMethods: lets a coroutine wait for a sent web request; it resumes on the main thread.
//
//   auto done = co_await ZorbetGM::Utils::GetAwaiter(request->Send());
#pragma once

#include <memory>

#include "engine/platform/HttpClient.h"

namespace ZorbetGM::Utils {

inline Engine::HttpAwaiter GetAwaiter(std::shared_ptr<Engine::HttpRequest> operation) {
    return Engine::HttpAwaiter(std::move(operation));
}

}  // namespace ZorbetGM::Utils
