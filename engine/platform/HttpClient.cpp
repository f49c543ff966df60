/*
 * Sends form POSTs through libcurl on one background thread and hands the results back through the
 * main thread's queue. Send encodes the form into a Job, the worker thread turns that into a
 * Transfer inside a shared multi handle, and Finish posts the outcome to the main thread, where
 * Complete stores it and raises the completion event. The mutex guards the incoming queue, the
 * active count and the stop flag, while the list of running transfers belongs to the worker thread
 * alone. A responder, if set, answers requests in place of the network. Each job carries its own
 * reference to the CA certificates, so changing them affects later sends only.
 */
#include "engine/platform/HttpClient.h"

#include <curl/curl.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <fstream>
#include <memory>
#include <mutex>
#include <sstream>
#include <thread>

#include "engine/platform/Log.h"
#include "engine/platform/MainThread.h"

namespace Engine {

// ---------------------------------------------------------------------------------------------
// WebForm

void WebForm::AddField(std::string name, std::string value) { _fields.emplace_back(std::move(name), std::move(value)); }

void WebForm::AddField(std::string name, long long value) { _fields.emplace_back(std::move(name), std::to_string(value)); }

// Encodes for application/x-www-form-urlencoded: a space becomes a plus sign and other bytes
// outside the kept set become % and two hex digits. The UTF-8 text "a b&é" gives "a+b%26%C3%A9".
std::string WebForm::Escape(std::string_view text) {
    static const char* hex = "0123456789ABCDEF";
    std::string out;
    out.reserve(text.size() + text.size() / 4);
    // The bytes must be unsigned: a negative char shifted right by 4 would index outside the hex
    // table.
    for (unsigned char c : text) {
        if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
            c == '_' || c == '*') {
            out.push_back(static_cast<char>(c));
        } else if (c == ' ') {
            out.push_back('+');
        } else {
            out.push_back('%');
            out.push_back(hex[c >> 4]);
            out.push_back(hex[c & 15]);
        }
    }
    return out;
}

// Fields keep the order in which they were added, and repeated names are kept: a=1 and a="x y"
// give "a=1&a=x+y".
std::string WebForm::Encode() const {
    std::string out;
    for (const auto& [name, value] : _fields) {
        // Even a first field with an empty name has written its "=", so an empty string here means
        // that no field has come yet.
        if (!out.empty()) out.push_back('&');
        out += Escape(name);
        out.push_back('=');
        out += Escape(value);
    }
    return out;
}

// ---------------------------------------------------------------------------------------------
// The worker

namespace {

// What the worker needs for one transfer, taken from the request when it is sent. The worker
// thread reads these copies and uses the request only to pass the result on to it.
struct Job {
    std::shared_ptr<HttpRequest> request;
    std::string url;
    std::string body;
    // In milliseconds; 0 sets no limit.
    long timeoutMs = 0;
    bool chunked = true;
    bool expectContinue = true;
    std::shared_ptr<const std::string> caBlob;  // system store + extra CA file; null: system store
};

// libcurl's objects, each freed by its own call when its owner goes.
struct EasyDeleter {
    void operator()(CURL* e) const { curl_easy_cleanup(e); }
};
struct HeaderListDeleter {
    void operator()(curl_slist* l) const { curl_slist_free_all(l); }
};
struct MultiDeleter {
    void operator()(CURLM* m) const { curl_multi_cleanup(m); }
};
using EasyHandle = std::unique_ptr<CURL, EasyDeleter>;
using HeaderList = std::unique_ptr<curl_slist, HeaderListDeleter>;
using MultiHandle = std::unique_ptr<CURLM, MultiDeleter>;

// Appends one header line to `list`.
void AppendHeader(HeaderList& list, const char* line) {
    // Returns the head of the list, which is the old pointer unless the list was empty, or null on
    // failure with the old list intact. A failed append therefore just leaves the header out.
    curl_slist* grown = curl_slist_append(list.get(), line);
    if (grown) {
        (void)list.release();
        // The old pointer has to be released first: it is usually the same as grown, and reset
        // would otherwise free the list it is about to hold.
        list.reset(grown);
    }
}

// One transfer; the easy handle is taken out of the multi handle before the transfer goes.
struct Transfer {
    Job job;
    HeaderList headers;  // outlives the easy handle that points at it
    // Members are destroyed in reverse order, so this handle goes before the headers and before
    // the job, whose CA data libcurl reads in place.
    EasyHandle easy;
    std::size_t readOffset = 0;
    std::string response;
    bool tooLarge = false;  // the reply outgrew HttpClient::MaxResponseBytes
    // Starts zeroed, so an empty text tells Finish that libcurl left no message and the generic
    // one is needed.
    char errorBuffer[CURL_ERROR_SIZE] = {};
};

// Collects the reply as it arrives. Returning anything but the number of bytes offered makes
// libcurl stop the transfer.
std::size_t OnWrite(char* data, std::size_t size, std::size_t count, void* user) {
    auto* t = static_cast<Transfer*>(user);
    const std::size_t n = size * count;
    // The stored size never exceeds the limit, so this subtraction can't wrap. If the limit were
    // 100 with 90 bytes held, 10 more would fit and 11 would be refused.
    if (n > HttpClient::MaxResponseBytes - t->response.size()) {
        t->tooLarge = true;
        return 0;  // libcurl ends the transfer with a write error
    }
    t->response.append(data, n);
    return n;
}

// Feeds the body to libcurl piece by piece in chunked mode. A body of 10 bytes and a buffer of 4
// give 4, 4, 2 and then 0, which tells libcurl that the body has ended.
std::size_t OnRead(char* buffer, std::size_t size, std::size_t count, void* user) {
    auto* t = static_cast<Transfer*>(user);
    std::size_t left = t->job.body.size() - t->readOffset;
    std::size_t n = std::min(left, size * count);
    std::memcpy(buffer, t->job.body.data() + t->readOffset, n);
    t->readOffset += n;
    return n;
}

// Owns the transfer thread and the multi handle. While the thread runs, other threads may only
// call curl_multi_wakeup on that handle, since libcurl allows that call from anywhere; everything
// else on it happens inside Run.
class Worker {
public:
    static Worker& Instance() {
        static Worker worker;
        return worker;
    }

