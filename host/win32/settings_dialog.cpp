// The template is built in memory rather than in a resource script: the dialog lives in a
// static library, whose resources would not reach the program that links it. Positions
// are dialog units, so the layout follows the system's dialog font.
#include "host/win32/settings_dialog.h"

#include <array>
#include <cstdio>
#include <cwchar>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "host/saver_options.h"
#include "host_services/values/text.h"

#include <windows.h>
#include <commdlg.h>
#include <objbase.h>
#include <shlobj.h>

namespace saver {
namespace {

// Numbering starts at 100, clear of IDOK (1) and IDCANCEL (2), which Command handles in the same
// switch. kFirstSettingControl has to stay last, because the rows count upwards from it: here 106
// for the first row to 115 for the tenth.
enum ControlId : WORD {
    kPathField = 100,
    kPickFile,
    kPickFolder,
    kPickColour,
    kColourText,
    kMessage,
    kFirstSettingControl,  // then one for each setting the dialog shows, in the rows' order
};

// Window classes a template names by number.
constexpr WORD kButtonClass = 0x0080;
constexpr WORD kEditClass = 0x0081;
constexpr WORD kStaticClass = 0x0082;
constexpr WORD kComboClass = 0x0085;

// A dialog template: the header, then its controls, each aligned to 4 bytes.
class DialogTemplate {
public:
    // Windows reads the template as a flat run of words, so the order of these calls is the format
    // itself. DS_SETFONT is what makes the reader expect a point size and a font name after the
    // title; dropping the flag means dropping those two as well.
    DialogTemplate(std::wstring_view title, short width, short height) {
        const DWORD style = DS_MODALFRAME | DS_SETFONT | DS_CENTER | WS_POPUP | WS_CAPTION | WS_SYSMENU;
        PutDword(style);
        PutDword(0);  // extended style
        // Two double words precede the count, so this is index 4. An index is kept rather than a
        // pointer because the vector moves its storage as it grows.
        countAt_ = words_.size();
        Put(0);       // controls, counted as they are added
        PutShort(0), PutShort(0), PutShort(width), PutShort(height);
        Put(0), Put(0);  // no menu, the standard dialog class
        PutText(title);
        Put(8);
        PutText(L"MS Shell Dlg");
    }

    // Appends one control in the layout Windows expects for an item and counts it in the header.
    // The order of calls is also the Tab order of the controls that have WS_TABSTOP.
    void Add(WORD windowClass, WORD id, std::wstring_view text, DWORD style, short x, short y, short w, short h) {
        // An odd number of 16-bit words would leave the next item two bytes off its 4-byte
        // boundary, and Windows would read its fields from the wrong place.
        if (words_.size() % 2) Put(0);
        PutDword(style | WS_CHILD | WS_VISIBLE);
        PutDword(0);
        PutShort(x), PutShort(y), PutShort(w), PutShort(h);
        Put(id);
        // 0xFFFF announces that the class follows as a number; without it the reader would take
        // the next words as a class name.
        Put(0xFFFF), Put(windowClass);
        PutText(text);
        Put(0);  // no creation data
        ++words_[countAt_];
    }

    // The pointer leads into words_, so it holds only while this object lives and no further
    // control is added.
    const DLGTEMPLATE* Get() const { return reinterpret_cast<const DLGTEMPLATE*>(words_.data()); }

private:
    void Put(WORD word) { words_.push_back(word); }
    void PutShort(short value) { Put(static_cast<WORD>(value)); }
    // Low word first, as a DWORD lies in memory on Windows.
    void PutDword(DWORD value) { Put(LOWORD(value)), Put(HIWORD(value)); }
    // Writes a zero-terminated string; an empty text still takes one word, the zero.
    void PutText(std::wstring_view text) {
        for (wchar_t c : text) Put(static_cast<WORD>(c));
        Put(0);
    }

