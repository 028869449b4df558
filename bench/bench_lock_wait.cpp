// The settings lock's bounded wait as built (platform::SystemInterface::waitForLock: a blocked
// flock ended by a POSIX timer's real-time signal) against the plain form: trying a
// non-blocking flock every few milliseconds within the same 4 s bound. Two figures a user
// could notice: how long after the holder lets go the waiter has the lock, and whether a
// waiter gets the lock within the bound from a holder that takes it again at once.
#include "platform/file_lock.h"
#include "platform/system_interface.h"

#include <QTemporaryDir>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <fcntl.h>
#include <sys/file.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
constexpr int boundMs = platform::FolderLock::defaultTimeoutMs;
constexpr int retakerTrials = 6; // a lost one takes the whole bound

// Takes the lock on `descriptor` within the bound; true once taken.
bool waitBlocked(int descriptor)
{
    return platform::posixSystem().waitForLock(descriptor, nullptr, boundMs) == 0;
}

bool waitPolling(int descriptor, std::chrono::milliseconds every)
{
    const auto deadline = Clock::now() + std::chrono::milliseconds(boundMs);
    for (;;) {
        if (::flock(descriptor, LOCK_EX | LOCK_NB) == 0)
            return true;
        if (Clock::now() >= deadline)
            return false;
        std::this_thread::sleep_for(every);
    }
}

struct Form
{
    const char* name;
    bool (*wait)(int);
};

bool poll1(int descriptor)
{
    return waitPolling(descriptor, std::chrono::milliseconds(1));
}
bool poll10(int descriptor)
{
    return waitPolling(descriptor, std::chrono::milliseconds(10));
}

// Microseconds from the holder's letting go to the waiter's having the lock, over `trials`.
std::vector<double> handOvers(const char* folder, const Form& form, int trials)
{
    std::vector<double> figures;
    for (int trial = 0; trial < trials; ++trial) {
        const int holder = ::open(folder, O_RDONLY | O_DIRECTORY);
        const int waiter = ::open(folder, O_RDONLY | O_DIRECTORY);
        ::flock(holder, LOCK_EX);
        std::atomic<Clock::rep> letGo{0};
        std::thread release([&] {
            std::this_thread::sleep_for(std::chrono::milliseconds(20 + trial % 7));
            letGo = Clock::now().time_since_epoch().count();
            ::flock(holder, LOCK_UN);
        });
        const bool taken = form.wait(waiter);
        const auto at = Clock::now().time_since_epoch().count();
        release.join();
        if (taken)
            figures.push_back(double(at - letGo.load()) / 1000.0);
        ::close(waiter);
        ::close(holder);
    }
    std::sort(figures.begin(), figures.end());
    return figures;
}

// How many of `trials` waiters got the lock within the bound from a holder that keeps it
// 5 ms at a time and takes it again at once.
int againstQuickRetaker(const char* folder, const Form& form, int trials)
{
    int got = 0;
    for (int trial = 0; trial < trials; ++trial) {
        const int holder = ::open(folder, O_RDONLY | O_DIRECTORY);
        const int waiter = ::open(folder, O_RDONLY | O_DIRECTORY);
        std::atomic<bool> stop{false};
        ::flock(holder, LOCK_EX);
        std::thread retaker([&] {
            while (!stop) {
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
                ::flock(holder, LOCK_UN);
                ::flock(holder, LOCK_EX);
            }
            ::flock(holder, LOCK_UN);
        });
        if (form.wait(waiter))
            ++got;
        stop = true;
        ::flock(waiter, LOCK_UN);
        retaker.join();
        ::close(waiter);
        ::close(holder);
    }
    return got;
}

double at(const std::vector<double>& sorted, double fraction)
{
    return sorted.empty() ? -1 : sorted[std::min(sorted.size() - 1, size_t(fraction * double(sorted.size())))];
}

} // namespace

int main()
{
    QTemporaryDir scratch;
    const QByteArray folder = scratch.path().toLocal8Bit();
    const Form forms[] = {{"blocked flock, timer and signal (as built)", waitBlocked},
                          {"polling every 1 ms", poll1},
                          {"polling every 10 ms", poll10}};
    std::printf("The settings lock's wait, bound %d ms\n", boundMs);
    for (const Form& form : forms) {
        const std::vector<double> latency = handOvers(folder.constData(), form, 200);
        const int got = againstQuickRetaker(folder.constData(), form, retakerTrials);
        std::printf("%-45s hand-over median %8.1f us, 95th %8.1f us, max %8.1f us; "
                    "got it from a quick re-taker in %d of %d waits\n",
                    form.name, at(latency, 0.5), at(latency, 0.95), at(latency, 1.0), got, retakerTrials);
    }
    std::printf("A user notices 16 ms (a frame) on the hand-over, and every wait lost to a re-taker "
                "(a 4 s wait, then a failed SAVE)\n");
    return 0;
}
