// The HTTP client against small servers on 127.0.0.1 (plain HTTP, and HTTPS with a certificate
// made for the test). Frames run on the manual clock; the only real waiting is for the worker to
// finish a transfer (HttpClient::WaitForTransfers), never a sleep.
#include <httplib.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "engine/platform/HttpClient.h"
#include "engine/platform/MainThread.h"
#include "engine/time/Time.h"
#include "tests/support/EngineTest.h"
#include "tests/support/TempDir.h"

using Engine::HttpClient;
using Engine::HttpRequest;
using Engine::WebForm;

namespace {

// What the server saw of the last request.
struct Seen {
    std::string body;
    // An optional separates a header that was absent from one sent with an empty value, which the
    // checks on the wire format rely on.
    std::optional<std::string> transferEncoding;
    std::optional<std::string> contentLength;
    std::optional<std::string> expect;
    std::optional<std::string> contentType;
    // Grows with each recorded request while the other fields are overwritten. It covers /echo and
    // /fail; the /big and /hold handlers do not record.
    int count = 0;
};

// Asks has_header first because get_header_value gives an empty string for a missing header, which
// would look like an empty one.
std::optional<std::string> Header(const httplib::Request& req, const char* name) {
    if (!req.has_header(name)) return std::nullopt;
    return req.get_header_value(name);
}

// A server with /echo (200, the body back), /fail (500 "boom"), /big (a reply of a given size)
// and /hold (answers only when released or after ten seconds).
class LocalServer {
public:
    // Takes ownership of a plain or a TLS server through the base class. The order matters: routes
    // are registered and the port is bound before the thread starts, and the constructor returns
    // once the server is running, so a test can connect at once without a sleep.
    explicit LocalServer(std::unique_ptr<httplib::Server> server) : _server(std::move(server)) {
        _server->Post("/echo", [this](const httplib::Request& req, httplib::Response& res) {
            Record(req);
            res.set_content("echo:" + req.body, "text/plain");
        });
        _server->Post("/fail", [this](const httplib::Request& req, httplib::Response& res) {
            Record(req);
            res.status = 500;
            res.set_content("boom", "text/plain");
        });
        // A reply of `?bytes=N` bytes; `&chunked=1` sends it without announcing its length.
        _server->Post("/big", [](const httplib::Request& req, httplib::Response& res) {
            const std::size_t n = std::stoul(req.get_param_value("bytes"));
            if (req.get_param_value("chunked") != "1") {
                res.set_content(std::string(n, 'x'), "text/plain");
                return;
            }
            // The library calls this again and again with the number of bytes sent so far, until
            // done() is called. For n = 8388609 that gives 128 pieces of 65536 bytes, one piece of
            // 1 byte, then a last call with offset == n that ends the reply.
            res.set_chunked_content_provider("text/plain", [n](std::size_t offset, httplib::DataSink& sink) {
                if (offset >= n) {
                    sink.done();
                    return true;
                }
                const std::string part(std::min<std::size_t>(64 * 1024, n - offset), 'x');
                return sink.write(part.data(), part.size());
            });
        });
        _server->Post("/hold", [this](const httplib::Request&, httplib::Response& res) {
            std::unique_lock<std::mutex> lock(_mutex);
            // Waiting gives up the mutex, so Record, LastSeen and the destructor can take it
            // meanwhile. The predicate covers both a spurious wake-up and a release that came
            // before the wait began.
            _release.wait_for(lock, std::chrono::seconds(10), [this] { return _released; });
            res.set_content("late", "text/plain");
        });
        // One request per connection, so stopping the server does not wait for idle keep-alives.
        _server->set_keep_alive_max_count(1);
        // The system picks a free port, so tests running side by side do not collide. The number
        // is known here, before listening starts.
        _port = _server->bind_to_any_port("127.0.0.1");
        // Started in the constructor body rather than the initialiser list, because the mutex, the
        // condition variable and _seen are declared after _thread and must exist before a handler
        // can use them.
        _thread = std::thread([this] { _server->listen_after_bind(); });
        while (!_server->is_running()) std::this_thread::yield();
    }
    // Releases held requests first, then stops the server, then joins. A handler still waiting in
    // /hold would otherwise delay the join until its ten seconds were up.
    ~LocalServer() {
        {
            // The flag changes under the mutex so that a handler cannot test it, miss the
            // notification and then go to sleep.
            std::lock_guard<std::mutex> lock(_mutex);
            _released = true;
        }
        _release.notify_all();
        _server->stop();
        _thread.join();
    }
    int Port() const { return _port; }
    // Returns a copy made under the lock, since handlers write _seen on the server's threads while
    // the test reads on its own.
    Seen LastSeen() {
        std::lock_guard<std::mutex> lock(_mutex);
        return _seen;
    }

private:
    // Runs on a server thread, before the reply is filled in. A test that has received its reply
    // therefore finds its own request in LastSeen.
    void Record(const httplib::Request& req) {
        std::lock_guard<std::mutex> lock(_mutex);
        _seen.body = req.body;
        _seen.transferEncoding = Header(req, "Transfer-Encoding");
        _seen.contentLength = Header(req, "Content-Length");
        _seen.expect = Header(req, "Expect");
        _seen.contentType = Header(req, "Content-Type");
        ++_seen.count;
    }

