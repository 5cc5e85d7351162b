/*
 * Drives ProbeControl's AsyncRead against a local HTTP server and the file system, and checks what
 * comes back through the host: the progress statuses, the completion and the thread they arrive
 * on. The fixture's server hands out one path per outcome, and ReadToEnd starts a read and pumps
 * the host until the control sees it end. Results arrive through that pumping, so a test pumps
 * before it looks at them, unless the call must be refused at once. The later tests cancel a read,
 * retry from inside the error handler and close the host with reads still running.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>

#include "host_services/read/async_read.h"
#include "host_services/forms/control_host.h"
#include "host_services/values/runtime_error.h"
#include "tests/host_services/probe_control.h"
#include "tests/support/http_test_server.h"

namespace {

using hs::AsyncReadLimits;
using hs::ControlHost;
using hs::RuntimeError;
using hstest::ProbeControl;
using testhttp::Delivery;

constexpr int kPumpLimitMs = 10000;
constexpr std::size_t kCap = 100000;  // the size cap the table runs with: exactly this much still reads

// Byte i is i * 31 + 7 modulo 256, so the string starts 7, 38, 69. As 31 is odd, all 256 values
// come up before the pattern repeats, and bytes that moved show in a comparison unless the shift
// is a multiple of 256.
std::string Pattern(std::size_t n) {
    std::string s(n, '\0');
    for (std::size_t i = 0; i < n; ++i) s[i] = static_cast<char>(i * 31 + 7);
    return s;
}

std::vector<long> StatusCodes(const ProbeControl& c) {
    std::vector<long> codes;
    for (const auto& p : c.progress) codes.push_back(p.StatusCode);
    return codes;
}

class AsyncReadTest : public ::testing::Test {
protected:
    void SetUp() override {
        server.Add("/ok", {200, Pattern(100000)});
        server.Add("/empty", {200, ""});
        server.Add("/cap", {200, Pattern(kCap)});
        server.Add("/big", {200, Pattern(kCap + 1)});
        server.Add("/big-nolength", {200, Pattern(kCap + 1), Delivery::NoLength});
        server.Add("/gone", {410, "gone"});
        server.Add("/truncated", {200, Pattern(3000), Delivery::Truncated});
        server.Add("/slow", {200, Pattern(2000), Delivery::StallAfterHalf});
    }
    // Starts a read and pumps until it ends (completion or error status).
    void ReadToEnd(const std::string& target) {
        control.AsyncRead(target, hs::vbAsyncTypeByteArray, "remoteGIF", 0x80000);
        // A failed ASSERT leaves only this helper, not the test that called it, so the caller's
        // checks still run.
        ASSERT_TRUE(host.PumpUntil([&] { return control.ReadEnded(); }, kPumpLimitMs)) << target;
    }

    // Members are destroyed in reverse order: the host goes before the control it refers to, and
    // the server outlives both.
    testhttp::HttpTestServer server;
    ProbeControl control;
    ControlHost host{control, 4, 4};
};

TEST_F(AsyncReadTest, DeliversEachOutcomeOnTheUiThread) {
    const std::filesystem::path file = std::filesystem::temp_directory_path() / "async read test.bin";
    std::ofstream(file, std::ios::binary) << Pattern(777);
    // Only the stalled read is meant to time out; the rest get time to spare on a busy machine.
    constexpr std::int64_t kAmpleMs = 20000;
    // A row with no timeout of its own takes kAmpleMs; only /slow sets 300. The body is optional
    // so that /empty, which completes with 0 bytes, differs from a read that ends in an error.
    const struct {
        std::string target;
        std::optional<std::string> body;  // nullopt: ends with the error status
        std::int64_t timeoutMs = kAmpleMs;
    } cases[] = {
        {server.Url("/ok"), Pattern(kCap)},
        {server.Url("/empty"), ""},
        {server.Url("/cap"), Pattern(kCap)},
        {server.Url("/big"), std::nullopt},
        {server.Url("/big-nolength"), std::nullopt},
        {server.Url("/missing"), std::nullopt},
        {server.Url("/gone"), std::nullopt},
        {server.Url("/truncated"), std::nullopt},
        {server.Url("/slow"), std::nullopt, 300},
        {"file:///no/such/file.gif", std::nullopt},
        {file.string(), Pattern(777)},
        {"/no/such/file.gif", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.target);
        host.Reader().SetLimits(AsyncReadLimits{c.timeoutMs, kCap});
        // One control serves all the rows, so its records are emptied before each read; what an
        // earlier row left would count towards this one.
        control.progress.clear();
        control.completions.clear();
        control.deliveryThreads.clear();
        ReadToEnd(c.target);
        // Nothing else arrives after the end.
        host.PumpUntil([] { return false; }, 20);
        for (auto id : control.deliveryThreads) EXPECT_EQ(id, std::this_thread::get_id());
        // front() and back() on an empty vector are undefined, hence ASSERT here and not EXPECT.
        ASSERT_FALSE(control.progress.empty());
        EXPECT_EQ(control.progress.front().StatusCode, hs::vbAsyncStatusCodeConnecting);
        for (const auto& p : control.progress) EXPECT_EQ(p.PropertyName, "remoteGIF");
        // A failed read leaves no completion at all: it ends with an error status, last in the
        // progress and with a text.
        if (!c.body) {
            EXPECT_TRUE(control.completions.empty());
            EXPECT_EQ(control.progress.back().StatusCode, hs::vbAsyncStatusCodeError);
            EXPECT_FALSE(control.progress.back().Status.empty());
            continue;
        }
        ASSERT_EQ(control.completions.size(), 1u);
        const hs::AsyncProperty& done = control.completions[0];
        EXPECT_EQ(done.PropertyName, "remoteGIF");
        EXPECT_EQ(done.Target, c.target);
        EXPECT_EQ(done.BytesRead, static_cast<long>(c.body->size()));
        const hs::ByteArray& data = done.Value.AsBytes();
        EXPECT_EQ(data.LBound(), 0);
        EXPECT_EQ(std::string(data.storage().begin(), data.storage().end()), *c.body);
        EXPECT_EQ(control.progress.back().StatusCode, hs::vbAsyncStatusCodeEndDownloadData);
        const auto codes = StatusCodes(control);
        EXPECT_EQ(std::count(codes.begin(), codes.end(), hs::vbAsyncStatusCodeError), 0);
        if (!c.body->empty()) {
            EXPECT_NE(std::find(codes.begin(), codes.end(), hs::vbAsyncStatusCodeBeginDownloadData), codes.end());
        }
    }
    std::filesystem::remove(file);
}

TEST_F(AsyncReadTest, RefusesWhatItCannotRead) {
    // A drive path is a local file on Windows and nothing readable elsewhere.
#if defined(_WIN32)
    for (const std::string target : {"", "ftp://127.0.0.1/x.gif", "gopher://x", "relative/name.gif", "C:x.gif"})
#else
    for (const std::string target : {"", "ftp://127.0.0.1/x.gif", "gopher://x", "relative/name.gif", "C:\\x.gif"})
#endif
        EXPECT_THROW(control.AsyncRead(target, hs::vbAsyncTypeByteArray, "remoteGIF", 0), RuntimeError) << target;
    // Caught by hand because the error number matters here, and EXPECT_THROW looks only at the
    // type.
    try {
        control.AsyncRead(server.Url("/ok"), 1, "remoteGIF", 0);
        FAIL() << "a file-type read was accepted";
    } catch (const RuntimeError& e) {
        EXPECT_EQ(e.Number(), hs::kErrInvalidCall);
    }
    // The refusals come before any work starts: no read is left active and the server saw no
    // request, not even for the valid /ok address.
    EXPECT_EQ(host.Reader().ActiveCount(), 0u);
    EXPECT_EQ(server.Requests(), 0);
}

TEST_F(AsyncReadTest, CancelStopsDeliveryAndAbortsTheTransfer) {
    // Long enough that only the cancel can end the read within the test.
    host.Reader().SetLimits(AsyncReadLimits{600000, 1 << 20});
    // The stalled read starts first and is still open when the second completes, so one read does
    // not hold up another.
    control.AsyncRead(server.Url("/slow"), hs::vbAsyncTypeByteArray, "remoteGIF", 0);
    control.AsyncRead(server.Url("/ok"), hs::vbAsyncTypeByteArray, "other", 0);
    ASSERT_TRUE(host.PumpUntil([&] { return !control.completions.empty(); }, kPumpLimitMs));
    EXPECT_EQ(control.completions[0].PropertyName, "other");
    // Waits until data has begun on the stalled read, so that the cancel meets a transfer under
    // way and not one still connecting.
    ASSERT_TRUE(host.PumpUntil(
        [&] {
            return std::any_of(control.progress.begin(), control.progress.end(), [](const auto& p) {
                return p.PropertyName == "remoteGIF" && p.StatusCode == hs::vbAsyncStatusCodeBeginDownloadData;
            });
        },
        kPumpLimitMs));
    control.CancelAsyncRead("remoteGIF");
    // Counted right after the cancel and before the next pump, so a status delivered late would
    // raise the number.
    const std::size_t seen = control.progress.size();
    ASSERT_TRUE(host.PumpUntil([&] { return host.Reader().ActiveCount() == 0; }, kPumpLimitMs));
    host.PumpUntil([] { return false; }, 20);
    EXPECT_EQ(control.progress.size(), seen) << "nothing is delivered after the cancel";
    EXPECT_EQ(control.completions.size(), 1u);
}

TEST_F(AsyncReadTest, TheErrorHandlerMayCancelAndReadAgain) {
    // The control's own pattern: on the error status it cancels by name, then may retry.
    int retries = 0;
    control.onProgress = [&](hs::AsyncProperty& p) {
        if (p.StatusCode != hs::vbAsyncStatusCodeError) return;
        control.CancelAsyncRead(p.PropertyName);
        // The postfix increment lets only the first error read again, under the name just
        // cancelled and from inside the delivery. A second error would cancel and stop there.
        if (retries++ == 0) control.AsyncRead(server.Url("/ok"), hs::vbAsyncTypeByteArray, p.PropertyName, 0);
    };
    control.AsyncRead(server.Url("/missing"), hs::vbAsyncTypeByteArray, "remoteGIF", 0);
    ASSERT_TRUE(host.PumpUntil([&] { return !control.completions.empty(); }, kPumpLimitMs));
    EXPECT_EQ(retries, 1);
    EXPECT_EQ(control.completions[0].BytesRead, 100000);
}

TEST_F(AsyncReadTest, ClosingTheHostWithReadsInFlightDeliversNothing) {
    host.Create();
    control.AsyncRead(server.Url("/slow"), hs::vbAsyncTypeByteArray, "remoteGIF", 0);
    control.AsyncRead(server.Url("/ok"), hs::vbAsyncTypeByteArray, "other", 0);
    host.Destroy();  // cancels and joins both workers
    // Taken after Destroy, so what was delivered earlier does not count; the pump must then run
    // out its 50 ms with nothing new.
    const std::size_t seen = control.progress.size() + control.completions.size();
    EXPECT_FALSE(host.PumpUntil([&] { return control.progress.size() + control.completions.size() > seen; }, 50));
}

}  // namespace
