/*
 * Loads and stores the saver's settings as separate values under one key of the current user.
 * Reading is forgiving: each value is checked by itself, so a bad one falls back alone and the
 * others still count. Writing is strict: every system call goes through one check that turns a
 * failure into an exception. Both directions share the value names below, so a name changed there
 * loses what was stored under it.
 */
#include "host/win32/settings_registry.h"

#include <stdexcept>

#include "control/modes.h"
#include "host_services/values/text.h"

#include <windows.h>

namespace saver {
namespace {

constexpr wchar_t kPath[] = L"Path";
constexpr wchar_t kStretch[] = L"Stretch";
constexpr wchar_t kBackColor[] = L"BackColor";
constexpr wchar_t kChangeAfter[] = L"ChangeAfter";
constexpr wchar_t kMonitors[] = L"Monitors";
constexpr wchar_t kSpeed[] = L"Speed";
constexpr wchar_t kOrder[] = L"Order";
constexpr wchar_t kSubfolders[] = L"Subfolders";

// Owns an open key and closes it on every way out, also when a write throws. Copying is barred
// because two owners would close the same handle twice.
class Key {
public:
    explicit Key(HKEY key) : key_(key) {}
    ~Key() {
        if (key_) RegCloseKey(key_);
    }
    Key(const Key&) = delete;
    Key& operator=(const Key&) = delete;
    HKEY get() const { return key_; }

private:
    HKEY key_;
};

// The stored number when it lies in [least, most], else `fallback`.
DWORD ReadNumber(HKEY key, const wchar_t* name, DWORD least, DWORD most, DWORD fallback) {
    DWORD value = 0, size = sizeof value;
    // Only a DWORD is accepted; a missing value or one of another type fails here and gives the
    // fallback.
    if (RegGetValueW(key, nullptr, name, RRF_RT_REG_DWORD, nullptr, &value, &size) != ERROR_SUCCESS) return fallback;
    return value >= least && value <= most ? value : fallback;
}

// Asks twice: first for the size alone, then for the text into a buffer of that size. A failure of
// either call gives an empty string, the same as no path chosen.
std::string ReadString(HKEY key, const wchar_t* name) {
    DWORD bytes = 0;
    if (RegGetValueW(key, nullptr, name, RRF_RT_REG_SZ, nullptr, nullptr, &bytes) != ERROR_SUCCESS || bytes == 0)
        return {};
    // The size is in bytes and counts the closing zero: a 4-character path reports 10 bytes and
    // gets 5 characters.
    std::wstring text(bytes / sizeof(wchar_t), L'\0');
    if (RegGetValueW(key, nullptr, name, RRF_RT_REG_SZ, nullptr, text.data(), &bytes) != ERROR_SUCCESS) return {};
    // Cuts at the first zero, which would otherwise stay in the string as a character of the path.
    text.resize(wcsnlen(text.c_str(), text.size()));
    return hs::Utf8FromWide(text);
}

// Registry calls return their error code directly, so that result is what must be passed in, not
// GetLastError.
void Check(LSTATUS status, const char* what) {
    if (status != ERROR_SUCCESS)
        throw std::runtime_error(std::string("cannot store the settings: ") + what + " (error " +
                                 std::to_string(status) + ")");
}

void WriteNumber(HKEY key, const wchar_t* name, DWORD value) {
    Check(RegSetValueExW(key, name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value), sizeof value), "a number");
}

void WriteString(HKEY key, const wchar_t* name, const std::string& value) {
    const std::wstring wide = hs::WideFromUtf8(value);
    // The size is given in bytes with the closing zero: 4 characters make (4 + 1) * 2 = 10.
    Check(RegSetValueExW(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(wide.c_str()),
                         static_cast<DWORD>((wide.size() + 1) * sizeof(wchar_t))),
          "the path");
}

}  // namespace

SaverSettings ReadSaverSettings(const std::string& keyName) {
    SaverSettings settings;
    HKEY opened = nullptr;
    // The normal case before anything has been saved: no key, so the defaults.
    if (RegOpenKeyExW(HKEY_CURRENT_USER, hs::WideFromUtf8(keyName).c_str(), 0, KEY_READ, &opened) != ERROR_SUCCESS)
        return settings;
    const Key key(opened);
    settings.path = ReadString(key.get(), kPath);
    settings.gif.stretch = static_cast<std::int32_t>(
        ReadNumber(key.get(), kStretch, ucStretch::Unscaled, ucStretch::ShrinkToFit, settings.gif.stretch));
    // A number with anything above the three colour bytes, such as 0x1000000, is refused and gives
    // 0, black.
    settings.gif.backColor = static_cast<std::int32_t>(ReadNumber(key.get(), kBackColor, 0, 0xFFFFFF, 0));
    settings.gif.changeAfterSeconds =
        static_cast<long>(ReadNumber(key.get(), kChangeAfter, 0, kMostSecondsBetweenChanges, 0));
    settings.monitors = static_cast<MonitorMode>(ReadNumber(key.get(), kMonitors, static_cast<DWORD>(MonitorMode::Each),
                                                            static_cast<DWORD>(MonitorMode::Primary),
                                                            static_cast<DWORD>(settings.monitors)));
    settings.gif.speedPercent = static_cast<std::int32_t>(
        ReadNumber(key.get(), kSpeed, kSlowestSpeed, kFastestSpeed, static_cast<DWORD>(settings.gif.speedPercent)));
    settings.folder.order = static_cast<FolderOrder>(ReadNumber(key.get(), kOrder, static_cast<DWORD>(FolderOrder::Shuffle),
                                                                static_cast<DWORD>(FolderOrder::Name),
                                                                static_cast<DWORD>(settings.folder.order)));
    // Only a stored 1 turns subfolders on; a missing value, or a 2, reads as off.
    settings.folder.recursive = ReadNumber(key.get(), kSubfolders, 0, 1, 0) == 1;
    return settings;
}

void WriteSaverSettings(const SaverSettings& settings, const std::string& keyName) {
    HKEY created = nullptr;
    // Opens the key when it exists and creates it otherwise, so the first save needs no other
    // step.
    Check(RegCreateKeyExW(HKEY_CURRENT_USER, hs::WideFromUtf8(keyName).c_str(), 0, nullptr, 0, KEY_WRITE, nullptr,
                          &created, nullptr),
          "the key");
    const Key key(created);
    WriteString(key.get(), kPath, settings.path);
    WriteNumber(key.get(), kStretch, static_cast<DWORD>(settings.gif.stretch));
    WriteNumber(key.get(), kBackColor, static_cast<DWORD>(settings.gif.backColor));
    WriteNumber(key.get(), kChangeAfter, static_cast<DWORD>(settings.gif.changeAfterSeconds));
    WriteNumber(key.get(), kMonitors, static_cast<DWORD>(settings.monitors));
    WriteNumber(key.get(), kSpeed, static_cast<DWORD>(settings.gif.speedPercent));
    WriteNumber(key.get(), kOrder, static_cast<DWORD>(settings.folder.order));
    WriteNumber(key.get(), kSubfolders, settings.folder.recursive ? 1 : 0);
}

}  // namespace saver