    std::unique_ptr<httplib::Server> _server;
    int _port = 0;
    std::thread _thread;
    std::mutex _mutex;
    std::condition_variable _release;
    bool _released = false;
    Seen _seen;
};

// A loopback port that was free a moment ago and has no listener now.
int UnusedPort() {
    int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Port 0 asks the system to choose. The socket is bound but listen is not called, and
    // getsockname then reads back the chosen number.
    addr.sin_port = 0;
    bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    socklen_t len = sizeof addr;
    getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
    close(fd);
    // The port is held in network byte order and must be converted before it goes into a URL.
    return ntohs(addr.sin_port);
}

class HttpClientTest : public TestSupport::EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        server = std::make_unique<LocalServer>(std::make_unique<httplib::Server>());
        base = "http://127.0.0.1:" + std::to_string(server->Port());
    }
    void TearDown() override {
        // Stopping the server here also releases a request that a test left waiting in /hold.
        server.reset();
        // The setting belongs to HttpClient as a whole, not to the fixture, so a file set by one
        // test would carry over into the next.
        HttpClient::SetExtraCaFile("");
        EngineTest::TearDown();
    }

    // Waits for the worker, then runs one frame, which delivers the completions.
    void Finish(const std::shared_ptr<HttpRequest>& request) {
        // A failed ASSERT leaves this helper, not the test that called it, so the caller's own
        // checks still run afterwards.
        ASSERT_TRUE(HttpClient::WaitForTransfers(20)) << "transfer did not end";
        Frames(1);
        ASSERT_TRUE(request->IsDone());
    }

    static WebForm SampleForm() {
        WebForm form;
        form.AddField("clientApiVersion", "1.2");
        form.AddField("gameId", 42);
        // Mixes a space, both form separators, a slash and a non-ASCII letter, so a value that was
        // not escaped would split into extra fields or arrive changed.
        form.AddField("text", "a b&c=d/é");
        return form;
    }

    std::unique_ptr<LocalServer> server;
    std::string base;
};

// Needs no server and no frames, as encoding is plain string work. The table shows the rule:
// letters, digits and - . _ * pass through, a space becomes +, and other bytes become % with two
// upper-case hex digits. Escaping goes byte by byte, so the two UTF-8 bytes of é give %C3%A9.
TEST(WebFormTest, EncodesFieldsInOrderWithFormEscaping) {
    struct Case {
        const char* in;
        const char* out;
    };
    const Case cases[] = {
        {"plain-._*Text09", "plain-._*Text09"},
        {"a b", "a+b"},
        {"&=+%?#/", "%26%3D%2B%25%3F%23%2F"},
        {"caf\xC3\xA9", "caf%C3%A9"},
        {"line\nbreak", "line%0Abreak"},
        {"", ""},
    };
    for (const Case& c : cases) EXPECT_EQ(WebForm::Escape(c.in), c.out) << c.in;

    // Names are escaped like values ("a b" becomes a+b), and a repeated name is kept as a second
    // pair in its own place instead of replacing the first.
    WebForm form;
    form.AddField("z", "last?");
    form.AddField("a b", "1");
    form.AddField("n", -7);
    form.AddField("z", "again");
    EXPECT_EQ(form.Encode(), "z=last%3F&a+b=1&n=-7&z=again");
    EXPECT_EQ(WebForm().Encode(), "");
}

