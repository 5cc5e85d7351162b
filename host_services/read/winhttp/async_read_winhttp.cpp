// Asynchronous reads on Windows: WinHTTP in its synchronous mode on a worker thread per
// read, local files read on the worker too. Delivery, limits and cancelling behave as the
// libcurl reader's do (curl/async_read_curl.cpp); only the transfer differs.
#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <memory>

#include "host_services/read/async_read.h"
#include "host_services/read/job.h"
#include "host_services/values/runtime_error.h"
#include "host_services/values/text.h"

#include <windows.h>
#include <winhttp.h>

namespace hs {

namespace {

[[noreturn]] void RefuseRead(const std::string& why) { RaiseError(kErrInvalidCall, "AsyncRead", why); }

std::string LowerCase(std::string text) {
    for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

bool IsDrivePath(const std::string& target) {
    return target.size() >= 3 && std::isalpha(static_cast<unsigned char>(target[0])) && target[1] == ':' &&
           (target[2] == '\\' || target[2] == '/');
}

// Rooted on the current drive, a drive path, or a share: what Windows calls absolute enough.
bool IsLocalPath(const std::string& target) {
    return target.front() == '/' || target.front() == '\\' || IsDrivePath(target);
}

int HexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return c >= 'a' && c <= 'f' ? c - 'a' + 10 : -1;
}

// file:///C:/dir/a%20b.gif -> C:/dir/a b.gif; file:///dir/x -> /dir/x (the current drive).
std::string PathFromFileUrl(const std::string& url) {
    std::string path;
    for (std::size_t i = 7; i < url.size(); ++i) {
        int hi = 0, lo = 0;
        if (url[i] == '%' && i + 2 < url.size() && (hi = HexValue(url[i + 1])) >= 0 && (lo = HexValue(url[i + 2])) >= 0) {
            path += static_cast<char>(hi * 16 + lo);
            i += 2;
        } else {
            path += url[i];
        }
    }
    if (path.rfind("localhost/", 0) == 0) path.erase(0, 9);
    if (path.size() >= 3 && path[0] == '/' && IsDrivePath(path.substr(1))) path.erase(0, 1);
    return path;
}

struct Source {
    bool local = false;
    std::string location;  // a path for local reads, the URL otherwise
};

Source SourceForTarget(const std::string& target) {
    if (target.empty()) RefuseRead("No location to read");
    const auto schemeEnd = target.find("://");
    if (schemeEnd == std::string::npos) {
        if (IsLocalPath(target)) return {true, target};
        RefuseRead("Not a location that can be read: " + target);
    }
    const std::string scheme = LowerCase(target.substr(0, schemeEnd));
    if (scheme == "file") return {true, PathFromFileUrl(target)};
    if (scheme != "http" && scheme != "https") RefuseRead("Unsupported scheme: " + scheme);
    return {false, target};
}

using read_job::JobState;

struct InternetHandle {
    HINTERNET handle = nullptr;
    ~InternetHandle() {
        if (handle) WinHttpCloseHandle(handle);
    }
};

using Clock = std::chrono::steady_clock;
constexpr DWORD kCloseWaitMs = 1000;

// One read, run on its worker thread. Everything the UI sees goes through Post*.
class Transfer {
public:
    Transfer(std::shared_ptr<JobState> state, std::function<void(AsyncProperty)> postProgress,
             std::function<void(AsyncProperty)> postComplete, Source source, AsyncReadLimits limits,
             HANDLE cancelEvent)
        : state_(std::move(state)),
          postProgress_(std::move(postProgress)),
          postComplete_(std::move(postComplete)),
          source_(std::move(source)),
          limits_(limits),
          cancelEvent_(cancelEvent),
          deadline_(Clock::now() + std::chrono::milliseconds(limits.timeoutMs)) {}

