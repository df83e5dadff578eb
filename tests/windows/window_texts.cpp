// A helper of the Windows desktop tests: prints what a person sees of the programs' windows that
// xdotool cannot read. Run under the same Wine prefix (and so on the same desktop) as the program.
//     wrenset-window-texts dialogs    every visible dialog and message box: "TITLE|TEXT" for each
//                                     of its static texts and buttons
//     wrenset-window-texts lists TITLE
//                                     the lists of the visible window titled TITLE, a line a row:
//                                     "LIST|CELL|CELL|...", LIST counting from 1 in creation order
//     wrenset-window-texts status TITLE
//                                     the text of that window's status bar
//     wrenset-window-texts fields TITLE
//                                     the texts of the edit fields of the window titled TITLE (a
//                                     dialog), a line each in tab order
//     wrenset-window-texts rect TITLE
//                                     that window's place on the desktop, frame and all: "X Y W H"
// Lists, status bars and fields are printed in UTF-8, dialogs in the system's code page.
#include <windows.h>

#include <commctrl.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

std::string WindowText(HWND window) {
    char text[512] = {};
    ::GetWindowTextA(window, text, sizeof text);
    return text;
}

std::string Utf8(const wchar_t* text) {
    const int size = ::WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
    std::string narrow(static_cast<std::size_t>(size > 0 ? size : 1), '\0');
    ::WideCharToMultiByte(CP_UTF8, 0, text, -1, narrow.data(), size, nullptr, nullptr);
    narrow.resize(std::strlen(narrow.c_str()));
    return narrow;
}

// A control's text as the program set it, in UTF-8.
std::string ControlText(HWND control) {
    wchar_t text[512] = {};
    ::SendMessageW(control, WM_GETTEXT, sizeof text / sizeof text[0], reinterpret_cast<LPARAM>(text));
    return Utf8(text);
}

std::string ClassName(HWND window) {
    char name[64] = {};
    ::GetClassNameA(window, name, sizeof name);
    return name;
}

BOOL CALLBACK PrintChild(HWND child, LPARAM title) {
    const std::string kind = ClassName(child);
    if (kind == "Static" || kind == "Button") {
        const std::string text = WindowText(child);
        if (!text.empty()) {
            std::printf("%s|%s\n", reinterpret_cast<const char*>(title), text.c_str());
        }
    }
    return TRUE;
}

BOOL CALLBACK PrintDialog(HWND window, LPARAM) {
    if (::IsWindowVisible(window) && ClassName(window) == "#32770") {
        const std::string title = WindowText(window);
        ::EnumChildWindows(window, PrintChild, reinterpret_cast<LPARAM>(title.c_str()));
    }
    return TRUE;
}

struct Search {
    const char* title;
    HWND found;
};

BOOL CALLBACK FindTitled(HWND window, LPARAM search) {
    auto* wanted = reinterpret_cast<Search*>(search);
    if (::IsWindowVisible(window) && WindowText(window) == wanted->title) {
        wanted->found = window;
        return FALSE;
    }
    return TRUE;
}

BOOL CALLBACK CollectChild(HWND child, LPARAM children) {
    reinterpret_cast<std::vector<HWND>*>(children)->push_back(child);
    return TRUE;
}

std::vector<HWND> ChildrenOfClass(HWND parent, const char* className) {
    std::vector<HWND> all;
    ::EnumChildWindows(parent, CollectChild, reinterpret_cast<LPARAM>(&all));
    std::vector<HWND> matching;
    for (HWND child : all) {
        if (ClassName(child) == className) {
            matching.push_back(child);
        }
    }
    return matching;
}