TEST_F(HttpClientTest, PostsTheFormAndReadsStatusAndBody) {
    auto request = HttpRequest::Post(base + "/echo", SampleForm())->Send();
    Finish(request);
    EXPECT_EQ(request->ResponseCode(), 200);
    EXPECT_EQ(request->Error(), "");
    EXPECT_EQ(request->TransportCode(), 0);
    EXPECT_TRUE(request->Succeeded());
    // Written out by hand instead of calling Encode(), so an encoding mistake cannot appear on
    // both sides of the comparison.
    const std::string body = "clientApiVersion=1.2&gameId=42&text=a+b%26c%3Dd%2F%C3%A9";
    EXPECT_EQ(request->Text(), "echo:" + body);
    Seen seen = server->LastSeen();
    EXPECT_EQ(seen.body, body);
    EXPECT_EQ(seen.contentType, "application/x-www-form-urlencoded");
}

TEST_F(HttpClientTest, ErrorStatusIsAReplyNotATransportError) {
    auto request = HttpRequest::Post(base + "/fail", SampleForm())->Send();
    Finish(request);
    EXPECT_EQ(request->ResponseCode(), 500);
    // Error() stays empty because the exchange itself worked. Callers have to look at the status,
    // or at Succeeded(), to notice a 500.
    EXPECT_EQ(request->Error(), "");
    EXPECT_EQ(request->Text(), "boom");
    EXPECT_FALSE(request->Succeeded());
}

TEST_F(HttpClientTest, RepliesLargerThanTheCapFailWithAClearErrorAndNoBody) {
    struct Case {
        std::size_t bytes;
        bool chunked;
        bool taken;
    };
    // The cases sit on both sides of the limit: exactly cap bytes is accepted and cap + 1 is
    // refused. Each is tried with an announced length and chunked, where the size shows only as
    // the bytes arrive.
    const std::size_t cap = HttpClient::MaxResponseBytes;
    for (const Case& c : {Case{cap, false, true}, Case{cap + 1, false, false}, Case{cap, true, true},
                          Case{cap + 1, true, false}, Case{3 * cap, true, false}}) {
        SCOPED_TRACE(std::to_string(c.bytes) + (c.chunked ? " chunked" : " with a length"));
        const std::string url = base + "/big?bytes=" + std::to_string(c.bytes) + (c.chunked ? "&chunked=1" : "");
        auto request = HttpRequest::Post(url, SampleForm())->Send();
        Finish(request);
        if (c.taken) {
            EXPECT_TRUE(request->Succeeded()) << request->Error();
            EXPECT_EQ(request->Text().size(), c.bytes);
            continue;
        }
        EXPECT_FALSE(request->Succeeded());
        // The server answers 200 here, yet a stopped transfer reports no status, so a cut-off
        // reply cannot be taken for a good one.
        EXPECT_EQ(request->ResponseCode(), 0);
        EXPECT_NE(request->TransportCode(), 0);
        // The number is spelled out, so changing MaxResponseBytes means changing this text too.
        EXPECT_EQ(request->Error(), "the reply is larger than 8388608 bytes; the transfer was stopped");
        EXPECT_TRUE(request->Text().empty());
    }
}

