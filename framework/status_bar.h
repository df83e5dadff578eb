// The frame's status bar: one pane of text along its bottom edge.
#pragma once

#include <string>

#include "framework/types.h"

class CFrameWnd;

class CStatusBar {
public:
    BOOL Create(CFrameWnd* parent);
    BOOL SetPaneText(int index, const std::string& text);

private:
    CFrameWnd* m_parent = nullptr;
};
