// The network rule's guard for every test and benchmark program that sends: it runs only inside a
// network namespace that a test made, never in the initial one, where its broadcasts would reach
// a real link (some machines that run the tests have an interface on 192.0.2.0/24 of their own).
#pragma once

namespace peer {

// The exit status of a program that refused to run outside a test's namespace.
inline constexpr int kExitOutsideNamespace = 4;

// Call first thing in main(). Returns when the process's network namespace is not that of
// process 1 (the initial one); otherwise, or when that cannot be told, says why on standard error, naming
// `program`, and exits with kExitOutsideNamespace before any socket is made.
void RequireTestNamespace(const char* program);

}  // namespace peer