// A list's cells live in the program's process: the request and its buffer are made there, and the
// answer read back.
class RemoteCell {
public:
    explicit RemoteCell(HWND list) {
        DWORD process = 0;
        ::GetWindowThreadProcessId(list, &process);
        m_process = ::OpenProcess(PROCESS_VM_OPERATION | PROCESS_VM_READ | PROCESS_VM_WRITE, FALSE, process);
        if (m_process != nullptr) {
            m_memory = static_cast<char*>(::VirtualAllocEx(m_process, nullptr, sizeof(LVITEMW) + kTextRoom * sizeof(wchar_t),
                                                           MEM_COMMIT, PAGE_READWRITE));
        }
    }
    ~RemoteCell() {
        if (m_memory != nullptr) {
            ::VirtualFreeEx(m_process, m_memory, 0, MEM_RELEASE);
        }
        if (m_process != nullptr) {
            ::CloseHandle(m_process);
        }
    }
    RemoteCell(const RemoteCell&) = delete;
    RemoteCell& operator=(const RemoteCell&) = delete;

    bool Ready() const { return m_memory != nullptr; }

    std::string Text(HWND list, int row, int column) const {
        LVITEMW cell{};
        cell.iSubItem = column;
        cell.pszText = reinterpret_cast<wchar_t*>(m_memory + sizeof(LVITEMW));
        cell.cchTextMax = kTextRoom;
        ::WriteProcessMemory(m_process, m_memory, &cell, sizeof cell, nullptr);
        ::SendMessageW(list, LVM_GETITEMTEXTW, static_cast<WPARAM>(row), reinterpret_cast<LPARAM>(m_memory));
        wchar_t text[kTextRoom] = {};
        ::ReadProcessMemory(m_process, m_memory + sizeof(LVITEMW), text, sizeof text - sizeof text[0], nullptr);
        return Utf8(text);
    }

private:
    static constexpr int kTextRoom = 512;
    HANDLE m_process = nullptr;
    char* m_memory = nullptr;
};

int PrintLists(HWND window) {
    int number = 0;
    for (HWND list : ChildrenOfClass(window, WC_LISTVIEWA)) {
        ++number;
        RemoteCell cell(list);
        if (!cell.Ready()) {
            std::fprintf(stderr, "cannot reach the list's process\n");
            return 1;
        }
        HWND header = reinterpret_cast<HWND>(::SendMessageA(list, LVM_GETHEADER, 0, 0));
        const int columns = static_cast<int>(::SendMessageA(header, HDM_GETITEMCOUNT, 0, 0));
        const int rows = static_cast<int>(::SendMessageA(list, LVM_GETITEMCOUNT, 0, 0));
        for (int row = 0; row < rows; ++row) {
            std::string line = std::to_string(number);
            for (int column = 0; column < columns; ++column) {
                line += "|" + cell.Text(list, row, column);
            }
            std::printf("%s\n", line.c_str());
        }
    }
    return 0;
}

int PrintFields(HWND window) {
    for (HWND field : ChildrenOfClass(window, "Edit")) {
        std::printf("%s\n", ControlText(field).c_str());
    }
    return 0;
}

int PrintStatus(HWND window) {
    for (HWND bar : ChildrenOfClass(window, STATUSCLASSNAMEA)) {
        std::printf("%s\n", ControlText(bar).c_str());
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 2 && std::strcmp(argv[1], "dialogs") == 0) {
        ::EnumWindows(PrintDialog, 0);
        return 0;
    }
    if (argc == 3) {
        Search search{argv[2], nullptr};
        ::EnumWindows(FindTitled, reinterpret_cast<LPARAM>(&search));
        if (search.found == nullptr) {
            std::fprintf(stderr, "no visible window titled '%s'\n", argv[2]);
            return 1;
        }
        if (std::strcmp(argv[1], "lists") == 0) {
            return PrintLists(search.found);
        }
        if (std::strcmp(argv[1], "status") == 0) {
            return PrintStatus(search.found);
        }
        if (std::strcmp(argv[1], "fields") == 0) {
            return PrintFields(search.found);
        }
        if (std::strcmp(argv[1], "rect") == 0) {
            RECT place;
            ::GetWindowRect(search.found, &place);
            std::printf("%ld %ld %ld %ld\n", place.left, place.top, place.right - place.left, place.bottom - place.top);
            return 0;
        }
    }
    std::fprintf(stderr, "usage: wrenset-window-texts dialogs | lists TITLE | status TITLE | fields TITLE | rect TITLE\n");
    return 2;
}
