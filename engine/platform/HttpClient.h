// HttpClient: HTTP(S) POST requests with a URL-encoded form, done by libcurl's multi interface
// on one worker thread, with the completion handed back to the main thread by the frame loop
// (PreUpdate phase, see MainThread).
//
//   auto request = Engine::HttpRequest::Post(url + "/initialize", form);
//   request->SetTimeout(5);                // seconds; 0 = no timeout (the default)
//   request->SetChunkedTransfer(false);    // default on: "Transfer-Encoding: chunked"
//   request->SetUseHttpContinue(false);    // default on: "Expect: 100-continue"
//   auto done = co_await request;          // inside a Routine: resumes on the main thread
//   if (done->ResponseCode() == 200) ... done->Text() ... else ... done->Error() ...
//
// or `request->Send(); co_yield request->AsWait();`, or subscribe to `Completed()`.
//
// Server certificates are always checked (trusted chain and host name) against the system's CA
// store, plus the certificates of an optional extra CA file (HttpClient::SetExtraCaFile), which
// is how a development server's own certificate becomes trusted. There is no switch to turn the
// check off. Requests use HTTP/1.1 so the chunked and expect-continue switches mean what they say
// on the wire; only http and https URLs are followed, and redirects are not.
//
// Form values may hold secrets: nothing here writes a form or a body to the log. With the
// environment variable TW_HTTP_DEBUG set, libcurl traces connections and headers to stderr.
#pragma once

#include <coroutine>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/core/Event.h"
#include "engine/time/Routine.h"

namespace Engine {

// A URL-encoded form: fields in the order they were added.
class WebForm {
public:
    void AddField(std::string name, std::string value);
    void AddField(std::string name, long long value);
    void AddField(std::string name, int value) { AddField(std::move(name), static_cast<long long>(value)); }
    void AddField(std::string name, const char* value) { AddField(std::move(name), std::string(value)); }

    const std::vector<std::pair<std::string, std::string>>& Fields() const { return _fields; }
    // "name=value&name=value", each part escaped by Escape.
    std::string Encode() const;
    // application/x-www-form-urlencoded escaping: letters, digits and "-._*" stay, a space
    // becomes "+", every other byte "%XX" (upper-case hexadecimal, UTF-8 bytes one by one).
    static std::string Escape(std::string_view text);

private:
    std::vector<std::pair<std::string, std::string>> _fields;
};

class HttpRequest;

// What co_await on a request yields: the finished request. In a Routine the wait is handed to
// the task runner like any other wait; in other coroutines the handle is resumed from the
// request's completion (on the main thread).
class HttpAwaiter {
public:
    explicit HttpAwaiter(std::shared_ptr<HttpRequest> request) : _request(std::move(request)) {}
    bool await_ready() const;
    void await_suspend(std::coroutine_handle<Routine::promise_type> routine);
    void await_suspend(std::coroutine_handle<> other);
    std::shared_ptr<HttpRequest> await_resume() { return std::move(_request); }

private:
    std::shared_ptr<HttpRequest> _request;
    Subscription _subscription;
};

class HttpRequest : public std::enable_shared_from_this<HttpRequest> {
public:
    struct Private {};
    HttpRequest(Private, std::string url, WebForm form);

    static std::shared_ptr<HttpRequest> Post(std::string url, WebForm form);

    // Settings; they are read by Send.
    void SetTimeout(double seconds) { _timeout = seconds > 0 ? seconds : 0; }
    double Timeout() const { return _timeout; }
    void SetChunkedTransfer(bool on) { _chunked = on; }
    bool ChunkedTransfer() const { return _chunked; }
    void SetUseHttpContinue(bool on) { _expectContinue = on; }
    bool UseHttpContinue() const { return _expectContinue; }
    const std::string& Url() const { return _url; }
    const WebForm& Form() const { return _form; }

    // Starts the transfer. The completion comes on the main thread, never inside Send. A second
    // Send is ignored. Returns this request. Main thread only.
    std::shared_ptr<HttpRequest> Send();

    bool IsSent() const { return _sent; }
    bool IsDone() const { return _done; }
    // The HTTP status of the reply; 0 when no reply arrived.
    long ResponseCode() const { return _status; }
    // The transport error ("Timeout was reached", "SSL certificate problem: ..."); empty when a
    // reply arrived, whatever its status.
    const std::string& Error() const { return _error; }
    // libcurl's result code (0 when the transfer worked; 28 timeout, 60 untrusted certificate).
    int TransportCode() const { return _transportCode; }
    // The reply body.
    const std::string& Text() const { return _body; }
    // A reply arrived with a 2xx status.
    bool Succeeded() const { return _done && _error.empty() && _status >= 200 && _status < 300; }

    // Raised once, on the main thread, when the request is done.
    Event<const HttpRequest&>& Completed() { return _completed; }
    // A wait instruction for frame-driven tasks that ends when the request is done.
    Wait AsWait();

    // Delivers the result and raises Completed; the worker's result arrives this way on the main
    // thread. A test may complete a request it never sent to stand in for a server. A request
    // that is already done ignores further results.
    struct Result {
        long status = 0;
        int transportCode = 0;
        std::string error;
        std::string body;
    };
    void Complete(Result result);

private:
    std::string _url;
    WebForm _form;
    double _timeout = 0;
    bool _chunked = true;
    bool _expectContinue = true;
    bool _sent = false;
    bool _done = false;
    long _status = 0;
    int _transportCode = 0;
    std::string _error;
    std::string _body;
    Event<const HttpRequest&> _completed;
};

inline HttpAwaiter operator co_await(std::shared_ptr<HttpRequest> request) { return HttpAwaiter(std::move(request)); }

// The process-wide transfer engine behind HttpRequest.
class HttpClient {
public:
    // The largest reply body a request takes (8 MB). A longer reply ends the request as a
    // transport failure whose error says so; nothing of its body is kept.
    static constexpr std::size_t MaxResponseBytes = 8u << 20;

    // Certificates of this PEM file are trusted in addition to the system store; an empty path
    // goes back to the system store alone. False (with an error on the engine log, and the
    // previous setting kept) when the file can't be read or holds no certificate. Applies to
    // requests sent afterwards.
    static bool SetExtraCaFile(const std::string& path);
    static const std::string& ExtraCaFile();

    // Blocks until every request sent so far has finished its transfer (its completion then
    // waits for the next frame) or `seconds` have passed; true when none is left. For tests and
    // tools that drive frames by hand.
    static bool WaitForTransfers(double seconds);
    // Requests sent and not yet finished by the worker.
    static std::size_t ActiveTransfers();

    // Answers requests inside this process instead of over the network, for fuzzers and tests
    // that stand in for a server with data they make up. While one is set, Send hands each
    // request to it (on the main thread, inside Send) and delivers its result at the next
    // PreUpdate, exactly as a transfer's result is delivered; nothing reaches the network. An
    // empty responder goes back to the network. Main thread only.
    using Responder = std::function<HttpRequest::Result(const HttpRequest&)>;
    static void SetResponder(Responder responder);
};

}  // namespace Engine
