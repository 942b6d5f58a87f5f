// The page's hall of fame: every game won or lost in this browser, in its storage as the
// program's own file is on a disk (src/menu/HallOfFame.h), ranked and shown by the game's own
// code (src/platform/web/Hall.cpp). Each game goes in within one transaction of the storage, so
// that two pages ending games at once both get in.
'use strict';

window.ombrixHall = (() => {
    const key = '/hall/hall-of-fame.txt';
    const storage = window.ombrixStorage;
    const largestHall = 2 * 1024 * 1024; // as largestHall in src/menu/HallOfFame.h

    // The stored value's bytes (null: none stored), or why it is no hall: its size is looked
    // at before anything is made of it, so that a size of billions asks for no buffer.
    function bytesOf(value) {
        if (value === undefined) return { bytes: null };
        const contents = value !== null && typeof value === 'object' ? value.contents : undefined;
        const size = ArrayBuffer.isView(contents) || contents instanceof ArrayBuffer ? contents.byteLength
            : Array.isArray(contents) ? contents.length : -1;
        if (size < 0) return { refusal: 'not a hall of fame of this ombrix' };
        if (size > largestHall) return { refusal: 'too large' };
        const bytes = ArrayBuffer.isView(contents) ? new Uint8Array(contents.buffer, contents.byteOffset, size)
            : new Uint8Array(contents);
        return { bytes: bytes.slice() };
    }

    // The module's answer to the text given it (null: there is none yet).
    function ask(module, call, bytes) {
        module.ombrixHallGiven = bytes;
        module.ombrixHallAnswer = null;
        call();
        module.ombrixHallGiven = null;
        return module.ombrixHallAnswer;
    }

    // The game the module has just ended, won or lost: where it placed, and what the page must
    // say of a hall that was damaged (set aside beside it, never emptied); null when the
    // storage refused.
    async function enter(module) {
        let answer = null;
        const failed = await storage.updateValue(key, value => {
            const { bytes, refusal } = bytesOf(value);
            answer = ask(module, () => module._ombrixEnterHall(), refusal ? null : bytes);
            if (refusal) answer.refusal = refusal;
            const puts = [[key, storage.entryOf(answer.text)]];
            // Set aside as it was stored, whatever it is: never emptied.
            if (answer.refusal) puts.push([`${key}.damaged-${Math.floor(Date.now() / 1000)}`, value]);
            return puts;
        });
        return failed === 0 ? answer : null;
    }

    // The best games, as --scores shows them: { rows: [[rank, score, ...]], count, refusal }.
    async function table(module) {
        const value = await storage.readValue(key);
        const { bytes, refusal } = typeof value === 'number' ? { bytes: null } : bytesOf(value);
        const answer = ask(module, () => module._ombrixHallRows(), refusal ? null : bytes);
        const rows = answer.rows.split('\n').filter(row => row !== '').map(row => row.split('\t'));
        return { rows, count: answer.count, refusal: refusal || answer.refusal };
    }

    return { enter, table, key };
})();
