// Waiting for a listing that another conversion or program holds: the one loop
// that every wait of both systems' halves goes through.
#pragma once

#include <chrono>

#include "platform/listing_file.h"
#include "platform/stop_requests.h"

// What one attempt to have the listing came to.
enum class attempt { done, held, failed };

// The time the waits of one conversion have taken, which share one budget of
// LISTING_WAIT_MILLISECONDS; the clock is read only once a wait begins.
struct wait_budget {
    bool started = false;
    std::chrono::steady_clock::time_point start;
};

// Makes the attempt until it is done or fails, and while it finds the listing
// held, again after pauses of 1, 2, 4 ... 64 milliseconds, for as long as the
// budget lasts. True when it is done; false when it failed, or the listing was
// still held when the budget ran out. A stop asked for meanwhile ends the run at
// once.
template <typename Attempt>
bool wait_while_held(wait_budget& budget, Attempt attempt_once)
{
    for (int pause = 1;; pause = pause < 64 ? 2 * pause : pause) {
        const attempt result = attempt_once();
        if (result != attempt::held)
            return result == attempt::done;
        const auto now = std::chrono::steady_clock::now();
        if (!budget.started) {
            budget.started = true;
            budget.start = now;
        }
        const auto left = std::chrono::milliseconds(LISTING_WAIT_MILLISECONDS) - (now - budget.start);
        if (left <= left.zero())
            return false;
        const auto left_milliseconds = std::chrono::ceil<std::chrono::milliseconds>(left).count();
        pause_unless_stopped(left_milliseconds < pause ? static_cast<int>(left_milliseconds) : pause);
    }
}