TEST_F(HttpClientTest, TransportFailuresGiveErrorTextAndNoStatus) {
    // A server that does not answer within the timeout.
    auto held = HttpRequest::Post(base + "/hold", SampleForm());
    // Far below the ten seconds /hold can wait, so the client gives up first. The handler goes on
    // waiting until the fixture stops the server.
    held->SetTimeout(0.2);
    held->Send();
    // A port nobody listens on.
    const int closedPort = UnusedPort();
    auto refused = HttpRequest::Post("http://127.0.0.1:" + std::to_string(closedPort) + "/echo", SampleForm());
    // Long enough that the refused connection is reported as such and not as a timeout.
    refused->SetTimeout(10);
    refused->Send();
    // A scheme the client does not follow.
    auto fileUrl = HttpRequest::Post("file:///etc/passwd", SampleForm())->Send();

    // The three requests are in flight together. One wait covers them all, and a single frame
    // delivers all three completions.
    ASSERT_TRUE(HttpClient::WaitForTransfers(20));
    Frames(1);
    ASSERT_TRUE(held->IsDone() && refused->IsDone() && fileUrl->IsDone());

    EXPECT_EQ(held->TransportCode(), 28);  // timeout
    EXPECT_NE(held->Error().find("timed out"), std::string::npos) << held->Error();
    EXPECT_EQ(held->ResponseCode(), 0);
    EXPECT_EQ(held->Text(), "");

    EXPECT_EQ(refused->TransportCode(), 7);  // could not connect
    EXPECT_FALSE(refused->Error().empty());
    EXPECT_EQ(refused->ResponseCode(), 0);

    EXPECT_EQ(fileUrl->TransportCode(), 1);  // unsupported protocol
    EXPECT_FALSE(fileUrl->Error().empty());
}

TEST_F(HttpClientTest, ChunkedAndExpectSwitchesShowOnTheWire) {
    struct Case {
        bool chunked;
        bool expect;
    };
    const Case cases[] = {{false, false}, {true, false}, {false, true}, {true, true}};
    // The same form is sent in all four combinations. The server library joins the chunks before
    // the handler runs, so the recorded body must be equal whether or not it was chunked.
    const std::string body = SampleForm().Encode();
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "chunked " << c.chunked << " expect " << c.expect);
        auto request = HttpRequest::Post(base + "/echo", SampleForm());
        request->SetChunkedTransfer(c.chunked);
        request->SetUseHttpContinue(c.expect);
        request->Send();
        Finish(request);
        EXPECT_EQ(request->ResponseCode(), 200);
        Seen seen = server->LastSeen();
        EXPECT_EQ(seen.body, body);
        if (c.chunked) {
            EXPECT_EQ(seen.transferEncoding, "chunked");
            // Chunked framing replaces the length header, so exactly one of the two is expected.
            // Without chunking the length is that of the encoded form, 56 bytes here.
            EXPECT_FALSE(seen.contentLength.has_value());
        } else {
            EXPECT_FALSE(seen.transferEncoding.has_value());
            EXPECT_EQ(seen.contentLength, std::to_string(body.size()));
        }
        if (c.expect)
            EXPECT_EQ(seen.expect, "100-continue");
        else
            EXPECT_FALSE(seen.expect.has_value());
    }
}

TEST_F(HttpClientTest, CompletionComesOnlyOnTheMainThreadDuringAFrame) {
    const auto mainThread = std::this_thread::get_id();
    int raised = 0;
    // Starts at a value no frame count has, so a listener that did not run cannot pass the check
    // by chance.
    long frameOfCompletion = -1;
    std::thread::id completionThread;
    auto request = HttpRequest::Post(base + "/echo", SampleForm());
    // Attached before Send. It records the frame and the thread it runs on, which are compared
    // with the test's own below.
    auto sub = request->Completed().Listen([&](const HttpRequest& r) {
        ++raised;
        frameOfCompletion = Engine::Time::FrameCount();
        completionThread = std::this_thread::get_id();
        EXPECT_TRUE(r.IsDone());
    });
    request->Send();
    EXPECT_FALSE(request->IsDone());  // never inside Send
    ASSERT_TRUE(HttpClient::WaitForTransfers(20));
    // The transfer is over, but nothing reaches the caller outside a frame.
    EXPECT_FALSE(request->IsDone());
    EXPECT_EQ(raised, 0);
    // Read after the transfer has ended, so the expected before + 1 shows that delivery waited for
    // the frame and that the count goes up before completions are raised.
    const long before = Engine::Time::FrameCount();
    Frames(1);
    EXPECT_TRUE(request->IsDone());
    EXPECT_EQ(raised, 1);
    EXPECT_EQ(frameOfCompletion, before + 1);
    EXPECT_EQ(completionThread, mainThread);
    // Further frames must not raise the same completion again.
    Frames(3);
    EXPECT_EQ(raised, 1);
}

