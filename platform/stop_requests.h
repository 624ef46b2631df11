// Stop requests: Ctrl-C (SIGINT), SIGTERM and SIGHUP on POSIX systems; Ctrl+C,
// Ctrl+Break and the closing of the console, logging off and shutting down on
// Windows. A stop ends the run as the request's default action
// would, with the status a shell gives a program ended by it, but never while a
// listing is being changed: one asked for then waits until the listing is whole
// and closed, so that every listing is either the one that was there or the new
// one, whole. Anywhere else, in a wait or a read that blocks too, a stop ends the
// run at once.
#pragma once

// Called once, by start_batch: from now on stop requests are taken, but for
// those the run was started to ignore (as nohup and a script's background jobs
// start a program), which stay ignored.
void catch_stop_requests();

// From now on a stop asked for waits, but in pause_unless_stopped: a listing is
// about to be changed. One asked for before ends the run now.
void hold_stop_requests();

// From now on a stop asked for ends the run at once; one that came while they
// were held ends it at end_run_if_stop_requested.
void release_stop_requests();

// Ends the run when a stop has been asked for; returns otherwise.
void end_run_if_stop_requested();

// Pauses for the milliseconds, or ends the run as soon as a stop is asked for,
// held or not: a wait changes nothing that a stop could leave half done. Gives the
// milliseconds the pause took: no fewer than those asked for, and more where the
// system's timer rounds a short pause up to its tick, as Windows does.
int pause_unless_stopped(int milliseconds);