    void Submit(Job job) {
        {
            std::lock_guard<std::mutex> lock(_mutex);
            _incoming.push_back(std::move(job));
            // Counts queued and running jobs alike, and rises under the same lock as the push, so
            // WaitIdle can't miss a job that the thread hasn't picked up yet.
            ++_active;
            // The thread starts with the first job, so a program that sends nothing never has one.
            if (!_thread.joinable()) _thread = std::thread([this] { Run(); });
        }
        // Cuts short the poll in Run. A wakeup sent while the thread isn't polling is remembered,
        // and the next poll returns at once.
        if (_multi) curl_multi_wakeup(_multi.get());
    }

    bool WaitIdle(double seconds) {
        std::unique_lock<std::mutex> lock(_mutex);
        // Returns false if the time runs out first. Idle means that the results have been posted
        // to the main thread, not that Complete has run there.
        return _idle.wait_for(lock, std::chrono::duration<double>(seconds), [this] { return _active == 0; });
    }

    std::size_t Active() {
        std::lock_guard<std::mutex> lock(_mutex);
        return _active;
    }

    ~Worker() {
        {
            std::lock_guard<std::mutex> lock(_mutex);
            _stop = true;
        }
        // The order matters: the thread frees its easy handles before it ends, then the multi
        // handle goes, and the global cleanup comes last.
        if (_thread.joinable()) {
            curl_multi_wakeup(_multi.get());
            _thread.join();
        }
        _multi.reset();
        curl_global_cleanup();
    }

private:
    Worker() {
        curl_global_init(CURL_GLOBAL_DEFAULT);
        _multi.reset(curl_multi_init());
    }

    void Run() {
        std::vector<std::unique_ptr<Transfer>> running;
        for (;;) {
            std::deque<Job> fresh;
            {
                std::lock_guard<std::mutex> lock(_mutex);
                // Checked before the queue is taken, so jobs still waiting at shutdown are dropped
                // without being started.
                if (_stop) break;
                // Swapping the queue out keeps the lock short; the slower set-up in Start doesn't
                // block Submit.
                fresh.swap(_incoming);
            }
            for (Job& job : fresh) Start(std::move(job), running);
            int stillRunning = 0;
            curl_multi_perform(_multi.get(), &stillRunning);
            int left = 0;
            // One perform call can finish several transfers, so the message queue is read until it
            // is empty.
            while (CURLMsg* msg = curl_multi_info_read(_multi.get(), &left)) {
                if (msg->msg != CURLMSG_DONE) continue;
                Transfer* done = nullptr;
                curl_easy_getinfo(msg->easy_handle, CURLINFO_PRIVATE, reinterpret_cast<char**>(&done));
                // Copied now because libcurl's message is no longer valid once Finish takes the
                // easy handle out of the multi handle.
                const CURLcode result = msg->data.result;
                auto it = std::find_if(running.begin(), running.end(),
                                       [done](const std::unique_ptr<Transfer>& t) { return t.get() == done; });
                std::unique_ptr<Transfer> t = std::move(*it);
                running.erase(it);
                Finish(std::move(t), result);
            }
            // Sleeps until there is socket activity, a libcurl timer is due, a wakeup arrives or a
            // second has passed.
            curl_multi_poll(_multi.get(), nullptr, 0, 1000, nullptr);
        }
        // Shutting down: transfers still in flight are dropped; nobody is left to hear of them.
        for (std::unique_ptr<Transfer>& t : running) curl_multi_remove_handle(_multi.get(), t->easy.get());
        running.clear();
    }

