// The main frame's Win32 window: menu, title and icon from the resources, a client area with a
// sunken edge that is repainted whole whenever its width or height changes.
#pragma once

#include <windows.h>

class CFrameWnd;

class FrameWindow {
public:
    FrameWindow(CFrameWnd& owner, int resourceId);
    HWND Handle() const { return m_handle; }
    // For a frame object deleted before its window.
    void ForgetOwner() { m_owner = nullptr; }

private:
    static LRESULT CALLBACK Procedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    LRESULT OnMessage(UINT message, WPARAM wParam, LPARAM lParam);
    void OnCommand(int commandId);
    void OnFinalDestroy();

    CFrameWnd* m_owner;
    HWND m_handle = nullptr;
    bool m_commandRunning = false;
};
