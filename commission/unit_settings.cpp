/*
 * Compares two units' served settings, leaving out their line and hardware address, and tells
 * whether a unit's extras hold nothing to send.
 */
#include "commission/unit_settings.h"

bool SameSettings(const UnitSettings& a, const UnitSettings& b) {
    return a.ipAddress == b.ipAddress && a.subnetMask == b.subnetMask && a.gateway == b.gateway &&
           a.name == b.name && a.options == b.options;
}

bool UnitExtras::Empty() const {
    return hostName.empty() && nameServers.empty() && domain.empty() && timeServers.empty() && bootServer == 0 &&
           bootFile.empty() && raw.empty();
}
