// wrenset-cli's configure and verify from their argument lists through the option reader, the
// checks of the settings and the parameters dialog's Go up to the first socket call, which the
// faked socket layer fails (EMFILE): nothing is sent, and no other socket call is ever made. In a
// private network whose only interface is lo.
//
// Checks: the exit status is 0 only for a request for help, 2 for a usage error or a rejected
// setting, 1 exactly when the socket was asked for, and then after the two messages of that step;
// no byte that the program writes is a control character other than the newline, however the
// arguments were made (an echoed argument is escaped); no descriptor is left open.
//
// Input: byte 0 even runs configure, odd verify; the rest is the argument list, each argument
// ended by a NUL byte (at most 16 arguments).
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <vector>

#include "cli/commands.h"
#include "fuzz_check.h"
#include "fuzz_target.h"
#include "net/socket_faults.h"
#include "private_loopback.h"

namespace {

constexpr std::size_t kMaxArguments = 16;

class FirstCallFails : public SocketFaults {
public:
    int FailureFor(SocketCall call) override {
        m_calls.push_back(call);
        return EMFILE;
    }
    std::vector<SocketCall> m_calls;
};

// Descriptor `target` writes into memory while this lives.
class Captured {
public:
    explicit Captured(int target) : m_target(target), m_saved(::dup(target)), m_memory(::memfd_create("out", MFD_CLOEXEC)) {
        FUZZ_CHECK(m_saved >= 0 && m_memory >= 0 && ::dup2(m_memory, target) == target);
    }
    ~Captured() {
        ::dup2(m_saved, m_target);
        ::close(m_saved);
        ::close(m_memory);
    }
    std::string Text() const {
        struct stat written {};
        FUZZ_CHECK(::fstat(m_memory, &written) == 0);
        std::string text(static_cast<std::size_t>(written.st_size), '\0');
        FUZZ_CHECK(::pread(m_memory, text.data(), text.size(), 0) == static_cast<ssize_t>(text.size()));
        return text;
    }

private:
    int m_target;
    int m_saved;
    int m_memory;
};

bool OnlyPrintable(const std::string& text) {
    for (unsigned char c : text) {
        if ((c < 0x20 && c != '\n') || c == 0x7F) {
            return false;
        }
    }
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    EnterPrivateLoopback();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) {
        return 0;
    }
    const bool configure = data[0] % 2 == 0;
    std::vector<std::string> arguments{configure ? "configure" : "verify"};
    std::string current;
    for (std::size_t i = 1; i < size && arguments.size() <= kMaxArguments; ++i) {
        if (data[i] == 0) {
            arguments.push_back(current);
            current.clear();
        } else {
            current += static_cast<char>(data[i]);
        }
    }
    if (!current.empty() && arguments.size() <= kMaxArguments) {
        arguments.push_back(current);
    }
    std::vector<char*> argv;
    for (std::string& argument : arguments) {
        argv.push_back(argument.data());
    }
    argv.push_back(nullptr);

    const int descriptors = OpenDescriptors();
    FirstCallFails faults;
    int status;
    std::string out;
    std::string err;
    {
        Captured standardOutput(STDOUT_FILENO);
        Captured standardError(STDERR_FILENO);
        InstallSocketFaults(&faults);
        const int argc = static_cast<int>(arguments.size());
        status = configure ? RunConfigure(argc, argv.data()) : RunVerify(argc, argv.data());
        InstallSocketFaults(nullptr);
        out = standardOutput.Text();
        err = standardError.Text();
    }

    FUZZ_CHECK(faults.m_calls.size() <= 1);
    const bool socketAsked = faults.m_calls.size() == 1;
    if (socketAsked) {
        FUZZ_CHECK(faults.m_calls[0] == SocketCall::Open);
        FUZZ_CHECK(status == kExitFailed);
        FUZZ_CHECK(err.find("Invalid Socket returned\nWSAEMFILE:") != std::string::npos);
    } else {
        FUZZ_CHECK(status == kExitSuccess || status == kExitUsage);
        FUZZ_CHECK((status == kExitSuccess) == (out.rfind("Usage:\n", 0) == 0));
    }
    FUZZ_CHECK(OnlyPrintable(out));
    FUZZ_CHECK(OnlyPrintable(err));
    FUZZ_CHECK(OpenDescriptors() == descriptors);
    return 0;
}
