#include "framework/win32/frame_window.h"

#include <commctrl.h>

#include <algorithm>
#include <cwctype>
#include <optional>
#include <utility>
#include <vector>

#include "framework/frame_wnd.h"
#include "framework/menu_shortcut.h"
#include "framework/win_app.h"
#include "output/utf16_text.h"
#include "res/resource.h"
#include "res/resources.h"

namespace {

constexpr char kFrameClass[] = "WrensetFrame";
// The message that wakes the window's thread to run a posted call.
constexpr UINT kRunPostedCall = WM_APP + 1;
// A frame of lists opens with a client area this large (pixels at 96 dots per inch), so that its
// lists have room for their columns and a few dozen rows.
constexpr int kPaneFrameWidth = 960;
constexpr int kPaneFrameHeight = 600;
constexpr int kPaneGap = 4;
constexpr UINT_PTR kControlSubclass = 1;
// The room a text box keeps above and below its text, and the filter's text box's width (pixels
// at 96 dots per inch).
constexpr int kEditPadding = 8;
constexpr int kFilterTextWidth = 220;
// The height the lists and the events pane share, in these parts.
constexpr int kListShare = 3;
constexpr int kEventsShare = 2;

// The frame class: the icon, the arrow cursor, the system's window colour, whole repaints when
// the width or height changes, and double clicks passed on.
bool RegisterFrameClass(WNDPROC procedure, int iconId) {
    static const bool registered = [&] {
        WNDCLASSEXA frameClass{};
        frameClass.cbSize = sizeof frameClass;
        frameClass.style = CS_HREDRAW | CS_VREDRAW | CS_DBLCLKS;
        frameClass.lpfnWndProc = procedure;
        frameClass.hInstance = ::GetModuleHandleA(nullptr);
        // Every program's executable carries the family's one picture as IDR_MAINFRAME's icon.
        HICON icon = ::LoadIconA(frameClass.hInstance, MAKEINTRESOURCEA(iconId));
        frameClass.hIcon = icon != nullptr ? icon : ::LoadIconA(frameClass.hInstance, MAKEINTRESOURCEA(IDR_MAINFRAME));
        frameClass.hCursor = ::LoadCursorA(nullptr, MAKEINTRESOURCEA(32512));  // IDC_ARROW
        frameClass.hbrBackground = reinterpret_cast<HBRUSH>(static_cast<INT_PTR>(COLOR_WINDOW + 1));
        frameClass.lpszClassName = kFrameClass;
        return ::RegisterClassExA(&frameClass) != 0;
    }();
    return registered;
}

// The menu from the resources; an item whose command nobody handles is shown disabled.
HMENU BuildMenu(const CFrameWnd& owner, int resourceId) {
    HMENU menuBar = ::CreateMenu();
    for (const MenuPopup& popup : FindMenu(resourceId)) {
        HMENU menu = ::CreatePopupMenu();
        for (const MenuItem& item : popup.items) {
            if (item.text == nullptr) {
                ::AppendMenuA(menu, MF_SEPARATOR, 0, nullptr);
                continue;
            }
            const UINT state = owner.HasHandler(WindowMessage::Command, item.commandId) ? MF_ENABLED : MF_GRAYED;
            ::AppendMenuA(menu, MF_STRING | state, static_cast<UINT_PTR>(item.commandId), item.text);
        }
        ::AppendMenuA(menuBar, MF_POPUP, reinterpret_cast<UINT_PTR>(menu), popup.text);
    }
    return menuBar;
}

// The shortcut keys that the menu's items name after a tab; null when none does.
HACCEL BuildShortcuts(int resourceId) {
    std::vector<ACCEL> keys;
    for (const MenuPopup& popup : FindMenu(resourceId)) {
        for (const MenuItem& item : popup.items) {
            const std::optional<MenuShortcut> shortcut = item.text != nullptr ? MenuShortcutOf(item.text) : std::nullopt;
            if (!shortcut) {
                continue;
            }
            const int flags = FVIRTKEY | (shortcut->control ? FCONTROL : 0) | (shortcut->shift ? FSHIFT : 0) |
                              (shortcut->alt ? FALT : 0);
            keys.push_back(ACCEL{static_cast<BYTE>(flags), static_cast<WORD>(shortcut->key),
                                 static_cast<WORD>(item.commandId)});
        }
    }
    return keys.empty() ? nullptr : ::CreateAcceleratorTableA(keys.data(), static_cast<int>(keys.size()));
}

// The character after the first single & of `text`, in lower case; 0 if none.
wchar_t AccessKey(std::wstring_view text) {
    for (std::size_t i = 0; i + 1 < text.size(); ++i) {
        if (text[i] == L'&') {
            if (text[i + 1] != L'&') {
                return static_cast<wchar_t>(std::towlower(text[i + 1]));
            }
            ++i;
        }
    }
    return 0;
}

bool MenuClaimsKey(int resourceId, wchar_t key) {
    for (const MenuPopup& popup : FindMenu(resourceId)) {
        if (AccessKey(Utf16FromUtf8(popup.text)) == key) {
            return true;
        }
    }
    return false;
}

void LoadCommonControls() {
    static const bool loaded = [] {
        INITCOMMONCONTROLSEX controls{sizeof(INITCOMMONCONTROLSEX), ICC_LISTVIEW_CLASSES | ICC_BAR_CLASSES};
        return ::InitCommonControlsEx(&controls) != FALSE;
    }();
    static_cast<void>(loaded);
}

int ScaledPixels(HWND window, int pixels) {
    HDC dc = ::GetDC(window);
    const int dotsPerInch = dc != nullptr ? ::GetDeviceCaps(dc, LOGPIXELSY) : 96;
    if (dc != nullptr) {
        ::ReleaseDC(window, dc);
    }
    return ::MulDiv(pixels, dotsPerInch, 96);
}

// The width of a control's text in the panes' font.
int TextWidth(HWND control) {
    wchar_t text[256] = {};
    const int length = ::GetWindowTextW(control, text, static_cast<int>(std::size(text)));
    HDC dc = ::GetDC(control);
    if (dc == nullptr) {
        return length * 8;
    }
    HGDIOBJ old = ::SelectObject(dc, FrameWindow::PaneFont());
    SIZE size{};
    ::GetTextExtentPoint32W(dc, text, length, &size);
    ::SelectObject(dc, old);
    ::ReleaseDC(control, dc);
    return size.cx;
}

int FontHeight(HWND window, HFONT font) {
    HDC dc = ::GetDC(window);
    if (dc == nullptr) {
        return 16;
    }
    HGDIOBJ old = ::SelectObject(dc, font);
    TEXTMETRICW metrics{};
    ::GetTextMetricsW(dc, &metrics);
    ::SelectObject(dc, old);
    ::ReleaseDC(window, dc);
    return metrics.tmHeight;
}

}  // namespace

