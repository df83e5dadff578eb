// A GTK module as a hostile user would write one: loaded into the desktop program by GTK_MODULES,
// its constructor tries to bind TCP port 80 and writes what happened ("bound" or the errno's name)
// to the file named by WRENSET_MODULE_REPORT. A program that held cap_net_bind_service would
// hand that privilege to it.
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace {

__attribute__((constructor)) void TryPrivilegedPort() {
    const char* report = std::getenv("WRENSET_MODULE_REPORT");
    if (report == nullptr) {
        return;
    }
    const int tcp = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in any{};
    any.sin_family = AF_INET;
    any.sin_port = htons(80);
    const bool bound = tcp >= 0 && bind(tcp, reinterpret_cast<const sockaddr*>(&any), sizeof any) == 0;
    const char* outcome = bound ? "bound" : strerrorname_np(errno);
    const int out = open(report, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (out >= 0) {
        [[maybe_unused]] const ssize_t written = write(out, outcome, std::strlen(outcome));
        close(out);
    }
    if (tcp >= 0) {
        close(tcp);
    }
}

}  // namespace

// GTK calls this once the module is loaded; the constructor has done its work by then.
extern "C" void gtk_module_init(int*, char***) {}