// The request is taken by value so the coroutine keeps it alive while suspended. The outputs are
// references, so the caller's variables must outlive the coroutine.
Engine::Routine AwaitingRoutine(std::shared_ptr<HttpRequest> request, std::string& got, std::thread::id& thread,
                                long& frame) {
    auto done = co_await request;
    got = done->Text();
    thread = std::this_thread::get_id();
    frame = Engine::Time::FrameCount();
}

// The counterpart of AwaitingRoutine: it sends the request itself and yields a wait that hands
// nothing back, so the status is read from the request it kept.
Engine::Routine YieldingRoutine(std::shared_ptr<HttpRequest> request, long& status) {
    request->Send();
    co_yield request->AsWait();
    status = request->ResponseCode();
}

TEST_F(HttpClientTest, FrameDrivenTasksAwaitARequestAndResumeOnTheMainThread) {
    std::string got;
    std::thread::id thread;
    long frame = -1;
    long status = 0;
    auto first = HttpRequest::Post(base + "/echo", SampleForm());  // sent by co_await
    auto second = HttpRequest::Post(base + "/fail", SampleForm());
    Engine::FrameLoop::Main().Tasks().Start(AwaitingRoutine(first, got, thread, frame));
    Engine::FrameLoop::Main().Tasks().Start(YieldingRoutine(second, status));
    // Start runs a routine up to its first suspension, so the co_await has already sent the
    // request before any frame has run.
    EXPECT_TRUE(first->IsSent());
    ASSERT_TRUE(HttpClient::WaitForTransfers(20));
    EXPECT_EQ(got, "");
    EXPECT_EQ(status, 0);
    const long before = Engine::Time::FrameCount();
    Frames(1);
    EXPECT_EQ(got, "echo:" + SampleForm().Encode());
    EXPECT_EQ(thread, std::this_thread::get_id());
    EXPECT_EQ(frame, before + 1);
    EXPECT_EQ(status, 500);
    // Both routines resumed and finished within the delivering frame, so the scheduler holds no
    // tasks any more.
    EXPECT_EQ(Engine::FrameLoop::Main().Tasks().Count(), 0u);
}

// A coroutine type of its own (not a Routine): resumed from the completion event.
struct Detached {
    struct promise_type {
        // The result is empty: the caller gets no handle and can neither resume nor destroy the
        // coroutine.
        Detached get_return_object() { return {}; }
        // The body starts running inside the call itself, so the request is awaited by the time
        // AwaitFromAsync returns.
        std::suspend_never initial_suspend() noexcept { return {}; }
        // Not suspending at the end lets the coroutine free its own frame. With suspend_always the
        // frame would leak, as nobody holds a handle to destroy it.
        std::suspend_never final_suspend() noexcept { return {}; }
        void return_void() {}
        // With no caller left to pass an exception to, ending the process makes a failure visible.
        void unhandled_exception() { std::terminate(); }
    };
};

Detached AwaitFromAsync(std::shared_ptr<HttpRequest> request, long& status, std::thread::id& thread) {
    auto done = co_await request;
    status = done->ResponseCode();
    thread = std::this_thread::get_id();
}

TEST_F(HttpClientTest, OtherCoroutinesResumeFromTheCompletion) {
    long status = 0;
    std::thread::id thread;
    // No task scheduler is involved here. The status is still 0 after the transfer ends and
    // becomes 200 in the next frame, so the completion is what resumes the coroutine.
    AwaitFromAsync(HttpRequest::Post(base + "/echo", SampleForm()), status, thread);
    ASSERT_TRUE(HttpClient::WaitForTransfers(20));
    EXPECT_EQ(status, 0);
    Frames(1);
    EXPECT_EQ(status, 200);
    EXPECT_EQ(thread, std::this_thread::get_id());
}

