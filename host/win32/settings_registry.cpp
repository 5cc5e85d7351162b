/*
 * Loads and stores a SaverSettings record under one key of the current user's registry. Reading
 * starts from the defaults and replaces each number only with a stored one that is usable; writing
 * throws at the first call the system refuses. Both directions walk the same
 * SaverSettingDefinitions table, so names stay in step, while the path, a string, is handled apart
 * from it. An open handle is held by a Key, which closes it on every way out, exceptions included.
 */
#include "host/win32/settings_registry.h"

#include <stdexcept>

#include "host/saver_options.h"
#include "host_services/values/text.h"

#include <windows.h>

namespace saver {
namespace {

constexpr wchar_t kPath[] = L"Path";

// Sole owner of an open registry handle; copying is deleted because two owners would close the
// same handle twice.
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
    // The type filter makes a value of another type fail just as a missing one does, so both end
    // in `fallback`.
    if (RegGetValueW(key, nullptr, name, RRF_RT_REG_DWORD, nullptr, &value, &size) != ERROR_SUCCESS) return fallback;
    return value >= least && value <= most ? value : fallback;
}

std::string ReadString(HKEY key, const wchar_t* name) {
    DWORD bytes = 0;
    if (RegGetValueW(key, nullptr, name, RRF_RT_REG_SZ, nullptr, nullptr, &bytes) != ERROR_SUCCESS || bytes == 0)
        return {};
    std::wstring text(bytes / sizeof(wchar_t), L'\0');
    if (RegGetValueW(key, nullptr, name, RRF_RT_REG_SZ, nullptr, text.data(), &bytes) != ERROR_SUCCESS) return {};
    // The byte count includes the terminating null, which would otherwise stay inside the string
    // as a character.
    text.resize(wcsnlen(text.c_str(), text.size()));
    return hs::Utf8FromWide(text);
}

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
    // REG_SZ data is stored with its terminating null, hence the + 1: a path of 4 characters is
    // written as 10 bytes.
    Check(RegSetValueExW(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(wide.c_str()),
                         static_cast<DWORD>((wide.size() + 1) * sizeof(wchar_t))),
          "the path");
}


// Before "Fit" was stored, the control's Stretch number said how the picture sat; a key
// written then reads as it showed.
void ReadLegacyStretch(HKEY key, SaverSettings& settings) {
    // One past the valid range, so no accepted stored number can be mistaken for "nothing stored".
    const DWORD none = LegacyStretch::most + 1;
    const DWORD stretch = ReadNumber(key, hs::WideFromUtf8(LegacyStretch::stored).c_str(), LegacyStretch::least,
                                     LegacyStretch::most, none);
    if (stretch != none) settings.gif.fit = *FitFromStretch(stretch);
}

}  // namespace

SaverSettings ReadSaverSettings(const std::string& keyName) {
    SaverSettings settings;
    HKEY opened = nullptr;
    if (RegOpenKeyExW(HKEY_CURRENT_USER, hs::WideFromUtf8(keyName).c_str(), 0, KEY_READ, &opened) != ERROR_SUCCESS)
        return settings;
    const Key key(opened);
    settings.path = ReadString(key.get(), kPath);
    // Has to run before the loop: the fit it sets becomes the fallback there, so a stored fit wins
    // and the older number counts only without one.
    ReadLegacyStretch(key.get(), settings);
    for (const SettingDefinition& setting : SaverSettingDefinitions()) {
        // A definition with an empty stored name is not kept in the registry; writing skips it
        // too.
        if (!*setting.stored) continue;
        const DWORD fallback = static_cast<DWORD>(setting.get(settings));
        setting.set(settings, ReadNumber(key.get(), hs::WideFromUtf8(setting.stored).c_str(),
                                         static_cast<DWORD>(setting.least), static_cast<DWORD>(setting.most), fallback));
    }
    return settings;
}

void WriteSaverSettings(const SaverSettings& settings, const std::string& keyName) {
    HKEY created = nullptr;
    Check(RegCreateKeyExW(HKEY_CURRENT_USER, hs::WideFromUtf8(keyName).c_str(), 0, nullptr, 0, KEY_WRITE, nullptr,
                          &created, nullptr),
          "the key");
    const Key key(created);
    WriteString(key.get(), kPath, settings.path);
    for (const SettingDefinition& setting : SaverSettingDefinitions())
        if (*setting.stored)
            WriteNumber(key.get(), hs::WideFromUtf8(setting.stored).c_str(), static_cast<DWORD>(setting.get(settings)));
}

}  // namespace saver
