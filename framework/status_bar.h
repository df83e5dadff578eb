// The frame's status bar: panes of text side by side along its bottom edge, sharing its width.
#pragma once

#include <string>

#include "framework/types.h"

class CFrameWnd;

class CStatusBar {
public:
    BOOL Create(CFrameWnd* parent, int panes = 1);
    BOOL SetPaneText(int index, const std::string& text);

private:
    CFrameWnd* m_parent = nullptr;
};
