// A pane of lines to read and copy, not to type into: the newest line at the bottom, scrolled to
// it, and only the last `maxLines` kept, so that a day's lines cannot fill the memory.
#pragma once

#include <cstddef>
#include <string>

#include "framework/types.h"

class CFrameWnd;
class EventsPaneWindow;  // defined by the framework implementation

class CEventsPane {
public:
    CEventsPane() = default;
    CEventsPane(const CEventsPane&) = delete;
    CEventsPane& operator=(const CEventsPane&) = delete;

    // `caption` may mark an access key with &, which puts the focus on the lines.
    BOOL Create(CFrameWnd* parent, const std::string& caption, std::size_t maxLines);
    void AppendLine(const std::string& line);

private:
    EventsPaneWindow* m_window = nullptr;
    std::size_t m_maxLines = 0;
    std::size_t m_lines = 0;
};
