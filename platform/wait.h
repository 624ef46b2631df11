// Waiting for a listing that another conversion or program holds: the one loop
// that every wait of both systems' halves goes through.
#pragma once

#include "platform/listing_file.h"
#include "platform/stop_requests.h"

// What one attempt to have the listing came to.
enum class attempt { done, held, failed };

// The milliseconds that the waits of one conversion have paused, which share one
// budget of LISTING_WAIT_MILLISECONDS. Each pause counts for as long as it took,
// so that a timer that rounds short pauses up does not stretch the budget; the
// time the attempts take comes on top.
struct wait_budget {
    int paused = 0;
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
        if (budget.paused >= LISTING_WAIT_MILLISECONDS)
            return false;
        const int left = LISTING_WAIT_MILLISECONDS - budget.paused;
        budget.paused += pause_unless_stopped(pause < left ? pause : left);
    }
}
