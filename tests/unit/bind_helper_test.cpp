// The bind helper's client, against a stand-in helper: a direct bind refused with EACCES asks the
// helper, each step the helper reports reaches the user as the direct attempt's two messages, a
// helper that cannot run or answers nothing leaves "Bind error" and "WSAEACCES:", and every
// descriptor, the passed socket's included, is released.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string>
#include <vector>

#include "net/bind_helper.h"
#include "net/bootp_server_socket.h"
#include "net/socket_faults.h"
#include "net/udp_socket.h"
#include "open_descriptors.h"
#include "scripted_fixture.h"
#include "unit/parameters_dlg.h"

namespace {

using Strings = std::vector<std::string>;

constexpr char kNoHelper[] = "/nonexistent/wrenset-bind-bootps";

// No unit test ever starts the installed helper: run by root, it would take port 67 on this
// machine. A test that injects EACCES into the bind meets no helper unless it names one.
class NoInstalledHelper : public ::testing::Environment {
public:
    void SetUp() override { UseBindHelperForTests(kNoHelper); }
};
[[maybe_unused]] ::testing::Environment* const g_noInstalledHelper =
    ::testing::AddGlobalTestEnvironment(new NoInstalledHelper);

// The kernel's refusal of port 67 to a user without the privilege.
class RefuseBind : public SocketFaults {
public:
    RefuseBind() { InstallSocketFaults(this); }
    ~RefuseBind() override { InstallSocketFaults(nullptr); }
    int FailureFor(SocketCall call) override { return call == SocketCall::Bind ? EACCES : 0; }
};

// A folder of links to the stand-in, one per case, used as the helper in turn.
class FakeHelpers {
public:
    FakeHelpers() {
        char pattern[] = "/tmp/wrenset-bind-helper.XXXXXX";
        m_dir = mkdtemp(pattern) != nullptr ? pattern : "";
    }
    ~FakeHelpers() {
        for (const std::string& link : m_links) {
            unlink(link.c_str());
        }
        rmdir(m_dir.c_str());
        UseBindHelperForTests(kNoHelper);
    }
    void Use(const std::string& name) {
        const std::string link = m_dir + "/" + name;
        if (symlink(WRENSET_FAKE_BIND_HELPER, link.c_str()) == 0) {
            m_links.push_back(link);
        }
        m_path = link;
        UseBindHelperForTests(m_path.c_str());
    }

private:
    std::string m_dir;
    std::string m_path;
    std::vector<std::string> m_links;
};

std::string Reply(int step, int error) { return "reply-" + std::to_string(step) + "-" + std::to_string(error); }

struct HelperRow {
    std::string helper;
    Strings messages;
};

TEST(BindHelper, EachAnswerOfTheHelperReadsAsTheDirectAttemptWouldAndReleasesEverything) {
    const HelperRow rows[] = {
        {"missing", {"Bind error", "WSAEACCES:"}},
        {"silent", {"Bind error", "WSAEACCES:"}},
        {"unattached", {"Bind error", "WSAEACCES:"}},
        {Reply(1, EMFILE), {"Invalid Socket returned", "WSAEMFILE:"}},
        {Reply(2, ENODEV), {"Setting socket options failed", "Unrecognized Error"}},
        {Reply(2, EPERM), {"Setting socket options failed", "WSAEACCES:"}},
        {Reply(3, EADDRINUSE), {"Bind error", "Unrecognized Error"}},
        {Reply(3, EACCES), {"Bind error", "WSAEACCES:"}},
        {Reply(3, EADDRNOTAVAIL), {"Bind error", "WSAEADDRNOTAVAIL:"}},
    };
    FakeHelpers helpers;
    for (const HelperRow& row : rows) {
        if (row.helper == "missing") {
            UseBindHelperForTests(kNoHelper);
        } else {
            helpers.Use(row.helper);
        }
        RecordedMessages recorded;
        CParametersDlg unit;
        const int before = OpenDescriptors();
        RefuseBind refused;
        EXPECT_EQ(unit.ConfigureUnit(), -1) << row.helper;
        EXPECT_EQ(recorded.Texts(), row.messages) << row.helper;
        EXPECT_EQ(OpenDescriptors(), before) << row.helper;
    }
}

TEST(BindHelper, ThePassedSocketBecomesTheServerSocketAndIsClosedWithIt) {
    FakeHelpers helpers;
    helpers.Use(Reply(0, 0));
    const int before = OpenDescriptors();
    {
        RefuseBind refused;
        UdpSocket socket;
        EXPECT_EQ(OpenBootpServerSocket(socket, ""), SocketStep::Ready);
        EXPECT_TRUE(socket.IsOpen());
        // The direct attempt's socket is gone; the helper's is the one held.
        EXPECT_EQ(OpenDescriptors(), before + 1);
    }
    EXPECT_EQ(OpenDescriptors(), before);
}

TEST(BindHelper, ARefusalOtherThanEaccesNeverAsksTheHelper) {
    FakeHelpers helpers;
    helpers.Use(Reply(0, 0));
    class InUse : public SocketFaults {
    public:
        InUse() { InstallSocketFaults(this); }
        ~InUse() override { InstallSocketFaults(nullptr); }
        int FailureFor(SocketCall call) override { return call == SocketCall::Bind ? EADDRINUSE : 0; }
    } inUse;
    UdpSocket socket;
    EXPECT_EQ(OpenBootpServerSocket(socket, ""), SocketStep::Bind);
    EXPECT_EQ(LastSocketError(), WSAEADDRINUSE);
}

}  // namespace