    std::vector<WORD> words_;
    std::size_t countAt_ = 0;
};

// The settings the dialog shows, a row each, in this order; their ranges, words and labels
// are the settings' own (host/saver_options.h). The back colour has its picker.
constexpr std::array<const char*, 10> kRows{"--fit",   "--backcolor", "--speed",           "--change-after",
                                            "--order", "--recursive", "--transition",      "--transition-time",
                                            "--clock", "--monitors"};

// The template, the filling and the reading of a row all find its control through this sum, so
// they agree as long as each walks kRows by the same index. Row 2 has control 108.
WORD ControlOf(std::size_t row) { return static_cast<WORD>(kFirstSettingControl + row); }

// Dialog units. Row 0 lies at 58 and row 9 at 58 + 9 * 19 = 229.
constexpr short kFirstRowTop = 58, kRowHeight = 19;
// Lists and fields share a right edge: 70 + 183 and 183 + 70 both give 253, which leaves a margin
// of 7 in a dialog 260 wide. A label of 170 starting at 7 ends at 177, short of the field at 183.
constexpr short kLabelWidth = 170, kFieldLeft = 183, kListLeft = 70;

std::wstring Wide(const std::string& text) { return hs::WideFromUtf8(text); }

// "Speed, 25 to 400 percent:"
std::wstring FieldLabel(const SettingDefinition& setting) {
    return Wide(std::string(setting.label) + ", " + SettingRange(setting) + ":");
}

void AddRow(DialogTemplate& t, std::size_t row, const SettingDefinition& setting) {
    constexpr DWORD kTab = WS_TABSTOP;
    const short top = static_cast<short>(kFirstRowTop + row * kRowHeight);
    const WORD id = ControlOf(row);
    switch (setting.form) {
        case SettingForm::Choice:
            t.Add(kStaticClass, 0xFFFF, Wide(std::string(setting.label) + ":"), SS_LEFT, 7, top + 2, 60, 9);
            t.Add(kComboClass, id, L"", kTab | CBS_DROPDOWNLIST | WS_VSCROLL, kListLeft, top, 183, 90);
            // For a drop-down list the height covers the opened list too, so 90 is not the height
            // of the closed box. CBS_SORT must stay out of the style: a choice is stored as its
            // place in the list.
            break;
        case SettingForm::Flag:
        case SettingForm::Switch:
            t.Add(kButtonClass, id, Wide(setting.label), kTab | BS_AUTOCHECKBOX, kListLeft, top + 1, 183, 12);
            break;
        case SettingForm::Colour:
            t.Add(kStaticClass, 0xFFFF, Wide(std::string(setting.label) + ":"), SS_LEFT, 7, top + 2, 60, 9);
            // The picker has fixed ids instead of the row's own, so the dialog has room for one
            // Colour row.
            t.Add(kButtonClass, kPickColour, L"&Colour...", kTab | BS_PUSHBUTTON, kListLeft, top, 50, 14);
            t.Add(kStaticClass, kColourText, L"", SS_LEFT, 126, top + 2, 60, 9);
            break;
        case SettingForm::Number:
        case SettingForm::Seconds:
            t.Add(kStaticClass, 0xFFFF, FieldLabel(setting), SS_LEFT, 7, top + 2, kLabelWidth, 9);
            t.Add(kEditClass, id, L"", kTab | WS_BORDER | ES_AUTOHSCROLL, kFieldLeft, top, 70, 14);
            break;
    }
}

DialogTemplate SettingsTemplate() {
    constexpr DWORD kTab = WS_TABSTOP;
    // With ten rows this is 58 + 10 * 19 = 248, which makes the dialog 286 high and puts the
    // buttons at 266. Another entry in kRows moves all of them down by 19.
    const short messageTop = static_cast<short>(kFirstRowTop + kRows.size() * kRowHeight);
    DialogTemplate t(L"Animated GIF Scene: your own GIF", 260, static_cast<short>(messageTop + 38));
    // The path field comes first, so the keyboard starts there and Tab follows the layout.
    t.Add(kStaticClass, 0xFFFF, L"GIF, WebP or APNG file, or a folder of them:", SS_LEFT, 7, 7, 246, 9);
    t.Add(kEditClass, kPathField, L"", kTab | WS_BORDER | ES_AUTOHSCROLL, 7, 18, 246, 14);
    t.Add(kButtonClass, kPickFile, L"&File...", kTab | BS_PUSHBUTTON, 148, 36, 50, 14);
    t.Add(kButtonClass, kPickFolder, L"F&older...", kTab | BS_PUSHBUTTON, 203, 36, 50, 14);
    // SaverSetting throws for an option it does not know, so a misspelt name in kRows surfaces
    // here, before a window exists.
    for (std::size_t row = 0; row < kRows.size(); ++row) AddRow(t, row, SaverSetting(kRows[row]));
    t.Add(kStaticClass, kMessage, L"", SS_LEFT, 7, messageTop, 246, 17);
    t.Add(kButtonClass, IDOK, L"OK", kTab | BS_DEFPUSHBUTTON, 148, static_cast<short>(messageTop + 18), 50, 14);
    t.Add(kButtonClass, IDCANCEL, L"Cancel", kTab | BS_PUSHBUTTON, 203, static_cast<short>(messageTop + 18), 50, 14);
    return t;
}

std::wstring FieldText(HWND dialog, int id) {
    const int length = GetWindowTextLengthW(GetDlgItem(dialog, id));
    // One character more than the text, because GetDlgItemTextW counts the terminating zero in its
    // limit; the resize below cuts it off again.
    std::wstring text(static_cast<std::size_t>(length) + 1, L'\0');
    GetDlgItemTextW(dialog, id, text.data(), length + 1);
    text.resize(static_cast<std::size_t>(length));
    return text;
}

// Adds the choices in the setting's order, so that an entry's index equals its stored value and
// `selected` can be passed on unconverted.
void FillList(HWND dialog, int id, const SettingDefinition& setting, std::int64_t selected) {
    for (const SettingChoice& choice : setting.choices)
        SendDlgItemMessageW(dialog, id, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(Wide(choice.label).c_str()));
    SendDlgItemMessageW(dialog, id, CB_SETCURSEL, static_cast<WPARAM>(selected), 0);
}

// The index of the selected entry, or CB_ERR (-1) when none is selected.
int Selected(HWND dialog, int id) { return static_cast<int>(SendDlgItemMessageW(dialog, id, CB_GETCURSEL, 0, 0)); }

// The state of one open dialog, reached from its procedure through the window's user data.
class SettingsDialog {
public:
    // Keeps references, so both arguments must outlive the dialog. The colour gets a copy of its
    // own because no control holds it as a value: the static text only displays it.
    SettingsDialog(SaverSettings& settings, const SettingsCheck& check) : settings_(settings), check_(check) {
        colour_ = static_cast<COLORREF>(settings.gif.backColor);  // both 0xBBGGRR
    }

