/*
 * Reads a location through libcurl and hands the bytes back as notifications. Start checks the
 * target and makes a multi handle on the caller's thread, then packs both into a Work whose run
 * builds a Transfer on the worker. There libcurl pushes the body into OnData, the bytes gather in
 * data_, and Finish posts either the completion or one error. The multi handle exists before the
 * worker does so that a cancel from outside can interrupt its wait. The cancelled flag in the
 * shared JobState is what makes the loop and the callbacks stop.
 */
#include "host_services/read/async_read.h"

// The library is called through pointers (see Curl()), which the type-checking macros of
// curl.h would get in the way of.
#define CURL_DISABLE_TYPECHECK
#include <curl/curl.h>
#include <dlfcn.h>

#include <cctype>

#include "host_services/read/job.h"
#include "host_services/values/runtime_error.h"

namespace hs {

namespace {

// Raises on the calling thread, so it serves the checks made before a worker exists. Once a
// transfer runs, failures are reported through PostError instead.
[[noreturn]] void RefuseRead(const std::string& why) { RaiseError(kErrInvalidCall, "AsyncRead", why); }

// libcurl brings a few dozen libraries (TLS, compression, name services) into a process,
// so it is loaded when the first read starts rather than when the program starts: tools
// and a saver that never read from a location never load it.
struct CurlLibrary {
    // decltype keeps the header's exact signatures. easy_setopt and easy_getinfo are variadic, so
    // nothing converts their arguments: each must already have the type the option expects, hence
    // 1L and the casts in Configure.
    decltype(&curl_global_init) global_init = nullptr;
    decltype(&curl_easy_init) easy_init = nullptr;
    decltype(&curl_easy_setopt) easy_setopt = nullptr;
    decltype(&curl_easy_getinfo) easy_getinfo = nullptr;
    decltype(&curl_easy_cleanup) easy_cleanup = nullptr;
    decltype(&curl_easy_strerror) easy_strerror = nullptr;
    decltype(&curl_multi_init) multi_init = nullptr;
    decltype(&curl_multi_cleanup) multi_cleanup = nullptr;
    decltype(&curl_multi_wakeup) multi_wakeup = nullptr;
    decltype(&curl_multi_add_handle) multi_add_handle = nullptr;
    decltype(&curl_multi_remove_handle) multi_remove_handle = nullptr;
    decltype(&curl_multi_perform) multi_perform = nullptr;
    decltype(&curl_multi_poll) multi_poll = nullptr;
    decltype(&curl_multi_info_read) multi_info_read = nullptr;
    bool loaded = false;
};

template <class Fn>
bool Resolve(void* library, const char* name, Fn& fn) {
    fn = reinterpret_cast<Fn>(dlsym(library, name));
    return fn != nullptr;
}

CurlLibrary LoadCurlLibrary() {
    CurlLibrary c;
    // Never unloaded: its handles live as long as the reads that use them.
    void* library = dlopen("libcurl.so.4", RTLD_NOW | RTLD_LOCAL);
    if (!library) return c;
    // The chain stops at the first name that is not found, leaving loaded false and the later
    // pointers null, so callers must test loaded before they use any of them.
    c.loaded = Resolve(library, "curl_global_init", c.global_init) && Resolve(library, "curl_easy_init", c.easy_init) &&
               Resolve(library, "curl_easy_setopt", c.easy_setopt) &&
               Resolve(library, "curl_easy_getinfo", c.easy_getinfo) &&
               Resolve(library, "curl_easy_cleanup", c.easy_cleanup) &&
               Resolve(library, "curl_easy_strerror", c.easy_strerror) &&
               Resolve(library, "curl_multi_init", c.multi_init) &&
               Resolve(library, "curl_multi_cleanup", c.multi_cleanup) &&
               Resolve(library, "curl_multi_wakeup", c.multi_wakeup) &&
               Resolve(library, "curl_multi_add_handle", c.multi_add_handle) &&
               Resolve(library, "curl_multi_remove_handle", c.multi_remove_handle) &&
               Resolve(library, "curl_multi_perform", c.multi_perform) &&
               Resolve(library, "curl_multi_poll", c.multi_poll) &&
               Resolve(library, "curl_multi_info_read", c.multi_info_read);
    // Has to precede the other libcurl calls; running inside the initialisation of Curl()'s static
    // makes it happen once.
    if (c.loaded) c.global_init(CURL_GLOBAL_DEFAULT);
    return c;
}

// The library, loaded and initialised on the first call; `loaded` is false when it is missing.
const CurlLibrary& Curl() {
    // Initialisation of a local static is thread-safe. A failed load is kept as well, so later
    // reads are refused without another attempt.
    static const CurlLibrary library = LoadCurlLibrary();
    return library;
}

std::string LowerCase(std::string text) {
    for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

// Local paths become file URLs; the path's bytes are escaped so that blanks, '#' and '%'
// in a file name reach the file system unchanged.
std::string FileUrlFromPath(const std::string& path) {
    static const char* hex = "0123456789ABCDEF";
    std::string url = "file://";
    for (unsigned char c : path) {
        if (std::isalnum(c) || c == '/' || c == '-' || c == '_' || c == '.' || c == '~') {
            url += static_cast<char>(c);
        } else {
            url += '%';
            url += hex[c >> 4];
            url += hex[c & 15];
        }
    }
    return url;
}

std::string UrlForTarget(const std::string& target) {
    if (target.empty()) RefuseRead("No location to read");
    const auto schemeEnd = target.find("://");
    if (schemeEnd == std::string::npos) {
        if (target.front() == '/') return FileUrlFromPath(target);
        RefuseRead("Not a location that can be read: " + target);
    }
    const std::string scheme = LowerCase(target.substr(0, schemeEnd));
    if (scheme != "http" && scheme != "https" && scheme != "file")
        RefuseRead("Unsupported scheme: " + scheme);
    return target;
}

using read_job::JobState;

// One transfer, run on its worker thread. Everything the UI sees goes through Post*.
class Transfer {
public:
    Transfer(std::shared_ptr<JobState> state, std::function<void(AsyncProperty)> postProgress, std::function<void(AsyncProperty)> postComplete,
             CURLM* multi, std::string url, AsyncReadLimits limits)
        : state_(std::move(state)),
          postProgress_(std::move(postProgress)),
          postComplete_(std::move(postComplete)),
          multi_(multi),
          url_(std::move(url)),
          limits_(limits) {}

    // The easy handle must leave the multi handle before it is cleaned up, and Finish must come
    // before the cleanup because it still queries the handle. A cancelled read posts neither an
    // error nor a completion.
    void Run() {
        CURL* easy = Curl().easy_init();
        if (!easy) {
            PostError("Could not start the transfer");
            return;
        }
        Configure(easy);
        PostStatus(vbAsyncStatusCodeConnecting, "Connecting");
        Curl().multi_add_handle(multi_, easy);
        const CURLcode result = Drive();
        Curl().multi_remove_handle(multi_, easy);
        if (!state_->cancelled) Finish(easy, result);
        Curl().easy_cleanup(easy);
    }

private:
    // libcurl copies the URL string but keeps the raw pointers to errorText_ and this, so the
    // Transfer must stay in place until Run has cleaned the handle up.
    void Configure(CURL* easy) {
        Curl().easy_setopt(easy, CURLOPT_URL, url_.c_str());
        Curl().easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https,file");
        // Narrower than the list above: a server's redirect cannot turn a web read into a read of
        // a local file.
        Curl().easy_setopt(easy, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
        Curl().easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 1L);
        Curl().easy_setopt(easy, CURLOPT_MAXREDIRS, 10L);
        // Keeps libcurl from using signals for timeouts, which would not suit a process with
        // several threads.
        Curl().easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
        Curl().easy_setopt(easy, CURLOPT_TIMEOUT_MS, static_cast<long>(limits_.timeoutMs));
        // Stops a body whose announced size is over the limit; Append counts what really arrives,
        // for bodies that announce none.
        Curl().easy_setopt(easy, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(limits_.maxBytes));
        Curl().easy_setopt(easy, CURLOPT_ERRORBUFFER, errorText_);
        Curl().easy_setopt(easy, CURLOPT_WRITEFUNCTION, &Transfer::OnData);
        Curl().easy_setopt(easy, CURLOPT_WRITEDATA, this);
        Curl().easy_setopt(easy, CURLOPT_XFERINFOFUNCTION, &Transfer::OnTick);
        Curl().easy_setopt(easy, CURLOPT_XFERINFODATA, this);
        // Without this libcurl leaves the progress function uncalled and OnTick would never run.
        Curl().easy_setopt(easy, CURLOPT_NOPROGRESS, 0L);
        easy_ = easy;
    }

    // Runs the transfer until it ends or is cancelled (Cancel wakes the poll at once).
    CURLcode Drive() {
        int running = 1;
        while (!state_->cancelled) {
            if (Curl().multi_perform(multi_, &running) != CURLM_OK) return CURLE_FAILED_INIT;
            if (running == 0) break;
            // A wakeup sent just before this call is not lost: it makes the poll return at once.
            // The 1000 ms is only an upper bound on one wait.
            Curl().multi_poll(multi_, nullptr, 0, 1000, nullptr);
        }
        int left = 0;
        // The multi handle carries a single transfer, so the first finished message holds its
        // result.
        while (CURLMsg* msg = Curl().multi_info_read(multi_, &left))
            if (msg->msg == CURLMSG_DONE) return msg->data.result;
        return CURLE_ABORTED_BY_CALLBACK;
    }

    // The order of the tests matters. When Append refuses data, libcurl reports only a write
    // error, so the real reason is looked for first: a 404 with a body ends as "HTTP status 404".
    // File reads leave the status at 0.
    void Finish(CURL* easy, CURLcode result) {
        long httpStatus = 0;
        Curl().easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &httpStatus);
        if (httpStatus >= 400) return PostError("HTTP status " + std::to_string(httpStatus));
        if (tooLarge_ || result == CURLE_FILESIZE_EXCEEDED)
            return PostError("More than " + std::to_string(limits_.maxBytes) + " bytes");
        if (result != CURLE_OK)
            return PostError(errorText_[0] ? errorText_ : Curl().easy_strerror(result));
        PostStatus(vbAsyncStatusCodeEndDownloadData, "Done");
        // Built before data_ is moved out, so BytesRead still gives the full size.
        AsyncProperty prop = Describe(vbAsyncStatusCodeEndDownloadData, "Done");
        prop.Value = Variant::Bytes(ByteArray::FromVector(std::move(data_), 0));
        postComplete_(std::move(prop));
    }

    static std::size_t OnData(char* bytes, std::size_t size, std::size_t count, void* self) {
        return static_cast<Transfer*>(self)->Append(bytes, size * count);
    }

    // Returning anything but length makes libcurl end the transfer, which is how the refusals here
    // work.
    std::size_t Append(const char* bytes, std::size_t length) {
        if (state_->cancelled) return 0;
        long httpStatus = 0;
        Curl().easy_getinfo(easy_, CURLINFO_RESPONSE_CODE, &httpStatus);
        if (httpStatus >= 400) return 0;  // an error page is not data; Finish reports the status
        // With a limit of 100 and 90 bytes held, 10 more fit and 11 do not.
        if (data_.size() + length > limits_.maxBytes) {
            tooLarge_ = true;
            return 0;
        }
        // Posted before the insert, so this notice goes out once and reports 0 bytes read.
        if (data_.empty() && length > 0) PostStatus(vbAsyncStatusCodeBeginDownloadData, "Receiving");
        data_.insert(data_.end(), bytes, bytes + length);
        // One downloading notice in flight at a time: a fast transfer must not flood the UI queue.
        if (!state_->downloadingPosted.exchange(true)) PostStatus(vbAsyncStatusCodeDownloadingData, "Receiving");
        return length;
    }

    // A nonzero result aborts the transfer, which covers a cancel that arrives while multi_perform
    // is busy rather than polling.
    static int OnTick(void* self, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
        return static_cast<Transfer*>(self)->state_->cancelled ? 1 : 0;
    }

    AsyncProperty Describe(long status, const std::string& text) const {
        // Stays -1 when there is no handle or no announced length; Notification then reports
        // BytesMax as 0.
        curl_off_t expected = -1;
        if (easy_) Curl().easy_getinfo(easy_, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &expected);
        return read_job::Notification(*state_, status, text, data_.size(), expected);
    }

    void PostStatus(long status, const std::string& text) { postProgress_(Describe(status, text)); }
    void PostError(const std::string& text) { PostStatus(vbAsyncStatusCodeError, text); }

    std::shared_ptr<JobState> state_;
    std::function<void(AsyncProperty)> postProgress_;
    std::function<void(AsyncProperty)> postComplete_;
    // Borrowed: the release function set up in Start frees it.
    CURLM* multi_;
    CURL* easy_ = nullptr;
    std::string url_;
    AsyncReadLimits limits_;
    std::vector<std::uint8_t> data_;
    bool tooLarge_ = false;
    char errorText_[CURL_ERROR_SIZE] = {};
};

}  // namespace

void AsyncReader::Start(const std::string& target, long asyncType, const std::string& propertyName,
                        long options) {
    (void)options;
    if (asyncType != vbAsyncTypeByteArray) RefuseRead("Only byte-array reads are supported");
    const std::string url = UrlForTarget(target);
    if (!Curl().loaded) RefuseRead("Could not load libcurl");
    // Made after the checks, so a refused target leaves no handle behind.
    CURLM* multi = Curl().multi_init();
    if (!multi) RefuseRead("Could not start the transfer");
    read_job::Work work;
    // Runs after the worker has been joined, so neither the transfer nor a wakeup can meet a freed
    // handle.
    work.release = [multi] { Curl().multi_cleanup(multi); };
    work.wake = [multi] { Curl().multi_wakeup(multi); };
    // The limits are copied here, so a later SetLimits affects only reads started after it.
    work.run = [multi, url, limits = limits_](const std::shared_ptr<JobState>& state, const read_job::Post& progress,
                                             const read_job::Post& complete) {
        Transfer(state, progress, complete, multi, url, limits).Run();
    };
    Launch(target, propertyName, std::move(work));
}

}  // namespace hs