    void Run() {
        PostStatus(vbAsyncStatusCodeConnecting, "Connecting");
        const std::string error = source_.local ? ReadFile() : ReadUrl();
        if (state_->cancelled) return;
        if (!error.empty()) return PostError(error);
        PostStatus(vbAsyncStatusCodeEndDownloadData, "Done");
        AsyncProperty prop = Describe(vbAsyncStatusCodeEndDownloadData, "Done");
        prop.Value = Variant::Bytes(ByteArray::FromVector(std::move(data_), 0));
        postComplete_(std::move(prop));
    }

private:
    std::string TooLarge() const { return "More than " + std::to_string(limits_.maxBytes) + " bytes"; }

    // "" when it fits; the error text otherwise.
    std::string Append(const char* bytes, std::size_t length) {
        if (data_.size() + length > limits_.maxBytes) return TooLarge();
        if (data_.empty() && length > 0) PostStatus(vbAsyncStatusCodeBeginDownloadData, "Receiving");
        data_.insert(data_.end(), bytes, bytes + length);
        // One downloading notice in flight at a time: a fast transfer must not flood the UI queue.
        if (!state_->downloadingPosted.exchange(true)) PostStatus(vbAsyncStatusCodeDownloadingData, "Receiving");
        return {};
    }

    std::string ReadFile() {
        std::FILE* file = _wfopen(WideFromUtf8(source_.location).c_str(), L"rb");
        if (!file) return "Cannot open " + source_.location;
        std::string error;
        char buffer[65536];
        while (error.empty() && !state_->cancelled) {
            const std::size_t n = std::fread(buffer, 1, sizeof buffer, file);
            if (n == 0) {
                if (std::ferror(file)) error = "Cannot read " + source_.location;
                break;
            }
            error = Append(buffer, n);
        }
        std::fclose(file);
        return error;
    }

    int RemainingMs() const {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline_ - Clock::now()).count();
        return static_cast<int>(std::clamp<long long>(left, 0, 0x7FFFFFFF));
    }

    // WinHTTP in its asynchronous mode: each step completes through Callback, and the
    // worker waits for that, the cancel event or the deadline, whichever comes first. A
    // synchronous call could not be cut short by a cancel.
    struct Completion {
        HANDLE done = CreateEventW(nullptr, FALSE, FALSE, nullptr);
        HANDLE closed = CreateEventW(nullptr, TRUE, FALSE, nullptr);
        DWORD status = 0;
        DWORD value = 0;  // bytes available or read
        DWORD error = 0;
        char buffer[65536];  // a read in flight writes here, so it lives as long as the completion
        ~Completion() {
            CloseHandle(done);
            CloseHandle(closed);
        }
    };

    static void CALLBACK Callback(HINTERNET, DWORD_PTR context, DWORD status, LPVOID info, DWORD length) {
        auto* completion = reinterpret_cast<Completion*>(context);
        if (!completion) return;
        switch (status) {
            case WINHTTP_CALLBACK_STATUS_HANDLE_CLOSING: SetEvent(completion->closed); return;
            case WINHTTP_CALLBACK_STATUS_DATA_AVAILABLE: completion->value = *static_cast<DWORD*>(info); break;
            case WINHTTP_CALLBACK_STATUS_READ_COMPLETE: completion->value = length; break;
            case WINHTTP_CALLBACK_STATUS_REQUEST_ERROR:
                completion->error = static_cast<WINHTTP_ASYNC_RESULT*>(info)->dwError;
                break;
            case WINHTTP_CALLBACK_STATUS_SENDREQUEST_COMPLETE:
            case WINHTTP_CALLBACK_STATUS_HEADERS_AVAILABLE: break;
            default: return;
        }
        completion->status = status;
        SetEvent(completion->done);
    }

