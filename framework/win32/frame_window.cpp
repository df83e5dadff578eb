#include "framework/win32/frame_window.h"

#include "framework/frame_wnd.h"
#include "framework/win_app.h"
#include "res/resources.h"

namespace {

constexpr char kFrameClass[] = "WrensetFrame";

// The frame class: the icon, the arrow cursor, the system's window colour, whole repaints when
// the width or height changes, and double clicks passed on.
bool RegisterFrameClass(WNDPROC procedure, int iconId) {
    static const bool registered = [&] {
        WNDCLASSEXA frameClass{};
        frameClass.cbSize = sizeof frameClass;
        frameClass.style = CS_HREDRAW | CS_VREDRAW | CS_DBLCLKS;
        frameClass.lpfnWndProc = procedure;
        frameClass.hInstance = ::GetModuleHandleA(nullptr);
        frameClass.hIcon = ::LoadIconA(frameClass.hInstance, MAKEINTRESOURCEA(iconId));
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

}  // namespace

FrameWindow::FrameWindow(CFrameWnd& owner, int resourceId) : m_owner(&owner) {
    if (!RegisterFrameClass(&FrameWindow::Procedure, resourceId)) {
        return;
    }
    // WS_EX_CLIENTEDGE gives the client area its sunken edge.
    ::CreateWindowExA(WS_EX_CLIENTEDGE, kFrameClass, FindString(resourceId), WS_OVERLAPPEDWINDOW, CW_USEDEFAULT,
                      CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, nullptr, BuildMenu(owner, resourceId),
                      ::GetModuleHandleA(nullptr), this);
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
            if (HIWORD(wParam) == 0) {
                OnCommand(LOWORD(wParam));
                return 0;
            }
            break;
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
