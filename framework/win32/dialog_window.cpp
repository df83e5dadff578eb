#include "framework/win32/dialog_window.h"

#include <algorithm>
#include <cstring>

#include "framework/dialog.h"
#include "framework/frame_wnd.h"
#include "framework/win32/frame_window.h"
#include "framework/win_app.h"
#include "output/utf16_text.h"
#include "res/resource.h"
#include "res/resources.h"

namespace {

// The predefined window classes of a dialog item, as the template names them.
constexpr WORD kButtonClass = 0x0080;
constexpr WORD kEditClass = 0x0081;
constexpr WORD kStaticClass = 0x0082;
constexpr WORD kComboBoxClass = 0x0085;

void AppendText(std::vector<WORD>& words, const char* text) {
    const int length = ::MultiByteToWideChar(CP_ACP, 0, text, -1, nullptr, 0);
    std::vector<wchar_t> wide(static_cast<std::size_t>(std::max(length, 1)), L'\0');
    ::MultiByteToWideChar(CP_ACP, 0, text, -1, wide.data(), length);
    words.insert(words.end(), wide.begin(), wide.end());
}

void AppendDword(std::vector<WORD>& words, DWORD value) {
    words.push_back(LOWORD(value));
    words.push_back(HIWORD(value));
}

void AppendShorts(std::vector<WORD>& words, std::initializer_list<int> values) {
    for (int value : values) {
        words.push_back(static_cast<WORD>(static_cast<short>(value)));
    }
}

DWORD ControlStyle(const ControlTemplate& control) {
    DWORD style = WS_CHILD | WS_VISIBLE;
    style |= (control.style & kTabStop) != 0 ? WS_TABSTOP : 0;
    style |= (control.style & kGroup) != 0 ? WS_GROUP : 0;
    style |= (control.style & kBorder) != 0 ? WS_BORDER : 0;
    switch (control.kind) {
        case ControlKind::Edit:
            style |= (control.style & kMultiLine) != 0 ? ES_MULTILINE | ES_AUTOVSCROLL | WS_VSCROLL : 0;
            style |= (control.style & kReadOnly) != 0 ? ES_READONLY : 0;
            return style | ES_LEFT | ((control.style & kAutoHorizontalScroll) != 0 ? ES_AUTOHSCROLL : 0);
        case ControlKind::DefaultPushButton: return style | BS_DEFPUSHBUTTON;
        case ControlKind::PushButton: return style | BS_PUSHBUTTON;
        case ControlKind::StaticText: return style | SS_LEFT;
        case ControlKind::DropDownList: return style | CBS_DROPDOWNLIST | WS_VSCROLL;
    }
    return style;
}

WORD ControlClass(ControlKind kind) {
    switch (kind) {
        case ControlKind::Edit: return kEditClass;
        case ControlKind::StaticText: return kStaticClass;
        case ControlKind::DropDownList: return kComboBoxClass;
        case ControlKind::DefaultPushButton:
        case ControlKind::PushButton: break;
    }
    return kButtonClass;
}

// A template at 0, 0 is centred over its owner, within the work area (in the work area alone when
// the owner is hidden or minimised); any other position is the dialog manager's: dialog units
// from the top-left corner of the owner's client area.
void Place(HWND dialog, HWND owner) {
    RECT workArea;
    ::SystemParametersInfoA(SPI_GETWORKAREA, 0, &workArea, 0);
    RECT around = workArea;
    if (owner != nullptr && ::IsWindowVisible(owner) && !::IsIconic(owner)) {
        ::GetWindowRect(owner, &around);
    }
    RECT own;
    ::GetWindowRect(dialog, &own);
    const LONG width = own.right - own.left;
    const LONG height = own.bottom - own.top;
    LONG left = (around.left + around.right - width) / 2;
    LONG top = (around.top + around.bottom - height) / 2;
    left = std::max(workArea.left, std::min(left, workArea.right - width));
    top = std::max(workArea.top, std::min(top, workArea.bottom - height));
    ::SetWindowPos(dialog, nullptr, left, top, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

struct Showing {
    CDialog& owner;
    const DialogTemplate& dialogTemplate;
    HWND ownerWindow;
};

INT_PTR CALLBACK DialogProcedure(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case WM_INITDIALOG: {
            auto* showing = reinterpret_cast<Showing*>(lParam);
            ::SetWindowLongPtrA(dialog, DWLP_USER, reinterpret_cast<LONG_PTR>(&showing->owner));
            showing->owner.AttachWindow(new DialogWindow(dialog));
            if (showing->dialogTemplate.x == 0 && showing->dialogTemplate.y == 0) {
                Place(dialog, showing->ownerWindow);
            }
            showing->owner.InitDialog();
            return TRUE;  // the focus goes to the first tab stop
        }
        case WM_COMMAND: {
            auto* owner = reinterpret_cast<CDialog*>(::GetWindowLongPtrA(dialog, DWLP_USER));
            if (owner == nullptr) {
                return FALSE;
            }
            // Buttons, Enter and Escape; the edit controls' notifications are not commands.
            if (HIWORD(wParam) == BN_CLICKED) {
                return owner->Dispatch(WindowMessage::Command, LOWORD(wParam)) ? TRUE : FALSE;
            }
            // A drop-down list's change by the user (a control's, not an accelerator's, which
            // has no control).
            if (HIWORD(wParam) == CBN_SELCHANGE && lParam != 0) {
                return owner->Dispatch(WindowMessage::SelectionChange, LOWORD(wParam)) ? TRUE : FALSE;
            }
            return FALSE;
        }
        case WM_CLOSE: {
            // The close box is Cancel.
            auto* owner = reinterpret_cast<CDialog*>(::GetWindowLongPtrA(dialog, DWLP_USER));
            if (owner != nullptr) {
                owner->Dispatch(WindowMessage::Command, IDCANCEL);
            }
            return TRUE;
        }
        default: return FALSE;
    }
}

}  // namespace

std::vector<WORD> BuildDialogTemplate(const DialogTemplate& dialogTemplate) {
    std::vector<WORD> words;
    const DWORD style = WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | DS_SETFONT |
                        (dialogTemplate.visible ? WS_VISIBLE : 0);
    AppendDword(words, style);
    AppendDword(words, 0);  // extended style
    words.push_back(static_cast<WORD>(dialogTemplate.controls.size()));
    AppendShorts(words, {dialogTemplate.x, dialogTemplate.y, dialogTemplate.width, dialogTemplate.height});
    words.push_back(0);  // no menu
    words.push_back(0);  // the dialog manager's own class
    AppendText(words, dialogTemplate.caption);
    words.push_back(static_cast<WORD>(dialogTemplate.pointSize));
    AppendText(words, dialogTemplate.fontName);
    for (const ControlTemplate& control : dialogTemplate.controls) {
        // Each item starts on a DWORD boundary.
        if (words.size() % 2 != 0) {
            words.push_back(0);
        }
        AppendDword(words, ControlStyle(control));
        AppendDword(words, 0);
        AppendShorts(words, {control.x, control.y, control.width, control.height});
        words.push_back(static_cast<WORD>(control.id));
        words.push_back(0xFFFF);
        words.push_back(ControlClass(control.kind));
        AppendText(words, control.text);
        words.push_back(0);  // no creation data
    }
    return words;
}

CDialog::~CDialog() = default;

int CDialog::DoModal() {
    const DialogTemplate* dialogTemplate = FindDialogTemplate(m_templateId);
    if (dialogTemplate == nullptr || m_window != nullptr) {
        return -1;
    }
    CFrameWnd* mainWindow = AfxGetMainWnd();
    HWND ownerWindow =
        mainWindow != nullptr && mainWindow->Window() != nullptr ? mainWindow->Window()->Handle() : nullptr;
    const std::vector<WORD> words = BuildDialogTemplate(*dialogTemplate);
    Showing showing{*this, *dialogTemplate, ownerWindow};
    // A dialog of Unicode windows: its fields hold any text, which an ANSI edit control would
    // narrow to the code page.
    const INT_PTR result =
        ::DialogBoxIndirectParamW(::GetModuleHandleW(nullptr), reinterpret_cast<LPCDLGTEMPLATEW>(words.data()),
                                  ownerWindow, DialogProcedure, reinterpret_cast<LPARAM>(&showing));
    delete m_window;
    m_window = nullptr;
    // The window the dialog covered is repainted now, before a blocking exchange can start.
    if (ownerWindow != nullptr) {
        ::UpdateWindow(ownerWindow);
    }
    return static_cast<int>(result);
}

void CDialog::EndDialog(int result) {
    if (m_window != nullptr) {
        ::EndDialog(m_window->Handle(), result);
    }
}

void CDialog::SetDlgItemText(int controlId, const std::string& text) {
    if (m_window == nullptr) {
        return;
    }
    // An edit of many lines breaks its lines only at CR LF.
    const HWND control = ::GetDlgItem(m_window->Handle(), controlId);
    const bool multiLine = control != nullptr && (::GetWindowLongW(control, GWL_STYLE) & ES_MULTILINE) != 0;
    std::string shown;
    for (const char c : text) {
        if (multiLine && c == '\n' && (shown.empty() || shown.back() != '\r')) {
            shown += '\r';
        }
        shown += c;
    }
    ::SetDlgItemTextW(m_window->Handle(), controlId, Utf16FromUtf8(shown).c_str());
}

void CDialog::EnableDlgItem(int controlId, BOOL enable) {
    if (m_window != nullptr) {
        ::EnableWindow(::GetDlgItem(m_window->Handle(), controlId), enable);
    }
}

int CDialog::GetDlgItemText(int controlId, std::string& text, int maxCount) const {
    text.clear();
    if (m_window == nullptr || maxCount <= 0) {
        return 0;
    }
    std::vector<wchar_t> buffer(static_cast<std::size_t>(maxCount), L'\0');
    const UINT length = ::GetDlgItemTextW(m_window->Handle(), controlId, buffer.data(), maxCount);
    text = Utf8FromUtf16(std::wstring_view(buffer.data(), length));
    return static_cast<int>(length);
}