    // Sets up one transfer and adds it to the multi handle. Failures here go through Finish too,
    // so the request still completes and the active count still drops.
    void Start(Job job, std::vector<std::unique_ptr<Transfer>>& running) {
        auto t = std::make_unique<Transfer>();
        t->job = std::move(job);
        t->easy.reset(curl_easy_init());
        if (!t->easy) {
            Finish(std::move(t), CURLE_FAILED_INIT, false);
            return;
        }
        CURL* e = t->easy.get();
        // Run finds the transfer again through this pointer. It stays valid when the unique_ptr
        // moves into the running list, because the Transfer itself doesn't move.
        curl_easy_setopt(e, CURLOPT_PRIVATE, t.get());
        curl_easy_setopt(e, CURLOPT_URL, t->job.url.c_str());
        curl_easy_setopt(e, CURLOPT_PROTOCOLS_STR, "http,https");
        // Keeps libcurl from using signals for its timeouts, which doesn't work well in a program
        // with several threads.
        curl_easy_setopt(e, CURLOPT_NOSIGNAL, 1L);
        curl_easy_setopt(e, CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_1_1));
        curl_easy_setopt(e, CURLOPT_ERRORBUFFER, t->errorBuffer);
        if (std::getenv("TW_HTTP_DEBUG")) curl_easy_setopt(e, CURLOPT_VERBOSE, 1L);
        curl_easy_setopt(e, CURLOPT_WRITEFUNCTION, &OnWrite);
        // A reply that announces its size is refused before its body is read.
        curl_easy_setopt(e, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(HttpClient::MaxResponseBytes));
        curl_easy_setopt(e, CURLOPT_WRITEDATA, t.get());
        curl_easy_setopt(e, CURLOPT_SSL_VERIFYPEER, 1L);
        // The value 2 demands that the certificate matches the host name, on top of the chain
        // check above.
        curl_easy_setopt(e, CURLOPT_SSL_VERIFYHOST, 2L);
        if (t->job.caBlob) {
            // libcurl keeps only a pointer to the bytes. The job's shared_ptr holds them for the
            // whole transfer, even if SetExtraCaFile installs another set meanwhile.
            curl_blob blob{const_cast<char*>(t->job.caBlob->data()), t->job.caBlob->size(), CURL_BLOB_NOCOPY};
            curl_easy_setopt(e, CURLOPT_CAINFO_BLOB, &blob);
        }
        if (t->job.timeoutMs > 0) curl_easy_setopt(e, CURLOPT_TIMEOUT_MS, t->job.timeoutMs);

        curl_easy_setopt(e, CURLOPT_POST, 1L);
        AppendHeader(t->headers, "Content-Type: application/x-www-form-urlencoded");
        // Chunked mode never tells libcurl a size; the body is pulled through OnRead until that
        // returns 0.
        if (t->job.chunked) {
            curl_easy_setopt(e, CURLOPT_READFUNCTION, &OnRead);
            curl_easy_setopt(e, CURLOPT_READDATA, t.get());
            AppendHeader(t->headers, "Transfer-Encoding: chunked");
        } else {
            // The size must be set before COPYPOSTFIELDS, which otherwise measures the body with
            // strlen while copying it.
            curl_easy_setopt(e, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(t->job.body.size()));
            curl_easy_setopt(e, CURLOPT_COPYPOSTFIELDS, t->job.body.c_str());
        }
        // curl decides on "Expect: 100-continue" by body size unless told; say it either way.
        AppendHeader(t->headers, t->job.expectContinue ? "Expect: 100-continue" : "Expect:");
        // Set after the last append, since libcurl stores the pointer and doesn't copy the list.
        // An entry with nothing after the colon, such as "Expect:", makes it leave that header
        // out.
        curl_easy_setopt(e, CURLOPT_HTTPHEADER, t->headers.get());

