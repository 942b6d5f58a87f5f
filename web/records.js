// The page's records of games, in the format of --record (src/core/Replay.h), so that a record
// moves between the page and the programs: this run's, written as it is played, and the last
// run's, to be downloaded; and a record the player gives the page to play, held only while it
// plays. Nothing here is stored: at most three records are held, none over largestHeld bytes.
'use strict';

window.ombrixRecords = (() => {
    const largestHeld = 1024 * 1024; // far more than a game a person plays
    let current = null; // this run's: { bytes, size, started, entries }, its bytes in one buffer
                        // that doubles as it fills, so that a long game costs the page its
                        // record's size and little more
    let last = null;    // the run before's
    let replayed = null; // { name, bytes }: the record being played
    let stop = false;   // the player asked the replay to stop
    let wake = null;    // ends the replay's pause at once
    let onPause = () => {};

    // The program starts its record (src/platform/web/Files.cpp): the header comes first, then
    // an entry at a time.
    function start() {
        if (current && current.entries > 0) last = current;
        current = { bytes: new Uint8Array(4096), size: 0, started: new Date(), entries: -1 };
        return 0;
    }

    // Beyond what the page holds, the record stops growing: the program says so once.
    function append(bytes) {
        if (!current || current.size + bytes.length > largestHeld) return -3;
        if (current.size + bytes.length > current.bytes.length) {
            const grown = new Uint8Array(Math.min(largestHeld, Math.max(current.bytes.length * 2, current.size + bytes.length)));
            grown.set(current.bytes.subarray(0, current.size));
            current.bytes = grown;
        }
        current.bytes.set(bytes, current.size);
        current.size += bytes.length;
        current.entries += 1;
        return 0;
    }

    // The current game's record once it holds a line, or the last game's.
    function downloadable() {
        const chosen = current && current.entries > 0 ? current : last;
        if (!chosen) return null;
        const at = chosen.started;
        const two = number => String(number).padStart(2, '0');
        const name = `ombrix-${at.getFullYear()}${two(at.getMonth() + 1)}${two(at.getDate())}-`
            + `${two(at.getHours())}${two(at.getMinutes())}${two(at.getSeconds())}.rec`;
        return { name, blob: new Blob([chosen.bytes.subarray(0, chosen.size)], { type: 'text/plain' }) };
    }

    function play(name, bytes) {
        replayed = { name, bytes };
        stop = false;
    }

    // The replay is over: its record is let go.
    function ended() {
        replayed = null;
        stop = false;
        wake = null;
    }

    function stopReplay() {
        if (!replayed) return;
        stop = true;
        if (wake) wake();
    }

    // Before each line a replay takes: its recorded pause, cut short by a stop.
    function pause(milliseconds) {
        onPause();
        if (stop || milliseconds <= 0) return Promise.resolve();
        return new Promise(done => {
            const timer = setTimeout(() => {
                wake = null;
                done();
            }, milliseconds);
            wake = () => {
                clearTimeout(timer);
                wake = null;
                done();
            };
        });
    }

    return {
        start,
        append,
        downloadable,
        play,
        ended,
        stopReplay,
        pause,
        replaying: () => replayed !== null,
        replayedSize: name => (replayed && replayed.name === name ? replayed.bytes.length : -1),
        replayedBytes: () => replayed.bytes,
        stopAsked: () => stop,
        onPause: listener => { onPause = listener; },
        largestUpload: 64 * 1024,
    };
})();
