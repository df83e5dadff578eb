#include <windows.h>

#include <vector>

#include "framework/events_pane.h"
#include "framework/filter_bar.h"
#include "framework/frame_wnd.h"
#include "framework/win32/frame_window.h"
#include "output/utf16_text.h"

BOOL CFilterBar::Create(CFrameWnd* parent, const std::string& textCaption, const std::string& checkCaption,
                        int changeCommand) {
    FrameWindow* frame = parent != nullptr ? parent->Window() : nullptr;
    if (frame == nullptr || m_window != nullptr) {
        return FALSE;
    }
    m_window = frame->AddFilterBar(textCaption, checkCaption, changeCommand);
    return m_window != nullptr ? TRUE : FALSE;
}

std::string CFilterBar::GetText() const {
    if (m_window == nullptr) {
        return {};
    }
    std::vector<wchar_t> text(static_cast<std::size_t>(::GetWindowTextLengthW(m_window->Text())) + 1, L'\0');
    const int length = ::GetWindowTextW(m_window->Text(), text.data(), static_cast<int>(text.size()));
    return Utf8FromUtf16(std::wstring_view(text.data(), static_cast<std::size_t>(length > 0 ? length : 0)));
}

bool CFilterBar::GetCheck() const {
    return m_window != nullptr && ::SendMessageW(m_window->Check(), BM_GETCHECK, 0, 0) == BST_CHECKED;
}

BOOL CEventsPane::Create(CFrameWnd* parent, const std::string& caption, std::size_t maxLines) {
    FrameWindow* frame = parent != nullptr ? parent->Window() : nullptr;
    if (frame == nullptr || m_window != nullptr) {
        return FALSE;
    }
    m_window = frame->AddEventsPane(caption);
    m_maxLines = maxLines;
    return m_window != nullptr ? TRUE : FALSE;
}

void CEventsPane::AppendLine(const std::string& line) {
    if (m_window == nullptr) {
        return;
    }
    HWND edit = m_window->Handle();
    const std::wstring text = (m_lines > 0 ? L"\r\n" : L"") + Utf16FromUtf8(line);
    const int end = ::GetWindowTextLengthW(edit);
    // The text goes in at the end, which also scrolls there.
    ::SendMessageW(edit, EM_SETSEL, static_cast<WPARAM>(end), static_cast<LPARAM>(end));
    ::SendMessageW(edit, EM_REPLACESEL, FALSE, reinterpret_cast<LPARAM>(text.c_str()));
    if (++m_lines > m_maxLines) {
        // The oldest line and its line end go; the caret goes back to the end.
        const auto secondLine = ::SendMessageW(edit, EM_LINEINDEX, 1, 0);
        ::SendMessageW(edit, EM_SETSEL, 0, secondLine);
        ::SendMessageW(edit, EM_REPLACESEL, FALSE, reinterpret_cast<LPARAM>(L""));
        const int last = ::GetWindowTextLengthW(edit);
        ::SendMessageW(edit, EM_SETSEL, static_cast<WPARAM>(last), static_cast<LPARAM>(last));
        --m_lines;
    }
    ::SendMessageW(edit, EM_SCROLLCARET, 0, 0);
}
