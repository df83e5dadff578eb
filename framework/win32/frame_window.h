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
class CListRows;

// A CListCtrl's window: a report-view ListView of the frame whose rows' texts `rows` gives.
class ListWindow {
public:
    ListWindow(HWND handle, CListRows& rows) : m_handle(handle), m_rows(rows) {}
    HWND Handle() const { return m_handle; }
    CListRows& Rows() const { return m_rows; }

private:
    HWND m_handle;
    CListRows& m_rows;
};

// A CFilterBar's windows: the text box and the check box.
class FilterBarWindow {
public:
    FilterBarWindow(HWND text, HWND check) : m_text(text), m_check(check) {}
    HWND Text() const { return m_text; }
    HWND Check() const { return m_check; }

private:
    HWND m_text;
    HWND m_check;
};

// A CEventsPane's window: a read-only edit of many lines.
class EventsPaneWindow {
public:
    explicit EventsPaneWindow(HWND handle) : m_handle(handle) {}
    HWND Handle() const { return m_handle; }

private:
    HWND m_handle;
};

// The list's notifications other than activation: its texts, a click on a heading, a change of
// the selection, a tooltip's text (list_window.cpp).
bool OnListNotify(ListWindow& list, const NMHDR& header);

class FrameWindow {
public:
    FrameWindow(CFrameWnd& owner, int resourceId);
    HWND Handle() const { return m_handle; }
    // For a frame object deleted before its window.
    void ForgetOwner() { m_owner = nullptr; }

    // A list under its caption, whose access key (marked with &) moves the focus to the list;
    // the lists share the height. A row activated (Enter, double click) sends `activateCommand`
    // to the message map (0 for none). Null if the list could not be made.
    ListWindow* AddPane(const std::string& caption, int activateCommand, CListRows& rows);
    // A row of a captioned text box and a check box, as tall as the text box; each change of
    // either sends `changeCommand`. Null if it could not be made.
    FilterBarWindow* AddFilterBar(const std::string& textCaption, const std::string& checkCaption,
                                  int changeCommand);
    // Lines to read and copy under their caption, sharing the height with the lists.
    EventsPaneWindow* AddEventsPane(const std::string& caption);
    // The status bar along the bottom edge, made on the first call; null if it could not be made.
    HWND StatusBar();
    // The status bar's panes, sharing its width; one unless told.
    void SetStatusPanes(int panes);
    // The font of the lists, their captions and the status bar.
    static HFONT PaneFont();

    // From any thread: runs `call` on the window's thread, in the order posted.
    void Post(std::function<void()> call);

    // A key of the frame's or one of its children's that is a menu item's shortcut: sent to the
    // frame as that item's command. False for any other message, which goes on as usual.
    bool TranslateShortcut(MSG& message) const;

private:
    // A list, a filter bar or the events pane: the caption's access key moves the focus to the
    // pane's control; a filter bar's check box is checked by its own.
    struct Pane {
        HWND caption;
        HWND control;
        int command;  // a list's activation, a filter bar's change
        wchar_t accessKey;  // lower case; 0 for none
        std::unique_ptr<ListWindow> list;
        std::unique_ptr<FilterBarWindow> filter;
        std::unique_ptr<EventsPaneWindow> events;
        wchar_t checkAccessKey = 0;
    };

    static LRESULT CALLBACK Procedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    static LRESULT CALLBACK ControlProcedure(HWND list, UINT message, WPARAM wParam, LPARAM lParam, UINT_PTR id,
                                          DWORD_PTR frame);
    LRESULT OnMessage(UINT message, WPARAM wParam, LPARAM lParam);
    void OnCommand(int commandId);
    void OnFinalDestroy();
    void LayOutPanes();
    // A captioned pane's caption and control made, the control's font set and its keys
    // subclassed; false (neither left) if either could not be made.
    bool MakeCaptioned(const std::string& caption, const wchar_t* controlClass, DWORD style, DWORD extendedStyle,
                       HWND& captionWindow, HWND& control);
    void AddMade(Pane pane);
    bool OnNotify(const NMHDR& header);
    const Pane* PaneOf(HWND control) const;
    // A filter bar's text changed or its check box was clicked: its command.
    bool OnControlCommand(HWND control, int notification);
    // Alt with a letter that no menu title claims: the focus goes to the list whose caption has it.
    bool FocusPaneByKey(wchar_t key);
    // Tab and Shift+Tab in a pane's control: the focus goes on to the next control, or back to the
    // previous.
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
    int m_statusPanes = 1;
    // The list that had the focus when the frame was last deactivated, given it back on return.
    HWND m_lastFocus = nullptr;

    // The calls posted from other threads. One wake-up message is in the window's queue while
    // any wait, each running one call, so that a message box opened by a call still lets the
    // next ones run, in order; those left when the window goes are dropped with it.
    std::mutex m_postedLock;
    std::deque<std::function<void()>> m_posted;
    bool m_wakePosted = false;
};