    // TRUE for WM_INITDIALOG lets Windows give the focus to the first tab stop, the path field.
    // FALSE leaves a message to the dialog's standard handling.
    INT_PTR Handle(HWND dialog, UINT message, WPARAM wp) {
        switch (message) {
            case WM_INITDIALOG: Show(dialog); return TRUE;
            case WM_COMMAND: return Command(dialog, LOWORD(wp));
            default: return FALSE;
        }
    }

private:
    void Show(HWND dialog) {
        SetDlgItemTextW(dialog, kPathField, hs::WideFromUtf8(settings_.path).c_str());
        for (std::size_t row = 0; row < kRows.size(); ++row) ShowSetting(dialog, row, SaverSetting(kRows[row]));
        ShowColour(dialog);
    }

    void ShowSetting(HWND dialog, std::size_t row, const SettingDefinition& setting) {
        const int id = ControlOf(row);
        const std::int64_t value = setting.get(settings_);
        switch (setting.form) {
            case SettingForm::Choice: FillList(dialog, id, setting, value); break;
            case SettingForm::Flag:
            case SettingForm::Switch: CheckDlgButton(dialog, id, value != 0 ? BST_CHECKED : BST_UNCHECKED); break;
            case SettingForm::Number:
            case SettingForm::Seconds: SetDlgItemTextW(dialog, id, Wide(SettingText(setting, value)).c_str()); break;
            // Nothing to do: Show calls ShowColour once after the rows.
            case SettingForm::Colour: break;
        }
    }

