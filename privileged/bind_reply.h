/* What the bind helper sends back over its socket pair: one message holding this record, with
 * the bound socket attached (SCM_RIGHTS) when the step is WRENSET_BIND_READY. Plain C, since the
 * helper is C and the programs that read it are C++. */
#ifndef WRENSET_PRIVILEGED_BIND_REPLY_H
#define WRENSET_PRIVILEGED_BIND_REPLY_H

#include <stdint.h>

/* The set-up step that failed, in the order the helper takes them. */
enum {
    WRENSET_BIND_READY = 0,
    WRENSET_BIND_OPEN = 1,    /* socket() */
    WRENSET_BIND_OPTIONS = 2, /* SO_BROADCAST, IP_PKTINFO, SO_BINDTODEVICE */
    WRENSET_BIND_BIND = 3     /* bind() to 0.0.0.0:67 */
};

struct wrenset_bind_reply {
    int32_t step;
    int32_t error; /* the failing step's errno, 0 when ready */
};

/* The descriptor on which the helper finds its end of the socket pair. */
enum { WRENSET_BIND_REPLY_DESCRIPTOR = 0 };

#endif
