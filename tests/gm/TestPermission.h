// A device that asks for the tracking permission, for tests: the dialog's answer comes when the
// test gives it.
#pragma once

#include <utility>
#include <vector>

#include "engine/platform/TrackingPermission.h"

namespace GmTest {

class TestPermission final : public Engine::TrackingPermission {
public:
    explicit TestPermission(Engine::TrackingPermissionStatus s = Engine::TrackingPermissionStatus::NotDetermined)
        : status(s) {}
    Engine::TrackingPermissionStatus Status() const override { return status; }
    void Request(Answer answer) override {
        ++requests;
        pending.push_back(std::move(answer));
    }
    // The player answers the dialog.
    void Answer(Engine::TrackingPermissionStatus s) {
        status = s;
        for (auto& a : std::exchange(pending, {})) a(s);
    }

    Engine::TrackingPermissionStatus status;
    int requests = 0;
    std::vector<Engine::TrackingPermission::Answer> pending;
};

}  // namespace GmTest