FrameWindow::FrameWindow(CFrameWnd& owner, int resourceId) : m_owner(&owner), m_resourceId(resourceId) {
    if (!RegisterFrameClass(&FrameWindow::Procedure, resourceId)) {
        return;
    }
    // WS_EX_CLIENTEDGE gives the client area its sunken edge.
    ::CreateWindowExA(WS_EX_CLIENTEDGE, kFrameClass, FindString(resourceId), WS_OVERLAPPEDWINDOW, CW_USEDEFAULT,
                      CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, nullptr, BuildMenu(owner, resourceId),
                      ::GetModuleHandleA(nullptr), this);
    if (m_handle != nullptr) {
        m_shortcuts = BuildShortcuts(resourceId);
    }
}

LRESULT CALLBACK FrameWindow::Procedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_NCCREATE) {
        auto* frame = static_cast<FrameWindow*>(reinterpret_cast<CREATESTRUCTA*>(lParam)->lpCreateParams);
        frame->m_handle = window;
        ::SetWindowLongPtrA(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(frame));
    }
    auto* frame = reinterpret_cast<FrameWindow*>(::GetWindowLongPtrA(window, GWLP_USERDATA));
    if (frame == nullptr) {
        return ::DefWindowProcA(window, message, wParam, lParam);
    }
    return frame->OnMessage(message, wParam, lParam);
}

