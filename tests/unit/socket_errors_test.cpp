/*
 * Tests how Windows Sockets error codes are named. SocketErrorText has a fixed table of
 * twenty-four codes and gives "Unrecognized Error" for any other; SocketErrorName agrees with that
 * table and names the other codes too. WsaErrorFromErrno maps POSIX errno values onto those codes
 * by meaning, and a per-thread last error is what ReportSocketError shows in a message box, which
 * the scripted sink captures with its text, title and owner.
 */
#include <gtest/gtest.h>

#include <cerrno>
#include <string>
#include <thread>
#include <vector>

#include "framework/scripted/scripted.h"
#include "net/socket_errors.h"
#include "net/winsock.h"
#include "unit/parameters_dlg.h"

namespace {

// A code with the text expected for it.
struct ErrorRow {
    int code;
    const char* text;
};

// Codes such as 10048, 10022 and 10107 fall outside the table, and 10055's text has no colon; the
// rows hold the table to exactly that.
TEST(SocketErrorText, NamesTheTwentyFourCodesAndNothingElse) {
    const ErrorRow rows[] = {
        {10004, "WSAEINTR:"},         {10013, "WSAEACCES:"},          {10014, "WSAEFAULT:"},
        {10024, "WSAEMFILE:"},        {10035, "WSAEWOULDBLOCK:"},     {10036, "WSAEINPROGRESS:"},
        {10038, "WSAENOTSOCK:"},      {10039, "WSAEDESTADDRREQ:"},    {10040, "WSAEMSGSIZE:"},
        {10041, "WSAEPROTOTYPE:"},    {10043, "WSAEPROTONOSUPPORT:"}, {10044, "WSAESOCKTNOSUPPORT:"},
        {10045, "WSAEOPNOTSUPP:"},    {10047, "WSAEAFNOSUPPORT:"},    {10049, "WSAEADDRNOTAVAIL:"},
        {10050, "WSAENETDOWN:"},      {10051, "WSAENETUNREACH:"},     {10052, "WSAENETRESET:"},
        {10053, "WSAECONNABORTED:"},  {10054, "WSAECONNRESET:"},      {10055, "WSAENOBUFS"},  // no colon
        {10057, "WSAENOTCONN:"},      {10058, "WSAESHUTDOWN:"},       {10093, "WSANOTINITIALISED:"},
        // codes the table does not name
        {0, "Unrecognized Error"},    {10048, "Unrecognized Error"},  {10022, "Unrecognized Error"},
        {10107, "Unrecognized Error"}, {-1, "Unrecognized Error"},    {5, "Unrecognized Error"},
    };
    for (const ErrorRow& row : rows) {
        // SocketErrorText returns a C string, so the texts are compared with STREQ.
        EXPECT_STREQ(SocketErrorText(row.code), row.text) << row.code;
    }
}

// Our own commands' lines name every code: the table's codes as the table does, the rest by
// their Windows Sockets names, so that a send refused by a pending ICMP error says so.
TEST(SocketErrorName, NamesTheTablesCodesAsItDoesAndEveryOtherToo) {
    // Codes outside the table get their Windows Sockets names, with the same trailing colon the
    // table uses.
    const ErrorRow rows[] = {
        {10004, "WSAEINTR:"},          {10054, "WSAECONNRESET:"},     {10055, "WSAENOBUFS"},
        {10093, "WSANOTINITIALISED:"}, {10022, "WSAEINVAL:"},         {10042, "WSAENOPROTOOPT:"},
        {10048, "WSAEADDRINUSE:"},     {10060, "WSAETIMEDOUT:"},      {10061, "WSAECONNREFUSED:"},
        {10065, "WSAEHOSTUNREACH:"},   {10107, "WSASYSCALLFAILURE:"},
    };
    for (const ErrorRow& row : rows) {
        EXPECT_EQ(SocketErrorName(row.code), row.text) << row.code;
    }
    // The rest by number, and on Windows with the system's message after it.
    const ErrorRow numbered[] = {
        {0, "Windows Sockets error 0"}, {10046, "Windows Sockets error 10046"}, {1231, "Windows Sockets error 1231"}};
    // On Windows the system's message may follow after ": ", so a name either matches exactly or
    // starts with the number followed by ": ".
    for (const ErrorRow& row : numbered) {
        const std::string name = SocketErrorName(row.code);
        EXPECT_TRUE(name == row.text || name.rfind(std::string(row.text) + ": ", 0) == 0) << name;
    }
    // Each of these errno values must map to a code that SocketErrorName gives a "WSA" name,
    // ENODEV included.
    const int errnos[] = {EINTR,  EACCES,     EFAULT,     EINVAL,     EMFILE,       EAGAIN,       EINPROGRESS,
                          EBADF,  EMSGSIZE,   ENOPROTOOPT, EOPNOTSUPP, EADDRINUSE,  EADDRNOTAVAIL, ENETDOWN,
                          ENETUNREACH, ENETRESET, ECONNABORTED, ECONNRESET, ENOBUFS, ENOTCONN, ETIMEDOUT,
                          ECONNREFUSED, EHOSTUNREACH, ENODEV};
    for (const int posix : errnos) {
        const std::string name = SocketErrorName(WsaErrorFromErrno(posix));
        EXPECT_EQ(name.rfind("WSA", 0), 0u) << posix << " " << name;
    }
    // Across 10000 to 10109, every code the table names gets the same text from SocketErrorName.
    for (int code = 10000; code < 10110; ++code) {
        if (std::string(SocketErrorText(code)) != "Unrecognized Error") {
            EXPECT_EQ(SocketErrorName(code), SocketErrorText(code)) << code;
        }
    }
}

// Several errno values share a code (EPERM with EACCES, ENFILE with EMFILE, EBADF with ENOTSOCK,
// ENOMEM with ENOBUFS), and ENODEV becomes WSASYSCALLFAILURE.
TEST(WsaErrorFromErrno, MapsByMeaning) {
    const std::pair<int, int> rows[] = {
        {EINTR, 10004},        {EACCES, 10013},      {EPERM, 10013},           {EFAULT, 10014},
        {EMFILE, 10024},       {ENFILE, 10024},      {EAGAIN, 10035},          {EINPROGRESS, 10036},
        {ENOTSOCK, 10038},     {EBADF, 10038},       {EDESTADDRREQ, 10039},    {EMSGSIZE, 10040},
        {EPROTOTYPE, 10041},   {EPROTONOSUPPORT, 10043}, {EOPNOTSUPP, 10045},
        {EAFNOSUPPORT, 10047}, {EADDRINUSE, 10048},  {EADDRNOTAVAIL, 10049},   {ENETDOWN, 10050},
        {ENETUNREACH, 10051},  {ENETRESET, 10052},   {ECONNABORTED, 10053},    {ECONNRESET, 10054},
        {ENOBUFS, 10055},      {ENOMEM, 10055},      {ENOTCONN, 10057},
        {EINVAL, 10022},       {ENODEV, WSASYSCALLFAILURE},
    };
    for (auto [posix, wsa] : rows) {
        EXPECT_EQ(WsaErrorFromErrno(posix), wsa) << posix;
    }
    // The Windows C runtime has no number for these two.
#ifdef ESOCKTNOSUPPORT
    EXPECT_EQ(WsaErrorFromErrno(ESOCKTNOSUPPORT), 10044);
#endif
#ifdef ESHUTDOWN
    // The #ifdef guards check these rows only where errno defines them.
    EXPECT_EQ(WsaErrorFromErrno(ESHUTDOWN), 10058);
#endif
}

// ReportSocketError shows 10055 as "WSAENOBUFS" and 10048 as "Unrecognized Error", the table's
// texts, with the program's name as its title and owner 0.
TEST(ReportSocketError, ShowsTheLastErrorOwnedByNoWindowWithTheApplicationsName) {
    std::vector<scripted::ShownMessage> shown;
    scripted::SetMessageSink([&](const scripted::ShownMessage& m) { shown.push_back(m); });
    CParametersDlg unit;
    SetLastSocketError(10055);
    ReportSocketError(unit);
    SetLastSocketError(10048);
    ReportSocketError(unit);
    // Reset comes before the assertions, so an early return from a failed ASSERT cannot leave the
    // sink pointing at the local vector.
    scripted::Reset();
    ASSERT_EQ(shown.size(), 2u);
    EXPECT_EQ(shown[0].text, "WSAENOBUFS");
    EXPECT_EQ(shown[1].text, "Unrecognized Error");
    EXPECT_EQ(shown[0].title, "wrenset_unit_tests");
    EXPECT_EQ(shown[0].ownerTemplateId, 0);
}

// A value set on another thread does not change this thread's last error.
TEST(LastSocketError, IsKeptPerThread) {
    SetLastSocketError(10013);
    std::thread other([] { SetLastSocketError(10040); });
    other.join();
    EXPECT_EQ(LastSocketError(), 10013);
}

}  // namespace