        // The handle never got into the multi handle, so Finish is told not to remove it.
        if (curl_multi_add_handle(_multi.get(), e) != CURLM_OK) {
            Finish(std::move(t), CURLE_FAILED_INIT, false);
            return;
        }
        running.push_back(std::move(t));
    }

    // Turns a finished or failed transfer into a Result, frees the transfer and posts the result
    // to the main thread. inMulti is false for transfers that failed during set-up.
    void Finish(std::unique_ptr<Transfer> t, CURLcode code, bool inMulti = true) {
        HttpRequest::Result r;
        r.transportCode = static_cast<int>(code);
        if (t->easy) {
            // Has to be read while the easy handle still exists; the reset below frees it.
            curl_easy_getinfo(t->easy.get(), CURLINFO_RESPONSE_CODE, &r.status);
            if (inMulti) curl_multi_remove_handle(_multi.get(), t->easy.get());
        }
        if (code != CURLE_OK) {
            r.error = t->errorBuffer[0] ? std::string(t->errorBuffer) : std::string(curl_easy_strerror(code));
            if (t->tooLarge || code == CURLE_FILESIZE_EXCEEDED)
                r.error = "the reply is larger than " + std::to_string(HttpClient::MaxResponseBytes) +
                          " bytes; the transfer was stopped";
            // A transport failure has no reply, even when a status line had arrived.
            r.status = 0;
        } else {
            r.body = std::move(t->response);
        }
        std::shared_ptr<HttpRequest> request = std::move(t->job.request);
        // Frees the handle and its buffers before the job is counted as done.
        t.reset();
        // Posted before the count drops, so that a caller for whom WaitIdle has returned true
        // finds the results already queued.
        MainThread::Post([request, result = std::move(r)]() mutable { request->Complete(std::move(result)); });
        {
            std::lock_guard<std::mutex> lock(_mutex);
            --_active;
        }
        _idle.notify_all();
    }

    std::mutex _mutex;
    std::condition_variable _idle;
    std::deque<Job> _incoming;
    std::size_t _active = 0;
    bool _stop = false;
    MultiHandle _multi;
    std::thread _thread;
};

// The extra CA file's path and the combined certificates, set and cleared together. A null blob
// leaves libcurl with its default store.
struct CaSettings {
    std::string path;
    std::shared_ptr<const std::string> blob;
};

// No lock guards these settings, so setting the CA file and sending requests belong on the same
// thread. The worker sees the blob only through its jobs.
CaSettings& Ca() {
    static CaSettings settings;
    return settings;
}

// The system CA bundle that libcurl would load by itself.
std::string SystemCaBundlePath() {
    // Used when libcurl names no bundle of its own.
    std::string path = "/etc/ssl/certs/ca-certificates.crt";
    if (EasyHandle e{curl_easy_init()}) {
        char* info = nullptr;
        if (curl_easy_getinfo(e.get(), CURLINFO_CAINFO, &info) == CURLE_OK && info != nullptr) path = info;
    }
    return path;
}

bool ReadFile(const std::string& path, std::string& out) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    std::ostringstream s;
    s << in.rdbuf();
    out = s.str();
    // An empty file counts as read: copying no characters sets the fail bit on s, not on in.
    return static_cast<bool>(in) || in.eof();
}

