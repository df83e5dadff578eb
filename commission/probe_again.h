// Why a unit cannot be verified again, in words for the window.
#pragma once

#include "commission/commission_server.h"

// "it has not been configured in this run", ...; "" for kProbing.
const char* ProbeAgainRefusalText(ProbeAgainResult result);