    // "" when the step completed with `expected`; why not otherwise.
    std::string Await(Completion& completion, DWORD expected, const char* step) {
        HANDLE events[2] = {completion.done, cancelEvent_};
        const DWORD woke = WaitForMultipleObjects(2, events, FALSE, static_cast<DWORD>(RemainingMs()));
        if (woke == WAIT_OBJECT_0 + 1 || state_->cancelled) return "Cancelled";
        if (woke != WAIT_OBJECT_0) return "Timed out";
        if (completion.status == expected) return {};
        if (completion.error == ERROR_WINHTTP_TIMEOUT) return "Timed out";
        return std::string(step) + " failed (error " + std::to_string(completion.error) + ")";
    }

    std::string Failure(const char* step) const {
        return std::string(step) + " failed (error " + std::to_string(GetLastError()) + ")";
    }

    std::string ReadUrl() {
        const std::wstring url = WideFromUtf8(source_.location);
        URL_COMPONENTS parts{};
        parts.dwStructSize = sizeof parts;
        parts.dwHostNameLength = static_cast<DWORD>(-1);
        parts.dwUrlPathLength = static_cast<DWORD>(-1);
        parts.dwExtraInfoLength = static_cast<DWORD>(-1);
        if (!WinHttpCrackUrl(url.c_str(), 0, 0, &parts)) return "Not a valid location: " + source_.location;
        const std::wstring host(parts.lpszHostName, parts.dwHostNameLength);
        std::wstring path(parts.lpszUrlPath, parts.dwUrlPathLength);
        path.append(parts.lpszExtraInfo, parts.dwExtraInfoLength);
        if (path.empty()) path = L"/";

        InternetHandle session{WinHttpOpen(L"anigif", WINHTTP_ACCESS_TYPE_DEFAULT_PROXY, WINHTTP_NO_PROXY_NAME,
                                           WINHTTP_NO_PROXY_BYPASS, WINHTTP_FLAG_ASYNC)};
        if (!session.handle) return Failure("Opening a session");
        const int total = std::max(RemainingMs(), 1);
        WinHttpSetTimeouts(session.handle, total, total, total, total);
        InternetHandle connection{WinHttpConnect(session.handle, host.c_str(), parts.nPort, 0)};
        if (!connection.handle) return Failure("Connecting");
        const DWORD secure = parts.nScheme == INTERNET_SCHEME_HTTPS ? WINHTTP_FLAG_SECURE : 0;
        HINTERNET request = WinHttpOpenRequest(connection.handle, L"GET", path.c_str(), nullptr, WINHTTP_NO_REFERER,
                                               WINHTTP_DEFAULT_ACCEPT_TYPES, secure);
        if (!request) return Failure("Opening the request");
        auto completion = std::make_unique<Completion>();
        WinHttpSetStatusCallback(request, &Transfer::Callback,
                                 WINHTTP_CALLBACK_FLAG_ALL_COMPLETIONS | WINHTTP_CALLBACK_FLAG_HANDLES, 0);
        const std::string error = Exchange(request, *completion);
        // Whatever is still pending ends with the handle, and the completion must outlive
        // its last callback. Wine closes a handle only once a receive in flight returns (a
        // stalled server may hold it for as long as it likes): after a short wait the
        // completion is left to that late callback rather than freed under it.
        WinHttpCloseHandle(request);
        if (WaitForSingleObject(completion->closed, kCloseWaitMs) != WAIT_OBJECT_0) (void)completion.release();
        return error;
    }

