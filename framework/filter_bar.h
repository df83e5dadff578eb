// A row above a list to narrow it: a text box under a caption and a check box, both with access
// keys. Each change of either (every key typed, each check) sends one command to the frame.
#pragma once

#include <string>

#include "framework/types.h"

class CFrameWnd;
class FilterBarWindow;  // defined by the framework implementation

class CFilterBar {
public:
    CFilterBar() = default;
    CFilterBar(const CFilterBar&) = delete;
    CFilterBar& operator=(const CFilterBar&) = delete;

    BOOL Create(CFrameWnd* parent, const std::string& textCaption, const std::string& checkCaption,
                int changeCommand);
    std::string GetText() const;
    bool GetCheck() const;

private:
    FilterBarWindow* m_window = nullptr;
};
