#include "commission/io/inbound_rule_read.h"

#include <windows.h>

#include <netfw.h>
#include <oleauto.h>

#include <cwchar>
#include <string>

namespace {

// IP protocol numbers as Windows Firewall's rules give them; 256 is "any".
constexpr long kProtocolUdp = 17;
constexpr long kProtocolAny = 256;

// One reference to a COM object, released with it.
template <typename Interface>
class Held {
public:
    Held() = default;
    ~Held() {
        if (m_pointer != nullptr) {
            m_pointer->Release();
        }
    }
    Held(const Held&) = delete;
    Held& operator=(const Held&) = delete;
    Interface* operator->() const { return m_pointer; }
    Interface& operator*() const { return *m_pointer; }
    Interface** Out() { return &m_pointer; }
    void** OutVoid() { return reinterpret_cast<void**>(&m_pointer); }
    bool Empty() const { return m_pointer == nullptr; }

private:
    Interface* m_pointer = nullptr;
};

// A BSTR a getter gave, freed with it.
class HeldString {
public:
    HeldString() = default;
    ~HeldString() { ::SysFreeString(m_text); }
    HeldString(const HeldString&) = delete;
    HeldString& operator=(const HeldString&) = delete;
    BSTR* Out() { return &m_text; }
    const wchar_t* Text() const { return m_text != nullptr ? m_text : L""; }

private:
    BSTR m_text = nullptr;
};

// COM on this thread for the reading's length; a thread that has it in another mode already is
// used as it is.
class ComOnThisThread {
public:
    ComOnThisThread() : m_result(::CoInitializeEx(nullptr, COINIT_MULTITHREADED)) {}
    ~ComOnThisThread() {
        if (SUCCEEDED(m_result)) {
            ::CoUninitialize();
        }
    }
    ComOnThisThread(const ComOnThisThread&) = delete;
    ComOnThisThread& operator=(const ComOnThisThread&) = delete;
    bool Usable() const { return SUCCEEDED(m_result) || m_result == RPC_E_CHANGED_MODE; }

private:
    HRESULT m_result;
};

std::wstring ThisProgramFile() {
    wchar_t path[MAX_PATH * 4] = {};
    const DWORD length = ::GetModuleFileNameW(nullptr, path, static_cast<DWORD>(std::size(path)));
    return length == 0 || length >= std::size(path) ? std::wstring() : std::wstring(path, length);
}

// What one rule says of this program: kAllowed or kBlocked when it is an enabled inbound rule
// for the program's file and UDP, else kNone.
InboundRule RuleSays(INetFwRule& rule, const std::wstring& program) {
    VARIANT_BOOL enabled = VARIANT_FALSE;
    NET_FW_RULE_DIRECTION direction = NET_FW_RULE_DIR_OUT;
    long protocol = 0;
    NET_FW_ACTION action = NET_FW_ACTION_BLOCK;
    HeldString application;
    if (FAILED(rule.get_Enabled(&enabled)) || enabled == VARIANT_FALSE || FAILED(rule.get_Direction(&direction)) ||
        direction != NET_FW_RULE_DIR_IN || FAILED(rule.get_Protocol(&protocol)) ||
        (protocol != kProtocolUdp && protocol != kProtocolAny) || FAILED(rule.get_ApplicationName(application.Out())) ||
        _wcsicmp(application.Text(), program.c_str()) != 0 || FAILED(rule.get_Action(&action))) {
        return InboundRule::kNone;
    }
    return action == NET_FW_ACTION_ALLOW ? InboundRule::kAllowed : InboundRule::kBlocked;
}

// Goes over every rule: an allowing one wins, as Windows Firewall lets a program through when
// any rule allows it (a blocking one wins only where it is made to override, which is rare).
InboundRule ReadRules(INetFwRules& rules, const std::wstring& program) {
    Held<IUnknown> enumerator;
    Held<IEnumVARIANT> each;
    if (FAILED(rules.get__NewEnum(enumerator.Out())) || enumerator.Empty() ||
        FAILED(enumerator->QueryInterface(__uuidof(IEnumVARIANT), each.OutVoid()))) {
        return InboundRule::kUnknown;
    }
    InboundRule found = InboundRule::kNone;
    for (;;) {
        VARIANT item;
        ::VariantInit(&item);
        if (each->Next(1, &item, nullptr) != S_OK) {
            break;
        }
        Held<INetFwRule> rule;
        if (item.vt == VT_DISPATCH && item.pdispVal != nullptr &&
            SUCCEEDED(item.pdispVal->QueryInterface(__uuidof(INetFwRule), rule.OutVoid()))) {
            const InboundRule says = RuleSays(*rule, program);
            if (says == InboundRule::kAllowed || (says == InboundRule::kBlocked && found == InboundRule::kNone)) {
                found = says;
            }
        }
        ::VariantClear(&item);
    }
    return found;
}

}  // namespace

InboundRule ReadInboundRuleOfThisProgram() {
    const ComOnThisThread com;
    const std::wstring program = ThisProgramFile();
    if (!com.Usable() || program.empty()) {
        return InboundRule::kUnknown;
    }
    Held<INetFwPolicy2> policy;
    Held<INetFwRules> rules;
    if (FAILED(::CoCreateInstance(__uuidof(NetFwPolicy2), nullptr, CLSCTX_INPROC_SERVER, __uuidof(INetFwPolicy2),
                                  policy.OutVoid())) ||
        FAILED(policy->get_Rules(rules.Out())) || rules.Empty()) {
        return InboundRule::kUnknown;
    }
    return ReadRules(*rules, program);
}
