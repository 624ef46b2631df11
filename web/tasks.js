// Long work in the page goes a slice at a time, giving the page back to the
// browser between slices, so that it draws, scrolls and takes input meanwhile.

// Resolves in a task of its own, after what the browser has waiting: unlike a
// timer, with no delay of its own. Each call has a task of its own, even when
// several pieces of work wait at once (a port delivers all its waiting messages
// in one task, so each call takes a channel of its own where the browser has no
// scheduler).
export function nextTask() {
    if (globalThis.scheduler?.postTask)
        return globalThis.scheduler.postTask(() => {});
    return new Promise((resolve) => {
        const channel = new MessageChannel();
        channel.port1.onmessage = () => {
            channel.port1.close();
            resolve();
        };
        channel.port2.postMessage(0);
    });
}

// How long a slice of work may take before the page is given back, in
// milliseconds: well below the 50 ms from which the browser counts a long task.
export const SLICE_MILLISECONDS = 30;

// A clock for one piece of sliced work: due() tells when its slice is used up;
// yield() then gives the page back and starts the next slice.
export function sliceClock() {
    let start = performance.now();
    return {
        due: () => performance.now() - start > SLICE_MILLISECONDS,
        async yield() {
            await nextTask();
            start = performance.now();
        },
    };
}