    std::string Exchange(HINTERNET request, Completion& completion) {
        const auto context = reinterpret_cast<DWORD_PTR>(&completion);
        if (!WinHttpSendRequest(request, WINHTTP_NO_ADDITIONAL_HEADERS, 0, WINHTTP_NO_REQUEST_DATA, 0, 0, context))
            return Failure("Sending the request");
        if (auto e = Await(completion, WINHTTP_CALLBACK_STATUS_SENDREQUEST_COMPLETE, "Sending the request"); !e.empty())
            return e;
        if (!WinHttpReceiveResponse(request, nullptr)) return Failure("Receiving the response");
        if (auto e = Await(completion, WINHTTP_CALLBACK_STATUS_HEADERS_AVAILABLE, "Receiving the response"); !e.empty())
            return e;
        DWORD status = 0, size = sizeof status;
        WinHttpQueryHeaders(request, WINHTTP_QUERY_STATUS_CODE | WINHTTP_QUERY_FLAG_NUMBER, WINHTTP_HEADER_NAME_BY_INDEX,
                            &status, &size, WINHTTP_NO_HEADER_INDEX);
        if (status >= 400) return "HTTP status " + std::to_string(status);
        wchar_t lengthText[32] = {};
        DWORD lengthSize = sizeof lengthText;
        if (WinHttpQueryHeaders(request, WINHTTP_QUERY_CONTENT_LENGTH, WINHTTP_HEADER_NAME_BY_INDEX, lengthText,
                                &lengthSize, WINHTTP_NO_HEADER_INDEX))
            expected_ = std::wcstoll(lengthText, nullptr, 10);
        if (expected_ > 0 && static_cast<unsigned long long>(expected_) > limits_.maxBytes) return TooLarge();
        return ReceiveBody(request, completion);
    }

    std::string ReceiveBody(HINTERNET request, Completion& completion) {
        for (;;) {
            // Asking what has arrived first keeps a read from waiting to fill the whole buffer.
            if (!WinHttpQueryDataAvailable(request, nullptr)) return Failure("Reading");
            if (auto e = Await(completion, WINHTTP_CALLBACK_STATUS_DATA_AVAILABLE, "Reading"); !e.empty()) return e;
            const DWORD available = std::min<DWORD>(completion.value, sizeof completion.buffer);
            if (available == 0) break;
            if (!WinHttpReadData(request, completion.buffer, available, nullptr)) return Failure("Reading");
            if (auto e = Await(completion, WINHTTP_CALLBACK_STATUS_READ_COMPLETE, "Reading"); !e.empty()) return e;
            if (completion.value == 0) break;
            if (std::string error = Append(completion.buffer, completion.value); !error.empty()) return error;
        }
        // A connection that closes before the announced length is a broken transfer, not data.
        if (expected_ >= 0 && static_cast<long long>(data_.size()) < expected_)
            return "Transfer closed with " + std::to_string(expected_ - static_cast<long long>(data_.size())) +
                   " bytes missing";
        return {};
    }

    AsyncProperty Describe(long status, const std::string& text) const {
        return read_job::Notification(*state_, status, text, data_.size(), expected_);
    }

    void PostStatus(long status, const std::string& text) { postProgress_(Describe(status, text)); }
    void PostError(const std::string& text) { PostStatus(vbAsyncStatusCodeError, text); }

    std::shared_ptr<JobState> state_;
    std::function<void(AsyncProperty)> postProgress_;
    std::function<void(AsyncProperty)> postComplete_;
    Source source_;
    AsyncReadLimits limits_;
    HANDLE cancelEvent_;  // set when the read is cancelled
    Clock::time_point deadline_;
    long long expected_ = -1;
    std::vector<std::uint8_t> data_;
};

}  // namespace

void AsyncReader::Start(const std::string& target, long asyncType, const std::string& propertyName,
                        long options) {
    (void)options;
    if (asyncType != vbAsyncTypeByteArray) RefuseRead("Only byte-array reads are supported");
    Source source = SourceForTarget(target);
    // Set by Cancel: wakes the worker from any wait for the network at once.
    std::shared_ptr<void> cancelEvent(CreateEventW(nullptr, TRUE, FALSE, nullptr), [](HANDLE event) {
        if (event) CloseHandle(event);
    });
    read_job::Work work;
    work.wake = [cancelEvent] { SetEvent(cancelEvent.get()); };
    work.run = [source = std::move(source), limits = limits_, cancelEvent](
                   const std::shared_ptr<JobState>& state, const read_job::Post& progress,
                   const read_job::Post& complete) {
        Transfer(state, progress, complete, source, limits, cancelEvent.get()).Run();
    };
    Launch(target, propertyName, std::move(work));
}

}  // namespace hs