    // False when the field holds no value the setting takes.
    bool TakeSetting(HWND dialog, std::size_t row, const SettingDefinition& setting, SaverSettings& chosen) {
        const int id = ControlOf(row);
        switch (setting.form) {
            case SettingForm::Choice: setting.set(chosen, Selected(dialog, id)); return true;
            case SettingForm::Flag:
            case SettingForm::Switch: setting.set(chosen, IsDlgButtonChecked(dialog, id) == BST_CHECKED ? 1 : 0); return true;
            case SettingForm::Colour: setting.set(chosen, static_cast<std::int64_t>(colour_ & 0xFFFFFF)); return true;
            case SettingForm::Number:
            case SettingForm::Seconds: {
                // The text is read in the units the user sees and comes back in stored ones: "0.5"
                // in a Seconds field gives 500. On failure `chosen` keeps its earlier value.
                const std::optional<std::int64_t> value = ParseSetting(setting, hs::Utf8FromWide(FieldText(dialog, id)));
                if (value) setting.set(chosen, *value);
                return value.has_value();
            }
        }
        return false;
    }

    INT_PTR Command(HWND dialog, WORD id) {
        switch (id) {
            case kPickFile: PickFile(dialog); return TRUE;
            case kPickFolder: PickFolder(dialog); return TRUE;
            case kPickColour: PickColour(dialog); return TRUE;
            case IDOK: Accept(dialog); return TRUE;
            // Escape and the title bar's close button arrive here as well, since Windows turns
            // both into IDCANCEL.
            case IDCANCEL: EndDialog(dialog, IDCANCEL); return TRUE;
            default: return FALSE;
        }
    }

    // Closes only when the values may be kept; otherwise says why and stays open.
    void Accept(HWND dialog) {
        // Edits go to a copy, so a refused OK or a later Cancel leaves the caller's settings as
        // they were. Whatever the dialog does not show is carried over with the copy.
        SaverSettings chosen = settings_;
        chosen.path = hs::Utf8FromWide(FieldText(dialog, kPathField));
        // The path is the field to return to when every row could be read and the objection comes
        // from check_.
        int wrongField = kPathField;
        std::string why;
        // Stops at the first row that cannot be read. With "abc" as the speed, the message is
        // "Speed takes 25 to 400 percent." and the focus goes to that row's field.
        for (std::size_t row = 0; row < kRows.size() && why.empty(); ++row) {
            const SettingDefinition& setting = SaverSetting(kRows[row]);
            if (TakeSetting(dialog, row, setting, chosen)) continue;
            why = std::string(setting.label) + " takes " + SettingRange(setting) + ".";
            wrongField = ControlOf(row);
        }
        // Asked only once every row has been read, so the check sees a complete set of values.
        if (why.empty()) why = check_(chosen);
        if (!why.empty()) {
            SetDlgItemTextW(dialog, kMessage, hs::WideFromUtf8(why).c_str());
            SetFocus(GetDlgItem(dialog, wrongField));
            return;
        }
        settings_ = chosen;
        EndDialog(dialog, IDOK);
    }

    void PickFile(HWND dialog) {
        std::array<wchar_t, 32768> file{};
        const std::wstring current = FieldText(dialog, kPathField);
        // wcsncpy adds no zero when the text fills the limit; the array starts zeroed and its last
        // element is never written, so the string ends in any case.
        wcsncpy(file.data(), current.c_str(), file.size() - 1);
        OPENFILENAMEW request{};
        request.lStructSize = sizeof request;
        request.hwndOwner = dialog;
        // Pairs of a label and its patterns, each ended by a zero. The list ends at an empty
        // string, which the literal's own closing zero supplies after the last "\0".
        request.lpstrFilter = L"GIF, WebP and APNG pictures (*.gif;*.webp;*.png;*.apng)\0*.gif;*.webp;*.png;*.apng\0All files\0*.*\0";
        request.lpstrFile = file.data();
        request.nMaxFile = static_cast<DWORD>(file.size());
        request.Flags = OFN_FILEMUSTEXIST | OFN_PATHMUSTEXIST | OFN_HIDEREADONLY | OFN_EXPLORER;
        if (GetOpenFileNameW(&request)) SetDlgItemTextW(dialog, kPathField, file.data());
    }

