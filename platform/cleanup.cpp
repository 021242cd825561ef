// Removal of the run's temporaries and the restore hooks, on the way out
// and on SIGINT, SIGTERM and SIGHUP.
#include "platform/cleanup.h"

#include <atomic>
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

extern "C" void on_signal(int number)
{
    remove_and_restore();
    ::_exit(signal_exit_status(number));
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

sigset_t run_signals()
{
    sigset_t set;
    sigemptyset(&set);
    for (int number : {SIGINT, SIGTERM, SIGHUP}) sigaddset(&set, number);
    return set;
}

int held_depth = 0;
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
    if (--held_depth > 0) return;
    sigprocmask(SIG_SETMASK, &before_holding, nullptr);
}

void cleanup_install_signal_handlers()
{
    static bool installed = false;
    if (installed) return;
    installed = true;
    struct sigaction action{};
    action.sa_handler = on_signal;
    sigemptyset(&action.sa_mask);
    // One handler at a time: a second signal waits until the first has
    // removed the files and ended the process.
    for (int number : {SIGINT, SIGTERM, SIGHUP}) sigaddset(&action.sa_mask, number);
    for (int number : {SIGINT, SIGTERM, SIGHUP}) {
        // A signal the run was started with ignored (nohup, a background
        // job of a shell without job control) stays ignored.
        struct sigaction old{};
        sigaction(number, nullptr, &old);
        if (old.sa_handler == SIG_IGN) continue;
        sigaction(number, &action, nullptr);
    }
}

void cleanup_remove_paths() { remove_paths(); }
