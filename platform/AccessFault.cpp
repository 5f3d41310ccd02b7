#include "platform/AccessFault.h"

#include <csetjmp>
#include <csignal>
#include <cstring>
#include <mutex>

namespace QETPlatform {

namespace {

struct GuardFrame {
    sigjmp_buf env;
};

thread_local GuardFrame* t_guard = nullptr;

struct sigaction g_previous {};
std::once_flag g_installOnce;

void OnBusError(int sig, siginfo_t* info, void* ucontext) {
    if (GuardFrame* frame = t_guard) {
        t_guard = nullptr;
        siglongjmp(frame->env, 1);
    }
    // Not ours: behave as the handler that was there before.
    if (g_previous.sa_flags & SA_SIGINFO) {
        if (g_previous.sa_sigaction) {
            g_previous.sa_sigaction(sig, info, ucontext);
            return;
        }
    } else if (g_previous.sa_handler != SIG_DFL && g_previous.sa_handler != SIG_IGN) {
        g_previous.sa_handler(sig);
        return;
    }
    // Default action: returning re-executes the faulting access, which then
    // kills the process with SIGBUS as it would have without us.
    struct sigaction dfl {};
    dfl.sa_handler = SIG_DFL;
    sigemptyset(&dfl.sa_mask);
    ::sigaction(SIGBUS, &dfl, nullptr);
    if (info && info->si_code <= 0) ::raise(SIGBUS);  // sent by kill(): no access to repeat
}

void InstallHandler() {
    struct sigaction sa {};
    sa.sa_sigaction = OnBusError;
    // SA_NODEFER keeps SIGBUS unblocked after the jump, so the guard need not
    // save and restore the signal mask (a system call per guarded access).
    sa.sa_flags = SA_SIGINFO | SA_NODEFER | SA_ONSTACK;
    sigemptyset(&sa.sa_mask);
    ::sigaction(SIGBUS, &sa, &g_previous);
}

}  // namespace

bool RunGuarded(void (*fn)(void*), void* context) noexcept {
    std::call_once(g_installOnce, InstallHandler);
    GuardFrame frame;
    GuardFrame* volatile outer = t_guard;
    if (sigsetjmp(frame.env, 0) != 0) {
        t_guard = outer;
        return false;
    }
    t_guard = &frame;
    fn(context);
    t_guard = outer;
    return true;
}

namespace {
struct CopyArgs {
    void* dst;
    const void* src;
    std::size_t n;
};
struct FillArgs {
    void* dst;
    int value;
    std::size_t n;
};
}  // namespace

bool GuardedCopy(void* destination, const void* source, std::size_t size) noexcept {
    if (size == 0) return true;
    CopyArgs args{destination, source, size};
    return RunGuarded(
        [](void* p) {
            auto* a = static_cast<CopyArgs*>(p);
            std::memcpy(a->dst, a->src, a->n);
        },
        &args);
}

bool GuardedFill(void* destination, int value, std::size_t size) noexcept {
    if (size == 0) return true;
    FillArgs args{destination, value, size};
    return RunGuarded(
        [](void* p) {
            auto* a = static_cast<FillArgs*>(p);
            std::memset(a->dst, a->value, a->n);
        },
        &args);
}

}  // namespace QETPlatform
