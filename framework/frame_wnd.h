// The main frame window, loaded from resources (menu, title, icon).
#pragma once

#include <functional>
#include <string>

#include "framework/cmd_target.h"
#include "framework/types.h"

class FrameWindow;  // the frame's window, defined by the framework implementation

class CFrameWnd : public CCmdTarget {
public:
    CFrameWnd();
    ~CFrameWnd() override;
    CFrameWnd(const CFrameWnd&) = delete;
    CFrameWnd& operator=(const CFrameWnd&) = delete;

    BOOL LoadFrame(int resourceId, unsigned style = WS_OVERLAPPEDWINDOW | FWS_ADDTOTITLE);
    void ShowWindow(int showCommand);
    void UpdateWindow();
    void Invalidate(BOOL erase = TRUE);
    void GetClientRect(RECT* rect) const;

    // Destroys the window; the framework then deletes this object, and destroying the main
    // window ends the message loop.
    void DestroyWindow();

    // A box with one OK button owned by the frame; an empty title means the application's name.
    int MessageBox(const std::string& text, const std::string& title = {});
    // Runs `call` on the window's thread, from any thread, in the order posted. Calls still
    // queued when the window is destroyed are dropped: a thread that posts must be ended by the
    // frame's Destroy handler at the latest.
    void PostCall(std::function<void()> call);

    FrameWindow* Window() const { return m_window; }
    void AttachWindow(FrameWindow* window) { m_window = window; }

protected:
    static const MessageMap& ClassMessageMap();
    const MessageMap& GetMessageMap() const override { return ClassMessageMap(); }

private:
    FrameWindow* m_window = nullptr;
};