HttpClient::Responder& InProcessResponder() {
    static HttpClient::Responder responder;
    return responder;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// HttpRequest

HttpRequest::HttpRequest(Private, std::string url, WebForm form) : _url(std::move(url)), _form(std::move(form)) {}

std::shared_ptr<HttpRequest> HttpRequest::Post(std::string url, WebForm form) {
    return std::make_shared<HttpRequest>(Private{}, std::move(url), std::move(form));
}

std::shared_ptr<HttpRequest> HttpRequest::Send() {
    // Works only on a request owned by a shared_ptr, which is how Post creates it.
    auto self = shared_from_this();
    // A request goes out once; further calls just return it.
    if (_sent) return self;
    _sent = true;
    MainThread::EnsureAttached();
    if (const HttpClient::Responder& responder = InProcessResponder()) {
        // The responder runs right here, but the completion is posted, so a listener added just
        // after Send still hears it.
        MainThread::Post([self, result = responder(*self)]() mutable { self->Complete(std::move(result)); });
        return self;
    }
    Job job;
    job.request = self;
    job.url = _url;
    job.body = _form.Encode();
    // Converts seconds to milliseconds, rounded to the nearest: 0.0126 s is 12.6 ms and becomes
    // 13.
    job.timeoutMs = _timeout > 0 ? static_cast<long>(_timeout * 1000.0 + 0.5) : 0;
    job.chunked = _chunked;
    job.expectContinue = _expectContinue;
    job.caBlob = Ca().blob;
    Worker::Instance().Submit(std::move(job));
    return self;
}

void HttpRequest::Complete(Result result) {
    // The first result stands; later ones are ignored and raise no second event.
    if (_done) return;
    _status = result.status;
    _transportCode = result.transportCode;
    _error = std::move(result.error);
    _body = std::move(result.body);
    // Set after the other fields and before the event, so listeners see a request that is done and
    // fully filled in.
    _done = true;
    _completed.Raise(*this);
}

namespace {
// Lets a routine wait by polling IsDone, and holds a reference so that the request outlives the
// wait.
class RequestWait final : public CustomYieldInstruction {
public:
    explicit RequestWait(std::shared_ptr<HttpRequest> r) : _request(std::move(r)) {}
    bool KeepWaiting() override { return !_request->IsDone(); }

private:
    std::shared_ptr<HttpRequest> _request;
};
}  // namespace

Wait HttpRequest::AsWait() { return WaitCustom(std::make_shared<RequestWait>(shared_from_this())); }

// ---------------------------------------------------------------------------------------------
// HttpAwaiter

bool HttpAwaiter::await_ready() const {
    // Awaiting a request that hasn't been sent sends it. If it is already done, the coroutine
    // carries on without suspending.
    if (!_request->IsSent()) _request->Send();
    return _request->IsDone();
}

// An engine routine isn't resumed from the event; it gets a wait object as its current instruction
// and goes on once that stops waiting.
void HttpAwaiter::await_suspend(std::coroutine_handle<Routine::promise_type> routine) {
    routine.promise().current = _request->AsWait();
}

void HttpAwaiter::await_suspend(std::coroutine_handle<> other) {
    // Other coroutines resume directly inside Complete, when the result fields are already set.
    _subscription = _request->Completed().Listen([other](const HttpRequest&) { other.resume(); });
}

// ---------------------------------------------------------------------------------------------
// HttpClient

bool HttpClient::SetExtraCaFile(const std::string& path) {
    // An empty path drops the extra certificates and goes back to libcurl's default store.
    if (path.empty()) {
        Ca().path.clear();
        Ca().blob.reset();
        return true;
    }
    // The new file is read and checked before Ca() is touched, so a failure leaves the previous
    // settings in force.
    std::string extra;
    if (!ReadFile(path, extra)) {
        Log::Error("HTTP: the extra CA file \"" + path + "\" cannot be read; keeping the previous certificates");
        return false;
    }
    if (extra.find("-----BEGIN CERTIFICATE-----") == std::string::npos) {
        Log::Error("HTTP: the extra CA file \"" + path +
                   "\" holds no PEM certificate; keeping the previous certificates");
        return false;
    }
    std::string system;
    std::string systemPath = SystemCaBundlePath();
    if (!ReadFile(systemPath, system))
        Log::Warning("HTTP: the system CA bundle \"" + systemPath + "\" cannot be read; trusting only \"" + path + "\"");
    // Without a line break here, the system bundle's last line and the extra file's first would
    // run together and spoil both certificates.
    if (!system.empty() && system.back() != '\n') system.push_back('\n');
    Ca().path = path;
    // The blob takes the place of libcurl's own CA file, so the system certificates have to be
    // part of it. A new string is made rather than the old one edited, because running transfers
    // may still be reading that.
    Ca().blob = std::make_shared<const std::string>(system + extra);
    return true;
}

const std::string& HttpClient::ExtraCaFile() { return Ca().path; }

bool HttpClient::WaitForTransfers(double seconds) { return Worker::Instance().WaitIdle(seconds); }

std::size_t HttpClient::ActiveTransfers() { return Worker::Instance().Active(); }

// Send looks at the responder each time, so an empty one sends later requests over the network
// again.
void HttpClient::SetResponder(Responder responder) { InProcessResponder() = std::move(responder); }

}  // namespace Engine