    void PickFolder(HWND dialog) {
        // The folder picker is a shell object and needs COM on this thread.
        const HRESULT com = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
        BROWSEINFOW request{};
        request.hwndOwner = dialog;
        request.lpszTitle = L"The folder whose GIFs, WebPs and APNGs take turns:";
        request.ulFlags = BIF_RETURNONLYFSDIRS | BIF_NEWDIALOGSTYLE;
        // Null when the user cancels; otherwise the item list belongs to the caller and is
        // released below, whether or not it has a file system path.
        if (PIDLIST_ABSOLUTE item = SHBrowseForFolderW(&request)) {
            // SHGetPathFromIDListW is told no length and expects room for MAX_PATH characters.
            std::array<wchar_t, MAX_PATH> folder{};
            if (SHGetPathFromIDListW(item, folder.data())) SetDlgItemTextW(dialog, kPathField, folder.data());
            CoTaskMemFree(item);
        }
        // S_FALSE, for COM already initialised on this thread, counts as success and needs its
        // matching call too. After a failure, such as a different threading model, there is
        // nothing to undo.
        if (SUCCEEDED(com)) CoUninitialize();
    }

    void PickColour(HWND dialog) {
        CHOOSECOLORW request{};
        request.lStructSize = sizeof request;
        request.hwndOwner = dialog;
        request.rgbResult = colour_;
        // ChooseColorW reads and writes 16 entries here. As a member, the array keeps the user's
        // custom colours from one opening of the picker to the next while the dialog is up.
        request.lpCustColors = customColours_.data();
        request.Flags = CC_RGBINIT | CC_FULLOPEN;
        if (ChooseColorW(&request)) {
            colour_ = request.rgbResult;
            ShowColour(dialog);
        }
    }

    void ShowColour(HWND dialog) {
        wchar_t text[16];
        // Blue is the highest byte, so pure red reads 0x0000FF, the notation the setting itself
        // uses.
        std::swprintf(text, 16, L"0x%06lX", static_cast<unsigned long>(colour_ & 0xFFFFFF));
        SetDlgItemTextW(dialog, kColourText, text);
    }

    SaverSettings& settings_;
    const SettingsCheck& check_;
    COLORREF colour_ = 0;
    std::array<COLORREF, 16> customColours_{};
};

// The pointer given to DialogBoxIndirectParamW arrives as `lp` with WM_INITDIALOG and is stored
// for later messages. Windows sends some, such as WM_SETFONT, before that one; the pointer is
// still null then and they get the standard handling.
INT_PTR CALLBACK DialogProc(HWND dialog, UINT message, WPARAM wp, LPARAM lp) {
    if (message == WM_INITDIALOG) SetWindowLongPtrW(dialog, DWLP_USER, lp);
    auto* self = reinterpret_cast<SettingsDialog*>(GetWindowLongPtrW(dialog, DWLP_USER));
    return self ? self->Handle(dialog, message, wp) : FALSE;
}

}  // namespace

// The call is modal, so the template and the state can be locals: both last until the dialog has
// closed. `settings` changes only when this returns true.
bool ShowSettingsDialog(std::uintptr_t owner, SaverSettings& settings, const SettingsCheck& check) {
    const DialogTemplate dialogTemplate = SettingsTemplate();
    SettingsDialog state(settings, check);
    HWND ownerWindow = reinterpret_cast<HWND>(owner);
    // An owner of 0, or one whose window is gone, gives a dialog without an owner. A dialog that
    // cannot be created returns 0 or -1, which counts as not accepted, like Cancel.
    const INT_PTR result =
        DialogBoxIndirectParamW(GetModuleHandleW(nullptr), dialogTemplate.Get(), IsWindow(ownerWindow) ? ownerWindow : nullptr,
                                &DialogProc, reinterpret_cast<LPARAM>(&state));
    return result == IDOK;
}

}  // namespace saver