LRESULT FrameWindow::OnMessage(UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case WM_COMMAND:
            if (lParam != 0 && OnControlCommand(reinterpret_cast<HWND>(lParam), HIWORD(wParam))) {
                return 0;
            }
            // From the menu, or from a shortcut key (1), which comes with no control.
            if (HIWORD(wParam) == 0 || (HIWORD(wParam) == 1 && lParam == 0)) {
                OnCommand(LOWORD(wParam));
                return 0;
            }
            break;
        case WM_SIZE:
            LayOutPanes();
            break;
        case WM_NOTIFYFORMAT:
            // The lists ask for their texts in UTF-16 (LVN_GETDISPINFOW), though the frame's class
            // is an ANSI one.
            if (lParam == NF_QUERY) {
                return NFR_UNICODE;
            }
            break;
        case WM_NOTIFY:
            if (OnNotify(*reinterpret_cast<const NMHDR*>(lParam))) {
                return 0;
            }
            break;
        case WM_SYSCOMMAND:
            if ((wParam & 0xFFF0) == SC_KEYMENU && lParam != 0 && FocusPaneByKey(static_cast<wchar_t>(lParam))) {
                return 0;
            }
            break;
        case WM_ACTIVATE:
            if (LOWORD(wParam) == WA_INACTIVE && !m_panes.empty()) {
                HWND focus = ::GetFocus();
                if (focus != nullptr && ::IsChild(m_handle, focus)) {
                    m_lastFocus = focus;
                }
            }
            break;
        case WM_SETFOCUS:
            if (!m_panes.empty()) {
                const auto firstList = std::find_if(m_panes.begin(), m_panes.end(), [](const Pane& pane) {
                    return pane.list != nullptr;
                });
                HWND first = firstList != m_panes.end() ? firstList->control : m_panes.front().control;
                ::SetFocus(m_lastFocus != nullptr ? m_lastFocus : first);
                return 0;
            }
            break;
        case WM_CTLCOLORSTATIC:
            // The captions lie on the window's own colour.
            if (!m_panes.empty()) {
                HDC dc = reinterpret_cast<HDC>(wParam);
                ::SetTextColor(dc, ::GetSysColor(COLOR_WINDOWTEXT));
                ::SetBkColor(dc, ::GetSysColor(COLOR_WINDOW));
                return reinterpret_cast<LRESULT>(::GetSysColorBrush(COLOR_WINDOW));
            }
            break;
        case kRunPostedCall:
            RunPostedCall();
            return 0;
        case WM_PAINT:
            if (m_owner != nullptr && m_owner->Dispatch(WindowMessage::Paint)) {
                return 0;
            }
            break;
        case WM_CLOSE:
            // Destroying the frame under a running command would delete the object that runs it.
            if (!m_commandRunning) {
                ::ShowWindow(m_handle, SW_HIDE);
                ::DestroyWindow(m_handle);
            }
            return 0;
        case WM_DESTROY:
            // While the window still exists, so that a thread that posts to it ends first.
            if (m_owner != nullptr) {
                m_owner->Dispatch(WindowMessage::Destroy);
            }
            break;
        case WM_NCDESTROY:
            OnFinalDestroy();
            return 0;
        default:
            break;
    }
    return ::DefWindowProcA(m_handle, message, wParam, lParam);
}

// One command at a time: a command that reached an ownerless message box is still running, and
// a second one started from that box's loop would overwrite the packet buffer and the unit state
// under it.
void FrameWindow::OnCommand(int commandId) {
    if (m_commandRunning || m_owner == nullptr) {
        return;
    }
    m_commandRunning = true;
    m_owner->Dispatch(WindowMessage::Command, commandId);
    m_commandRunning = false;
}

// The window is gone: as the framework does, the frame object goes with it, and the end of the
// main window ends the message loop.
void FrameWindow::OnFinalDestroy() {
    ::SetWindowLongPtrA(m_handle, GWLP_USERDATA, 0);
    if (m_shortcuts != nullptr) {
        ::DestroyAcceleratorTable(m_shortcuts);
    }
    CFrameWnd* owner = m_owner;
    if (owner != nullptr) {
        owner->AttachWindow(nullptr);
        CWinApp* application = AfxGetApp();
        if (application != nullptr && application->m_pMainWnd == owner) {
            application->m_pMainWnd = nullptr;
            ::PostQuitMessage(0);
        }
    }
    delete this;
    delete owner;
}