// HTTPS with a self-signed certificate for 127.0.0.1, made by the openssl tool.
class HttpsTest : public TestSupport::EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        // The name must cover the host in the URL, so that in the default setup trust is the one
        // thing missing.
        StartServer("127.0.0.1", "IP:127.0.0.1,DNS:localhost");
    }
    // A fresh certificate for `name` (subject alternative names `san`) and a server using it.
    void StartServer(const std::string& name, const std::string& san) {
        // The old server is stopped before its replacement is made. On a second call cert, key and
        // url all move to the new server, while the earlier files stay in the directory under
        // their own name.
        server.reset();
        cert = dir.File(name + "-cert.pem");
        key = dir.File(name + "-key.pem");
        // Being self-signed, the certificate is its own issuer, so the same file serves both as
        // the server's certificate and as the CA file the client is given.
        std::string cmd = "openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -days 2 -subj /CN=" + name +
                          " -addext subjectAltName=" + san + " -keyout '" + key + "' -out '" + cert +
                          "' >/dev/null 2>&1";
        ASSERT_EQ(std::system(cmd.c_str()), 0) << "openssl could not make a certificate";
        server = std::make_unique<LocalServer>(std::make_unique<httplib::SSLServer>(cert.c_str(), key.c_str()));
        // The address is the same whatever `name` was, which is what lets a test set up a
        // certificate for a different host.
        url = "https://127.0.0.1:" + std::to_string(server->Port()) + "/echo";
    }
    void TearDown() override {
        server.reset();
        HttpClient::SetExtraCaFile("");
        EngineTest::TearDown();
    }
    // Sends one request to the current server and returns it finished, whether it succeeded or
    // not. It uses EXPECT because ASSERT cannot be used in a function that returns a value.
    std::shared_ptr<HttpRequest> Run() {
        WebForm form;
        form.AddField("secretKey", "s3cr3t");
        auto request = HttpRequest::Post(url, form);
        // Shorter than the 20 seconds waited below, so a stuck transfer ends with a timeout of its
        // own before the wait gives up.
        request->SetTimeout(10);
        request->Send();
        EXPECT_TRUE(HttpClient::WaitForTransfers(20));
        Frames(1);
        EXPECT_TRUE(request->IsDone());
        return request;
    }

    TestSupport::TempDir dir;
    std::string cert, key, url;
    std::unique_ptr<LocalServer> server;
};

TEST_F(HttpsTest, UntrustedCertificateIsRefusedAndTheExtraCaFileMakesItTrusted) {
    auto refused = Run();
    EXPECT_EQ(refused->TransportCode(), 60);
    EXPECT_NE(refused->Error().find("certificate"), std::string::npos) << refused->Error();
    EXPECT_EQ(refused->ResponseCode(), 0);
    EXPECT_EQ(server->LastSeen().count, 0);  // nothing was sent to the untrusted peer

    ASSERT_TRUE(HttpClient::SetExtraCaFile(cert));
    EXPECT_EQ(HttpClient::ExtraCaFile(), cert);
    auto accepted = Run();
    EXPECT_EQ(accepted->Error(), "");
    EXPECT_EQ(accepted->ResponseCode(), 200);
    EXPECT_EQ(accepted->Text(), "echo:secretKey=s3cr3t");

    // Back to the system store alone: refused again.
    ASSERT_TRUE(HttpClient::SetExtraCaFile(""));
    // The same server and certificate that were accepted a moment ago, so the setting must take
    // effect for each new request and not linger from the earlier success.
    EXPECT_EQ(Run()->TransportCode(), 60);
}

TEST_F(HttpsTest, HostNameMustMatchTheCertificate) {
    // A trusted certificate, but made out to another name than the one the client asked for.
    StartServer("other.invalid", "DNS:other.invalid");
    // With the issuer trusted, the name is the one remaining reason to refuse. The transport code
    // is the same as for an untrusted certificate.
    ASSERT_TRUE(HttpClient::SetExtraCaFile(cert));
    auto request = Run();
    EXPECT_EQ(request->TransportCode(), 60);
    EXPECT_EQ(request->ResponseCode(), 0);
    EXPECT_EQ(server->LastSeen().count, 0);
}

TEST_F(HttpsTest, UnusableExtraCaFileIsRefusedAndTheSettingKept) {
    // A working file is set first, so the two failed calls below have a setting they could spoil.
    ASSERT_TRUE(HttpClient::SetExtraCaFile(cert));
    Engine::LogCapture log;
    EXPECT_FALSE(HttpClient::SetExtraCaFile(dir.File("missing.pem")));
    EXPECT_TRUE(log.Contains(Engine::LogChannel::Error, "missing.pem"));
    // The key file exists and is readable, so this case shows that the contents are checked and
    // not just the path.
    EXPECT_FALSE(HttpClient::SetExtraCaFile(key));  // a key, not a certificate
    EXPECT_EQ(HttpClient::ExtraCaFile(), cert);
    // A real request confirms that the kept file is still in use, beyond what ExtraCaFile()
    // reports.
    EXPECT_EQ(Run()->ResponseCode(), 200);
}

}  // namespace

