// Each event's rank in the system's log: the problems an administrator must look at are
// warnings or worse, so that `journalctl -p warning` shows them alone; a unit done is a notice;
// the exchanges on the way there are information.
#pragma once

#include "commission/commission_event.h"
#include "output/line_priority.h"

LinePriority EventPriority(EventKind kind);
