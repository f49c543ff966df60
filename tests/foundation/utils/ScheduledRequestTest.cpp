// A web request awaited by a task of the keyed scheduler resumes that task on the main thread,
// during a frame, once the transfer has ended (here: refused by a loopback port nobody serves).
#include <gtest/gtest.h>

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <thread>

#include "engine/platform/HttpClient.h"
#include "foundation/CoroutineController.h"
#include "tests/support/EngineTest.h"

namespace {

int UnusedPort() {
    int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    socklen_t len = sizeof addr;
    getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
    close(fd);
    return ntohs(addr.sin_port);
}

Engine::Routine Report(std::string url, int& code, std::thread::id& thread) {
    Engine::WebForm form;
    form.AddField("gameId", 1);
    auto request = Engine::HttpRequest::Post(url, form);
    request->SetTimeout(10);
    auto done = co_await request;
    code = done->TransportCode();
    thread = std::this_thread::get_id();
}

class ScheduledRequestTest : public TestSupport::EngineTest {};

TEST_F(ScheduledRequestTest, KeyedTaskResumesAfterTheCompletion) {
    int code = -1;
    std::thread::id thread;
    const std::string url = "http://127.0.0.1:" + std::to_string(UnusedPort()) + "/initialize";
    ZorbetCoroutine::CoroutineController::StartCoroutine(
        ZorbetCoroutine::RoutineKind(Report(url, code, thread), "ScheduledRequestTest", "Report"));
    // The scheduler's wrapper starts the routine on the next frame; then the transfer runs.
    for (int i = 0; i < 3 && code == -1; ++i) {
        Frames(1);
        ASSERT_TRUE(Engine::HttpClient::WaitForTransfers(20));
    }
    Frames(1);
    EXPECT_EQ(code, 7);  // could not connect
    EXPECT_EQ(thread, std::this_thread::get_id());
    EXPECT_FALSE(ZorbetCoroutine::CoroutineController::IsCoroutineRunning("ScheduledRequestTestReport"));
}

}  // namespace