namespace {

// Completes a request by hand without sending it, so there is no server, no fixture and no frame.
// The listener runs within Complete itself, and IsSent() stays false.
TEST(HttpRequestTest, ACompletionStandsInForAServerAndOnlyTheFirstCounts) {
    auto request = HttpRequest::Post("https://gm.invalid/tracker/initialize", WebForm());
    int raised = 0;
    auto sub = request->Completed().Listen([&](const HttpRequest&) { ++raised; });
    request->Complete({200, 0, "", R"({"ServerReturnCode":0})"});
    // Ignored as a whole: the listener is not raised again, and both status and text keep the
    // values of the first completion.
    request->Complete({500, 0, "", "late"});
    EXPECT_TRUE(request->IsDone());
    EXPECT_FALSE(request->IsSent());
    EXPECT_EQ(raised, 1);
    EXPECT_EQ(request->ResponseCode(), 200);
    EXPECT_EQ(request->Text(), R"({"ServerReturnCode":0})");
    EXPECT_TRUE(request->Succeeded());
}

}  // namespace

namespace {

class ResponderTest : public TestSupport::EngineTest {
protected:
    void TearDown() override {
        // The responder is held by HttpClient and captures a test's local variables by reference,
        // so it must be removed even when an ASSERT ends the test early.
        HttpClient::SetResponder(nullptr);
        EngineTest::TearDown();
    }
};

TEST_F(ResponderTest, AnswersInProcessAtTheNextFrameAndNeverReachesTheNetwork) {
    WebForm form;
    form.AddField("gameId", 77);
    form.AddField("lang", "en gb");
    std::vector<std::string> seen;
    // Called from within Send, as `seen` is already filled before a frame runs. Its result is kept
    // back until the next frame, like that of a real transfer.
    HttpClient::SetResponder([&](const HttpRequest& r) {
        seen.push_back(r.Url() + " " + r.Form().Encode());
        // The size is taken after the push, so the first call sees 1 and answers 200 with "reply
        // 1", and the second sees 2 and answers 503 with "reply 2".
        return HttpRequest::Result{seen.size() == 1 ? 200L : 503L, 0, "", "reply " + std::to_string(seen.size())};
    });
    // An address nothing listens on: only the responder can answer.
    auto first = HttpRequest::Post("https://127.0.0.1:9/tracker/initialize", form);
    auto second = HttpRequest::Post("https://127.0.0.1:9/tracker/performance", WebForm());
    first->Send();
    second->Send();
    EXPECT_EQ(seen, (std::vector<std::string>{"https://127.0.0.1:9/tracker/initialize " + form.Encode(),
                                              "https://127.0.0.1:9/tracker/performance "}));
    // An answered request does not count as a transfer, so there is nothing for WaitForTransfers
    // to wait for.
    EXPECT_EQ(HttpClient::ActiveTransfers(), 0u);
    EXPECT_FALSE(first->IsDone());  // never inside Send
    Frames(1);
    ASSERT_TRUE(first->IsDone() && second->IsDone());
    EXPECT_EQ(first->ResponseCode(), 200);
    EXPECT_EQ(first->Text(), "reply 1");
    EXPECT_EQ(second->ResponseCode(), 503);
    EXPECT_EQ(second->Text(), "reply 2");

    // With the responder gone, the same address goes out to the network. `seen` staying at two
    // entries shows that the old responder was not asked.
    HttpClient::SetResponder(nullptr);
    auto third = HttpRequest::Post("https://127.0.0.1:9/tracker/initialize", WebForm());
    third->SetTimeout(5);
    third->Send();
    ASSERT_TRUE(HttpClient::WaitForTransfers(20));
    Frames(1);
    EXPECT_EQ(seen.size(), 2u);
    EXPECT_TRUE(third->IsDone());
    EXPECT_EQ(third->ResponseCode(), 0);
    EXPECT_FALSE(third->Error().empty());  // the network was tried: nothing listens there
}

}  // namespace
