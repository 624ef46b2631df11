// Long work in the page goes a slice at a time, giving the page back to the
// browser between slices, so that it draws, scrolls and takes input meanwhile.
"use strict";

const taskChannel = new MessageChannel();
const waitingForTask = [];
taskChannel.port1.onmessage = () => waitingForTask.shift()();

// Resolves in a task of its own, after what the browser has waiting: unlike a
// timer, with no delay of its own.
function nextTask() {
    return new Promise((resolve) => {
        waitingForTask.push(resolve);
        taskChannel.port2.postMessage(0);
    });
}

// How long a slice of work may take before the page is given back, in milliseconds.
const SLICE_MILLISECONDS = 50;
