// The page's hall of fame: every game won or lost in this browser, in its storage as the
// program's own file is on a disk (src/menu/HallOfFame.h), ranked and shown by the game's own
// code (Web.cpp). Each game goes in within one transaction of the storage, so that two pages
// ending games at once both get in.
'use strict';

window.ombrixHall = (() => {
    const key = '/hall/hall-of-fame.txt';
    const storage = window.ombrixStorage;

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
        const failed = await storage.update(key, bytes => {
            answer = ask(module, () => module._ombrixEnterHall(), bytes);
            const puts = [[key, answer.text]];
            if (answer.refusal) puts.push([`${key}.damaged-${Math.floor(Date.now() / 1000)}`, bytes]);
            return puts;
        });
        return failed === 0 ? answer : null;
    }

    // The best games, as --scores shows them: { rows: [[rank, score, ...]], count, refusal }.
    async function table(module) {
        const bytes = await storage.read(key);
        const answer = ask(module, () => module._ombrixHallRows(), typeof bytes === 'number' ? null : bytes);
        const rows = answer.rows.split('\n').filter(row => row !== '').map(row => row.split('\t'));
        return { rows, count: answer.count, refusal: answer.refusal };
    }

    return { enter, table, key };
})();