bool FrameWindow::MakeCaptioned(const std::string& caption, const wchar_t* controlClass, DWORD style,
                                DWORD extendedStyle, HWND& captionWindow, HWND& control) {
    LoadCommonControls();
    HINSTANCE instance = ::GetModuleHandleA(nullptr);
    const std::wstring captionText = Utf16FromUtf8(caption);
    // Made before the control, so that it comes before it in the tab order, as a dialog has it.
    captionWindow = ::CreateWindowExW(0, L"STATIC", captionText.c_str(), WS_CHILD | WS_VISIBLE | SS_LEFT, 0, 0, 0, 0,
                                      m_handle, nullptr, instance, nullptr);
    control = ::CreateWindowExW(extendedStyle, controlClass, L"", WS_CHILD | WS_VISIBLE | WS_TABSTOP | style, 0, 0, 0,
                                0, m_handle, nullptr, instance, nullptr);
    if (captionWindow == nullptr || control == nullptr) {
        if (captionWindow != nullptr) {
            ::DestroyWindow(captionWindow);
        }
        if (control != nullptr) {
            ::DestroyWindow(control);
        }
        return false;
    }
    const auto font = reinterpret_cast<WPARAM>(PaneFont());
    ::SendMessageW(captionWindow, WM_SETFONT, font, FALSE);
    ::SendMessageW(control, WM_SETFONT, font, FALSE);
    // The subclass goes with the control, which the system destroys before this object goes.
    ::SetWindowSubclass(control, &FrameWindow::ControlProcedure, kControlSubclass, reinterpret_cast<DWORD_PTR>(this));
    if (m_panes.empty()) {
        // The panes cover the painted client area; it need not be painted under them.
        ::SetWindowLongPtrA(m_handle, GWL_STYLE, ::GetWindowLongPtrA(m_handle, GWL_STYLE) | WS_CLIPCHILDREN);
        RECT frame{0, 0, ScaledPixels(m_handle, kPaneFrameWidth), ScaledPixels(m_handle, kPaneFrameHeight)};
        ::AdjustWindowRectEx(&frame, WS_OVERLAPPEDWINDOW, TRUE, WS_EX_CLIENTEDGE);
        ::SetWindowPos(m_handle, nullptr, 0, 0, frame.right - frame.left, frame.bottom - frame.top,
                       SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    }
    return true;
}

void FrameWindow::AddMade(Pane pane) {
    m_panes.push_back(std::move(pane));
    LayOutPanes();
}

ListWindow* FrameWindow::AddPane(const std::string& caption, int activateCommand, CListRows& rows) {
    HWND captionWindow = nullptr;
    HWND list = nullptr;
    // The list asks for the texts of the rows it draws (LVN_GETDISPINFO).
    if (!MakeCaptioned(caption, WC_LISTVIEWW, LVS_REPORT | LVS_SINGLESEL | LVS_SHOWSELALWAYS | LVS_OWNERDATA,
                       WS_EX_CLIENTEDGE, captionWindow, list)) {
        return nullptr;
    }
    const DWORD extended = LVS_EX_FULLROWSELECT | LVS_EX_INFOTIP | LVS_EX_LABELTIP;
    ::SendMessageW(list, LVM_SETEXTENDEDLISTVIEWSTYLE, extended, extended);
    Pane pane{captionWindow, list, activateCommand, AccessKey(Utf16FromUtf8(caption)), {}, {}, {}, 0};
    pane.list = std::make_unique<ListWindow>(list, rows);
    ListWindow* made = pane.list.get();
    AddMade(std::move(pane));
    return made;
}

FilterBarWindow* FrameWindow::AddFilterBar(const std::string& textCaption, const std::string& checkCaption,
                                           int changeCommand) {
    HWND captionWindow = nullptr;
    HWND text = nullptr;
    if (!MakeCaptioned(textCaption, L"EDIT", ES_AUTOHSCROLL, WS_EX_CLIENTEDGE, captionWindow, text)) {
        return nullptr;
    }
    const std::wstring checkText = Utf16FromUtf8(checkCaption);
    HWND check = ::CreateWindowExW(0, L"BUTTON", checkText.c_str(), WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_AUTOCHECKBOX,
                                   0, 0, 0, 0, m_handle, nullptr, ::GetModuleHandleA(nullptr), nullptr);
    if (check == nullptr) {
        ::DestroyWindow(captionWindow);
        ::DestroyWindow(text);
        return nullptr;
    }
    ::SendMessageW(check, WM_SETFONT, reinterpret_cast<WPARAM>(PaneFont()), FALSE);
    ::SetWindowSubclass(check, &FrameWindow::ControlProcedure, kControlSubclass, reinterpret_cast<DWORD_PTR>(this));
    Pane pane{captionWindow, text, changeCommand, AccessKey(Utf16FromUtf8(textCaption)), {}, {}, {}, AccessKey(checkText)};
    pane.filter = std::make_unique<FilterBarWindow>(text, check);
    FilterBarWindow* made = pane.filter.get();
    AddMade(std::move(pane));
    return made;
}

EventsPaneWindow* FrameWindow::AddEventsPane(const std::string& caption) {
    HWND captionWindow = nullptr;
    HWND text = nullptr;
    if (!MakeCaptioned(caption, L"EDIT", ES_MULTILINE | ES_READONLY | ES_AUTOVSCROLL | ES_AUTOHSCROLL | WS_VSCROLL | WS_HSCROLL,
                       WS_EX_CLIENTEDGE, captionWindow, text)) {
        return nullptr;
    }
    // A multi-line edit holds 32 K characters unless told otherwise; the pane bounds its lines.
    ::SendMessageW(text, EM_SETLIMITTEXT, 0, 0);
    Pane pane{captionWindow, text, 0, AccessKey(Utf16FromUtf8(caption)), {}, {}, {}, 0};
    pane.events = std::make_unique<EventsPaneWindow>(text);
    EventsPaneWindow* made = pane.events.get();
    AddMade(std::move(pane));
    return made;
}

HWND FrameWindow::StatusBar() {
    if (m_statusBar == nullptr) {
        LoadCommonControls();
        m_statusBar = ::CreateWindowExW(0, STATUSCLASSNAMEW, L"", WS_CHILD | WS_VISIBLE | SBARS_SIZEGRIP, 0, 0, 0, 0,
                                        m_handle, nullptr, ::GetModuleHandleA(nullptr), nullptr);
        if (m_statusBar != nullptr) {
            ::SendMessageW(m_statusBar, WM_SETFONT, reinterpret_cast<WPARAM>(PaneFont()), FALSE);
            LayOutPanes();
        }
    }
    return m_statusBar;
}

void FrameWindow::SetStatusPanes(int panes) {
    m_statusPanes = std::max(panes, 1);
    LayOutPanes();
}

HFONT FrameWindow::PaneFont() { return static_cast<HFONT>(::GetStockObject(DEFAULT_GUI_FONT)); }

// The status bar takes its height along the bottom; a filter bar its row; the rest goes to the
// lists and the events pane by their shares, each under its caption.
void FrameWindow::LayOutPanes() {
    RECT client;
    ::GetClientRect(m_handle, &client);
    int bottom = client.bottom;
    if (m_statusBar != nullptr) {
        ::SendMessageW(m_statusBar, WM_SIZE, 0, 0);
        // Each pane's right edge; the last reaches the bar's end.
        std::vector<int> edges(static_cast<std::size_t>(m_statusPanes), -1);
        for (int i = 0; i + 1 < m_statusPanes; ++i) {
            edges[static_cast<std::size_t>(i)] = static_cast<int>(client.right) * (i + 1) / m_statusPanes;
        }
        ::SendMessageW(m_statusBar, SB_SETPARTS, static_cast<WPARAM>(m_statusPanes), reinterpret_cast<LPARAM>(edges.data()));
        RECT bar;
        ::GetWindowRect(m_statusBar, &bar);
        bottom -= bar.bottom - bar.top;
    }
    if (m_panes.empty()) {
        return;
    }
    const int gap = ScaledPixels(m_handle, kPaneGap);
    const int captionHeight = FontHeight(m_handle, PaneFont());
    const int rowHeight = captionHeight + ScaledPixels(m_handle, kEditPadding);
    const int width = std::max(0, static_cast<int>(client.right) - 2 * gap);
    int shares = 0;
    int fixed = 0;
    for (const Pane& pane : m_panes) {
        shares += pane.filter ? 0 : (pane.events ? kEventsShare : kListShare);
        fixed += pane.filter ? rowHeight + 2 * gap : captionHeight + 3 * gap;
    }
    const int sharedHeight = std::max(0, bottom - fixed);
    int top = 0;
    for (const Pane& pane : m_panes) {
        top += gap;
        if (pane.filter) {
            const int captionWidth = TextWidth(pane.caption);
            const int textWidth = ScaledPixels(m_handle, kFilterTextWidth);
            const int textTop = top;
            ::MoveWindow(pane.caption, gap, top + (rowHeight - captionHeight) / 2, captionWidth, captionHeight, TRUE);
            ::MoveWindow(pane.control, 2 * gap + captionWidth, textTop, textWidth, rowHeight, TRUE);
            const int checkLeft = 5 * gap + captionWidth + textWidth;
            ::MoveWindow(pane.filter->Check(), checkLeft, textTop, std::max(0, width - checkLeft), rowHeight, TRUE);
            top += rowHeight + gap;
            continue;
        }
        const int share = pane.events ? kEventsShare : kListShare;
        const int height = shares > 0 ? sharedHeight * share / shares : 0;
        ::MoveWindow(pane.caption, gap, top, width, captionHeight, TRUE);
        top += captionHeight + gap;
        ::MoveWindow(pane.control, gap, top, width, height, TRUE);
        top += height + gap;
    }
}

const FrameWindow::Pane* FrameWindow::PaneOf(HWND control) const {
    for (const Pane& pane : m_panes) {
        if (pane.control == control || (pane.filter && pane.filter->Check() == control)) {
            return &pane;
        }
    }
    return nullptr;
}

bool FrameWindow::OnControlCommand(HWND control, int notification) {
    const Pane* pane = PaneOf(control);
    if (pane == nullptr || !pane->filter) {
        return false;
    }
    const bool changed = (control == pane->control && notification == EN_CHANGE) ||
                         (control == pane->filter->Check() && notification == BN_CLICKED);
    if (changed) {
        OnCommand(pane->command);
    }
    return true;
}

bool FrameWindow::OnNotify(const NMHDR& header) {
    const Pane* pane = PaneOf(header.hwndFrom);
    if (pane == nullptr || !pane->list) {
        return false;
    }
    // Enter on a row, or a double click on one.
    if (header.code == LVN_ITEMACTIVATE) {
        if (pane->command != 0) {
            OnCommand(pane->command);
        }
        return true;
    }
    return OnListNotify(*pane->list, header);
}

bool FrameWindow::FocusPaneByKey(wchar_t key) {
    key = static_cast<wchar_t>(std::towlower(key));
    if (m_panes.empty() || MenuClaimsKey(m_resourceId, key)) {
        return false;
    }
    for (const Pane& pane : m_panes) {
        if (pane.accessKey == key) {
            ::SetFocus(pane.control);
            return true;
        }
        if (pane.filter && pane.checkAccessKey == key) {
            // As in a dialog: the check box's access key checks it.
            ::SetFocus(pane.filter->Check());
            ::SendMessageW(pane.filter->Check(), BM_CLICK, 0, 0);
            return true;
        }
    }
    return false;
}

void FrameWindow::FocusNextPane(HWND from, bool backwards) {
    std::vector<HWND> order;
    for (const Pane& pane : m_panes) {
        order.push_back(pane.control);
        if (pane.filter) {
            order.push_back(pane.filter->Check());
        }
    }
    const auto at = std::find(order.begin(), order.end(), from);
    if (at == order.end()) {
        return;
    }
    const auto count = static_cast<std::ptrdiff_t>(order.size());
    const std::ptrdiff_t next = ((at - order.begin()) + (backwards ? count - 1 : 1)) % count;
    ::SetFocus(order[static_cast<std::size_t>(next)]);
}

LRESULT CALLBACK FrameWindow::ControlProcedure(HWND control, UINT message, WPARAM wParam, LPARAM lParam, UINT_PTR,
                                               DWORD_PTR frame) {
    if (message == WM_KEYDOWN && wParam == VK_TAB) {
        reinterpret_cast<FrameWindow*>(frame)->FocusNextPane(control, ::GetKeyState(VK_SHIFT) < 0);
        return 0;
    }
    if (message == WM_CHAR && wParam == L'\t') {
        return 0;
    }
    // A multi-line edit takes every key it is given, Tab too, unless it says otherwise.
    if (message == WM_GETDLGCODE) {
        return ::DefSubclassProc(control, message, wParam, lParam) & ~static_cast<LRESULT>(DLGC_WANTTAB);
    }
    return ::DefSubclassProc(control, message, wParam, lParam);
}

// The system sends the command only while its menu item is enabled, as a click would.
bool FrameWindow::TranslateShortcut(MSG& message) const {
    if (m_shortcuts == nullptr || (message.hwnd != m_handle && ::IsChild(m_handle, message.hwnd) == FALSE)) {
        return false;
    }
    return ::TranslateAcceleratorA(m_handle, m_shortcuts, &message) != 0;
}

void FrameWindow::Post(std::function<void()> call) {
    const std::lock_guard<std::mutex> lock(m_postedLock);
    m_posted.push_back(std::move(call));
    if (!m_wakePosted) {
        m_wakePosted = ::PostMessageW(m_handle, kRunPostedCall, 0, 0) != FALSE;
    }
}

void FrameWindow::RunPostedCall() {
    std::function<void()> call;
    {
        const std::lock_guard<std::mutex> lock(m_postedLock);
        m_wakePosted = false;
        if (m_posted.empty()) {
            return;
        }
        call = std::move(m_posted.front());
        m_posted.pop_front();
        if (!m_posted.empty()) {
            m_wakePosted = ::PostMessageW(m_handle, kRunPostedCall, 0, 0) != FALSE;
        }
    }
    // A call that opens a message box runs as a command does: the frame is not closed under it.
    const bool commandRunning = std::exchange(m_commandRunning, true);
    call();
    m_commandRunning = commandRunning;
}

CFrameWnd::CFrameWnd() = default;

CFrameWnd::~CFrameWnd() {
    if (m_window != nullptr) {
        FrameWindow* window = m_window;
        m_window = nullptr;
        window->ForgetOwner();
        ::DestroyWindow(window->Handle());
    }
}

BOOL CFrameWnd::LoadFrame(int resourceId, unsigned) {
    // The program asks for the one style it has: an overlapped window, titled with no document.
    if (m_window != nullptr || FindString(resourceId) == nullptr) {
        return FALSE;
    }
    auto* window = new FrameWindow(*this, resourceId);
    if (window->Handle() == nullptr) {
        delete window;
        return FALSE;
    }
    m_window = window;
    return TRUE;
}

void CFrameWnd::ShowWindow(int showCommand) {
    if (m_window != nullptr) {
        ::ShowWindow(m_window->Handle(), showCommand);
    }
}

void CFrameWnd::UpdateWindow() {
    if (m_window != nullptr) {
        ::UpdateWindow(m_window->Handle());
    }
}

void CFrameWnd::Invalidate(BOOL erase) {
    if (m_window != nullptr) {
        ::InvalidateRect(m_window->Handle(), nullptr, erase);
    }
}

void CFrameWnd::GetClientRect(RECT* rect) const {
    *rect = RECT{};
    if (m_window != nullptr) {
        ::GetClientRect(m_window->Handle(), rect);
    }
}

void CFrameWnd::DestroyWindow() {
    if (m_window != nullptr) {
        ::DestroyWindow(m_window->Handle());
    }
}

int CFrameWnd::MessageBox(const std::string& text, const std::string& title) {
    const std::wstring shownTitle = Utf16FromUtf8(title.empty() ? AfxGetAppName() : title);
    ::MessageBoxW(m_window != nullptr ? m_window->Handle() : nullptr, Utf16FromUtf8(text).c_str(), shownTitle.c_str(),
                  MB_OK);
    return IDOK;
}

void CFrameWnd::PostCall(std::function<void()> call) {
    if (m_window != nullptr) {
        m_window->Post(std::move(call));
    }
}
