// Removal of the run's temporaries and the restore hooks, on the way out
// and on every signal that ends the process.
#include "platform/cleanup.h"

#include <atomic>
#include <iterator>
#include <climits>
#include <csignal>
#include <cstring>
#include <unistd.h>

namespace {

// The flags side by side, apart from the names: the way out looks at every
// flag, and they then lie on one page of memory rather than one page each.
std::atomic<bool> slot_used[CLEANUP_PATHS];
char slot_path[CLEANUP_PATHS][PATH_MAX];
std::atomic<CleanupHook> hooks[CLEANUP_HOOKS];

void remove_paths()
{
    for (int i = 0; i < CLEANUP_PATHS; ++i)
        if (slot_used[i].exchange(false, std::memory_order_acq_rel)) ::unlink(slot_path[i]);
}

void remove_and_restore()
{
    remove_paths();
    for (int i = CLEANUP_HOOKS - 1; i >= 0; --i)
        if (CleanupHook hook = hooks[i].load(std::memory_order_acquire)) hook();
}

// The signals whose default is to end the process without a core dump:
// these end the run with 128 + their number. The real-time signals
// (SIGRTMIN..SIGRTMAX) are of this kind too.
constexpr int ENDING_SIGNALS[] = {SIGHUP,    SIGINT,  SIGUSR1, SIGUSR2, SIGPIPE, SIGALRM,
                                  SIGTERM,   SIGSTKFLT, SIGVTALRM, SIGPROF, SIGIO, SIGPWR};
// The signals whose default is a core dump: a crash, or Ctrl-\ (SIGQUIT).
constexpr int CRASH_SIGNALS[] = {SIGQUIT, SIGILL, SIGTRAP, SIGABRT, SIGBUS, SIGFPE, SIGSEGV, SIGXCPU, SIGXFSZ, SIGSYS};
// Of those, the ones a faulting instruction raises: they are never held,
// since a fault while one is blocked kills the process on the spot.
constexpr int FAULT_SIGNALS[] = {SIGILL, SIGTRAP, SIGBUS, SIGFPE, SIGSEGV, SIGSYS};
// And of those, the ones whose instruction runs again (and faults again)
// when the handler returns; a trap or a refused system call is past.
constexpr int REPEATING_FAULTS[] = {SIGILL, SIGBUS, SIGFPE, SIGSEGV};

template <size_t N>
bool is_one_of(int number, const int (&list)[N])
{
    for (int n : list)
        if (n == number) return true;
    return false;
}

// Every signal the handler takes, in one list (filled once, at install).
int handled[std::size(ENDING_SIGNALS) + std::size(CRASH_SIGNALS) + 64];
size_t handled_count = 0;
// What each signal did before the handler was installed, by number.
struct sigaction previous[NSIG];

volatile sig_atomic_t ending_signal = 0;

extern "C" void on_signal(int number, siginfo_t* info, void*)
{
    ending_signal = number;
    remove_and_restore();
    if (!is_one_of(number, CRASH_SIGNALS)) ::_exit(signal_exit_status(number));
    // A crash goes on as it would have gone: a fault of the kernel's making
    // returns to the instruction, which faults again into the handler that
    // was there before (a sanitizer's report, or the default core dump); a
    // signal sent by someone is raised again with its default action.
    const bool fault = info && info->si_code > 0 && is_one_of(number, REPEATING_FAULTS);
    if (fault) {
        sigaction(number, &previous[number], nullptr);
        return;
    }
    struct sigaction fallback{};
    fallback.sa_handler = SIG_DFL;
    sigemptyset(&fallback.sa_mask);
    sigaction(number, &fallback, nullptr);
    sigset_t just_this;
    sigemptyset(&just_this);
    sigaddset(&just_this, number);
    sigprocmask(SIG_UNBLOCK, &just_this, nullptr);
    ::raise(number);
    ::_exit(signal_exit_status(number));
}

void collect_handled()
{
    if (handled_count) return;
    for (int n : ENDING_SIGNALS) handled[handled_count++] = n;
    for (int n : CRASH_SIGNALS) handled[handled_count++] = n;
    for (int n = SIGRTMIN; n <= SIGRTMAX && handled_count < std::size(handled); ++n) handled[handled_count++] = n;
}

}  // namespace

int cleanup_add_path(const char* host_path)
{
    if (!host_path || std::strlen(host_path) >= PATH_MAX) return -1;
    for (int i = 0; i < CLEANUP_PATHS; ++i) {
        if (slot_used[i].load(std::memory_order_acquire)) continue;
        // The path is in place before the slot counts as used, so the
        // handler never removes half a name.
        std::strcpy(slot_path[i], host_path);
        slot_used[i].store(true, std::memory_order_release);
        return i;
    }
    return -1;
}

void cleanup_forget_path(int slot)
{
    if (slot >= 0 && slot < CLEANUP_PATHS) slot_used[slot].store(false, std::memory_order_release);
}

void cleanup_add_hook(CleanupHook hook)
{
    if (!hook) return;
    for (auto& h : hooks)
        if (h.load() == hook) return;
    for (auto& h : hooks) {
        CleanupHook empty = nullptr;
        if (h.compare_exchange_strong(empty, hook)) return;
    }
}

void cleanup_remove_hook(CleanupHook hook)
{
    for (auto& h : hooks) {
        CleanupHook expected = hook;
        h.compare_exchange_strong(expected, nullptr);
    }
}

namespace {

// The signals a hold makes wait: all the handler takes but the faults.
sigset_t run_signals()
{
    collect_handled();
    sigset_t set;
    sigemptyset(&set);
    for (size_t i = 0; i < handled_count; ++i)
        if (!is_one_of(handled[i], FAULT_SIGNALS)) sigaddset(&set, handled[i]);
    return set;
}

int held_depth = 0;
bool held_to_end = false;
sigset_t before_holding;

}  // namespace

SignalsHeld::SignalsHeld()
{
    if (held_depth++ > 0) return;
    const sigset_t set = run_signals();
    sigprocmask(SIG_BLOCK, &set, &before_holding);
}

SignalsHeld::~SignalsHeld()
{
    if (--held_depth > 0 || held_to_end) return;
    sigprocmask(SIG_SETMASK, &before_holding, nullptr);
}

void cleanup_hold_signals_to_end()
{
    held_to_end = true;
    const sigset_t set = run_signals();
    sigprocmask(SIG_BLOCK, &set, nullptr);
}

void cleanup_release_signals_held_to_end()
{
    if (!held_to_end) return;
    held_to_end = false;
    const sigset_t set = run_signals();
    if (held_depth == 0) sigprocmask(SIG_UNBLOCK, &set, nullptr);
}

int cleanup_ending_signal() { return ending_signal; }

void cleanup_install_signal_handlers()
{
    static bool installed = false;
    if (installed) return;
    installed = true;
    collect_handled();
    struct sigaction action{};
    action.sa_sigaction = on_signal;
    action.sa_flags = SA_SIGINFO;
    // One handler at a time: a second signal waits until the first has
    // removed the files and ended the process.
    action.sa_mask = run_signals();
    for (size_t i = 0; i < handled_count; ++i) {
        const int number = handled[i];
        // A signal the run was started with ignored (nohup, a background
        // job of a shell without job control) stays ignored.
        sigaction(number, nullptr, &previous[number]);
        if (previous[number].sa_handler == SIG_IGN) continue;
        sigaction(number, &action, nullptr);
    }
}

void cleanup_remove_paths() { remove_paths(); }
