// The main frame's Win32 window: menu, title and icon from the resources, a client area with a
// sunken edge that is repainted whole whenever its width or height changes. A frame of lists
// holds them in place of the painted client area, each under its caption, stacked from top to
// bottom above the status bar.
#pragma once

#include <windows.h>

#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

class CFrameWnd;

// A CListCtrl's window: a report-view ListView of the frame.
class ListWindow {
public:
    explicit ListWindow(HWND handle) : m_handle(handle) {}
    HWND Handle() const { return m_handle; }

private:
    HWND m_handle;
};

class FrameWindow {
public:
    FrameWindow(CFrameWnd& owner, int resourceId);
    HWND Handle() const { return m_handle; }
    // For a frame object deleted before its window.
    void ForgetOwner() { m_owner = nullptr; }

    // A list under its caption, whose access key (marked with &) moves the focus to the list;
    // the lists share the height. A row activated (Enter, double click) sends `activateCommand`
    // to the message map (0 for none). Null if the list could not be made.
    ListWindow* AddPane(const std::string& caption, int activateCommand);
    // The status bar along the bottom edge, made on the first call; null if it could not be made.
    HWND StatusBar();
    // The font of the lists, their captions and the status bar.
    static HFONT PaneFont();

    // From any thread: runs `call` on the window's thread, in the order posted.
    void Post(std::function<void()> call);

    // A key of the frame's or one of its children's that is a menu item's shortcut: sent to the
    // frame as that item's command. False for any other message, which goes on as usual.
    bool TranslateShortcut(MSG& message) const;

private:
    struct Pane {
        HWND caption;
        std::unique_ptr<ListWindow> list;
        int activateCommand;
        wchar_t accessKey;  // lower case; 0 for none
    };

    static LRESULT CALLBACK Procedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    static LRESULT CALLBACK ListProcedure(HWND list, UINT message, WPARAM wParam, LPARAM lParam, UINT_PTR id,
                                          DWORD_PTR frame);
    LRESULT OnMessage(UINT message, WPARAM wParam, LPARAM lParam);
    void OnCommand(int commandId);
    void OnFinalDestroy();
    void LayOutPanes();
    bool OnNotify(const NMHDR& header);
    // Alt with a letter that no menu title claims: the focus goes to the list whose caption has it.
    bool FocusPaneByKey(wchar_t key);
    // Tab and Shift+Tab in a list: the focus goes on to the next list, or back to the previous.
    void FocusNextPane(HWND from, bool backwards);
    void RunPostedCall();

    CFrameWnd* m_owner;
    int m_resourceId;
    HWND m_handle = nullptr;
    // The menu items' shortcut keys; null when no item names one.
    HACCEL m_shortcuts = nullptr;
    bool m_commandRunning = false;
    std::vector<Pane> m_panes;
    HWND m_statusBar = nullptr;
    // The list that had the focus when the frame was last deactivated, given it back on return.
    HWND m_lastFocus = nullptr;

    // The calls posted from other threads. One wake-up message is in the window's queue while
    // any wait, each running one call, so that a message box opened by a call still lets the
    // next ones run, in order; those left when the window goes are dropped with it.
    std::mutex m_postedLock;
    std::deque<std::function<void()>> m_posted;
    bool m_wakePosted = false;
};
