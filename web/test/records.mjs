// The page's hall of fame and records in Chromium: a death and a win ranked as the Linux build
// ranks them, with its scores; two pages ending games at once both entered; storage refusing the
// hall said, and no placing claimed; a game played in the page, downloaded, played again from the
// upload, gives the same bytes (and Linux replays it so); the record downloaded named for the
// local time its game began, whole with a long line, and kept when a new game begins; the
// Windows build's record plays as `ombrix --replay FILE --speed 0` does on Linux; damaged records
// are refused in the Linux build's words, and a replay's pause ends at once at Ctrl-C and at its
// control.
// Called by test-web.mjs with its tools.
import { spawnSync } from 'node:child_process';
import { existsSync, mkdirSync, readdirSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';

const here = dirname(fileURLToPath(import.meta.url));
// Made by the Windows build under Wine (make-windows-record.sh), in the session below.
const windowsRecord = join(here, 'windows-game.rec');

export async function testRecordsAndHall(tools) {
    const { browser, runLinux } = tools;
    const base = runLinux('linux-hall', ['--seed', '7', '--glyphs=utf8'], [...toFight, 'm', 's', 'base', '', 'm', 'x', '']);
    const lines = readFileSync(join(base.cwd, 'base.sav')).toString('latin1').split('\r\n');
    // Line 6 is the life, lines 3 to 5 the row, the column and the keys.
    const edited = changes => Buffer.from(lines.map((line, i) => changes[i + 1] ?? line).join('\r\n'), 'latin1');
    const files = { dying: edited({ 6: '1' }), winning: edited({ 3: '9', 4: '8', 5: '10' }) };
    for (const [what, run] of [['the hall of fame', hallOfFame], ['records', recordedAndReplayed],
        ['the record downloaded', recordDownloaded], ['refusals', refusedRecords], ['words from outside', outsideWordsMadeVisible]]) {
        const context = await browser.createBrowserContext();
        try {
            await run({ ...tools, context, files });
        } catch (error) {
            tools.check(false, `the tests of ${what} ran to their end`, String(error && error.stack));
        } finally {
            await context.close();
        }
    }
}

// From the title to a room with a diamond and an emerald carried (a score above 0), and a fight.
const toFight = ['', 'Ann', '', 'n', 'n', 's', 'e', 'e', 'p', '', 'e', 'e', 'e', 'p', '', 'i', 'b', 'w', 'w', 'w', 'w', 'w'];
const loading = name => ['', 'Bob', '', 'l', name, ''];
const endings = { dying: ['f', 'y'], winning: [''] };
const statusOf = page => page.$eval('#status', status => status.textContent);
const clickOn = (page, id) => page.$eval(`#${id}`, control => control.click()); // folded into the Menu or not

// The games played at a terminal of the Linux build, then its --scores: the columns but the date.
function linuxHall(tools, names) {
    const folder = join(tools.work, 'linux-hall-terminal');
    const env = { ...process.env, XDG_STATE_HOME: join(folder, 'state') };
    mkdirSync(folder, { recursive: true });
    for (const name of names) {
        writeFileSync(join(folder, `${name}.sav`), tools.files[name]);
        const input = `${[...loading(name), ...endings[name]].join('\n')}\n`;
        spawnSync('script', ['-qec', `${tools.linuxProgram} --seed 7`, '/dev/null'], { cwd: folder, env, input, timeout: 60000 });
    }
    const scores = spawnSync(tools.linuxProgram, ['--scores'], { env }).stdout.toString();
    return scores.split('\n').filter(line => /^ +[0-9]+ /.test(line)).map(line => {
        const [rank, score, keys, life] = line.trim().split(/ +/);
        return [rank, score, keys, life, line.slice(47, 64).trim(), line.slice(64)];
    });
}

async function pageTable(page) {
    await clickOn(page, 'hall-button');
    await page.waitForFunction(() => document.getElementById('hall-dialog').open, { timeout: 30000 });
    const table = await page.evaluate(() => ({
        caption: document.getElementById('hall-caption').textContent,
        rows: [...document.querySelectorAll('#hall-rows tr')].map(row => [...row.cells].map(cell => cell.textContent)),
    }));
    await page.keyboard.press('Escape');
    return table;
}

// A page that loads the saved game `name` (uploaded as `file`) and plays it to its end, or to
// the last line.
async function endGame(tools, name, lastLine = true, file = name) {
    const { context, openPage, play, waitForPrompt } = tools;
    const path = join(tools.work, `${file}.sav`);
    writeFileSync(path, tools.files[name]);
    const page = await openPage(context, '?seed=7');
    await waitForPrompt(page);
    await (await page.$('#upload-file')).uploadFile(path);
    await page.waitForFunction(file => [...document.querySelectorAll('#saved-games option')].some(o => o.value === file),
        { timeout: 30000 }, `${file}.sav`);
    const all = [...loading(file), ...endings[name]];
    await play(page, lastLine ? all : all.slice(0, -1));
    return page;
}

async function hallOfFame(tools) {
    const { check, openPage, play, waitForEnd, waitForPrompt } = tools;
    const expected = linuxHall(tools, ['dying', 'winning']);
    check(expected.length === 2 && expected[0][4] === 'won' && expected[1][4].startsWith('killed') && Number(expected[0][1].replace(/,/g, '')) > 0,
        'the Linux build ranks a win before a death, with their scores', JSON.stringify(expected));

    const died = await endGame(tools, 'dying');
    await waitForEnd(died);
    const afterDeath = await died.evaluate(() => ({
        ending: window.ombrixPage.record.ending,
        status: document.getElementById('status').textContent,
        shown: document.getElementById('hall-dialog').open,
        focus: document.activeElement.id,
        rows: document.querySelectorAll('#hall-rows tr').length,
    }));
    check(afterDeath.ending === 'dead' && afterDeath.status.includes(`Your score of ${expected[1][1]} is 1st of 1 in the hall of fame.`)
        && afterDeath.shown && afterDeath.rows === 1 && afterDeath.focus === 'play-again',
        'a death in the page is entered in its hall, which is shown, Play again keeping the focus', JSON.stringify(afterDeath));
    await died.close();
    const won = await endGame(tools, 'winning');
    await waitForEnd(won);
    check((await statusOf(won)).includes(`Your score of ${expected[0][1]} is 1st of 2 in the hall of fame.`),
        'a win in the page goes before the death', await statusOf(won));
    const table = await pageTable(won);
    const seen = table.rows.map(row => [...row.slice(0, 4), row[5], row[6]]);
    check(JSON.stringify(seen) === JSON.stringify(expected) && table.caption === 'Hall of fame: the best 2 of 2 games',
        'the page\'s hall lists the win and the death in the Linux build\'s order, with its scores, keys, life and ends',
        `page:  ${JSON.stringify(table)}\nlinux: ${JSON.stringify(expected)}`);
    await won.close();

    // Two pages ending a game at the same moment: the last line typed in both, then both awaited.
    const pages = [await endGame(tools, 'dying', false, 'first'), await endGame(tools, 'dying', false, 'second')];
    await Promise.all(pages.map(page => waitForPrompt(page)));
    await Promise.all(pages.map(async page => {
        await page.focus('.xterm-helper-textarea');
        await page.keyboard.type('y');
        await page.keyboard.press('Enter');
    }));
    for (const page of pages) { // a page behind another is not polled
        await page.bringToFront();
        await waitForEnd(page);
    }
    const said = await Promise.all(pages.map(page => statusOf(page)));
    const both = await pageTable(pages[0]);
    const stored = await pages[0].evaluate(async key => new TextDecoder().decode(await window.ombrixStorage.read(key)), '/hall/hall-of-fame.txt');
    check(both.caption === 'Hall of fame: the best 4 of 4 games' && stored.split('\n').length === 6
        && said.some(words => words.includes(' of 3 in the hall')) && said.some(words => words.includes(' of 4 in the hall')),
        'two pages ending games at once are both entered', `${JSON.stringify(said)}\n${both.caption}\n${stored}`);
    await Promise.all(pages.map(page => page.close()));

    // A stored hall that is no hall: set aside whole, said, and a new one begun.
    const damaged = await endGame(tools, 'dying', false, 'third');
    await damaged.evaluate(() => window.ombrixStorage.write('/hall/hall-of-fame.txt', new TextEncoder().encode('not a hall\n')));
    await play(damaged, ['y']);
    await waitForEnd(damaged);
    const aside = await damaged.evaluate(async () => Promise.all((await window.ombrixStorage.list('/hall'))
        .map(async name => [name, new TextDecoder().decode(await window.ombrixStorage.read(`/hall/${name}`))])));
    const words = await statusOf(damaged);
    check(words.includes('is 1st of 1 in the hall of fame. The hall of fame here was damaged (not a hall of fame of this ombrix): '
        + 'it is set aside, and a new one begun.') && aside.length === 2
        && aside.some(([name, text]) => /^hall-of-fame\.txt\.damaged-[0-9]+$/.test(name) && text === 'not a hall\n'),
    'a damaged hall in the storage is set aside whole, which the page says, and a new one begun', `${words}\n${JSON.stringify(aside)}`);
    await damaged.close();

    // Stored values that are no hall: each set aside as it was stored, and a new hall begun; a
    // size of billions asks for no buffer, and the next game goes in too.
    const oddValues = [
        ['string', 'not a hall of fame of this ombrix', stored => stored === 'a string'],
        ['entry without contents', 'not a hall of fame of this ombrix', stored => stored.contents === undefined],
        ['size of 5e9', 'not a hall of fame of this ombrix', stored => stored.contents === 5e9],
        ['size over the limit', 'too large', stored => stored.contents.length === 2 * 1024 * 1024 + 1],
        ['size at the limit', 'not a hall of fame of this ombrix', stored => stored.contents.length === 2 * 1024 * 1024],
    ];
    for (const [kind, refusal, asStored] of oddValues) {
        const odd = await endGame(tools, 'dying', false, kind.replace(/ /g, '-'));
        await odd.evaluate(async kind => {
            const key = '/hall/hall-of-fame.txt';
            await Promise.all((await window.ombrixStorage.list('/hall')).map(name => window.ombrixStorage.remove(`/hall/${name}`)));
            const values = {
                'string': 'a string',
                'entry without contents': { timestamp: new Date(), mode: 0o100666 },
                'size of 5e9': { timestamp: new Date(), mode: 0o100666, contents: 5e9 },
                'size over the limit': { timestamp: new Date(), mode: 0o100666, contents: new Uint8Array(2 * 1024 * 1024 + 1) },
                'size at the limit': { timestamp: new Date(), mode: 0o100666, contents: new Uint8Array(2 * 1024 * 1024) },
            };
            await window.ombrixStorage.updateValue(key, () => [[key, values[kind]]]);
        }, kind);
        await play(odd, ['y']);
        await waitForEnd(odd);
        const said = await statusOf(odd);
        const found = await odd.evaluate(async () => {
            const names = await window.ombrixStorage.list('/hall');
            const aside = names.find(name => name.startsWith('hall-of-fame.txt.damaged-'));
            const stored = aside ? await window.ombrixStorage.readValue(`/hall/${aside}`) : null;
            return {
                names,
                stored: stored && stored.contents instanceof Uint8Array ? { contents: { length: stored.contents.length } } : stored,
                hall: new TextDecoder().decode(await window.ombrixStorage.read('/hall/hall-of-fame.txt')),
            };
        });
        check(said.includes(`is 1st of 1 in the hall of fame. The hall of fame here was damaged (${refusal}): it is set aside, and a new one begun.`)
            && found.names.length === 2 && found.stored !== null && asStored(found.stored) && found.hall.split('\n').length === 3,
        `a stored value that is no hall (${kind}) is set aside as it was, and a new hall begun`, `${said}\n${JSON.stringify(found)}`);
        await odd.close();
    }
    const after = await endGame(tools, 'dying', true, 'after-odd');
    await waitForEnd(after);
    check((await statusOf(after)).includes(' of 2 in the hall of fame.'), 'a game after them goes into the new hall', await statusOf(after));
    await after.close();

    // Storage that refuses the game's entry (its transaction aborted, as a browser aborts one it
    // cannot keep): the page says so, names no placing, and the hall stored is as it was.
    const refused = await openPage(tools.context, '?seed=7');
    await refused.evaluateOnNewDocument(() => {
        const put = IDBObjectStore.prototype.put;
        IDBObjectStore.prototype.put = function putOrRefuse(value, key) {
            const request = put.call(this, value, key);
            if (String(key).startsWith('/hall/')) this.transaction.abort();
            return request;
        };
    });
    await refused.reload();
    await waitForPrompt(refused);
    const hallNow = () => refused.evaluate(async key => new TextDecoder().decode(await window.ombrixStorage.read(key)), '/hall/hall-of-fame.txt');
    const hallBefore = await hallNow();
    const path = join(tools.work, 'refused-hall.sav');
    writeFileSync(path, tools.files.dying);
    await (await refused.$('#upload-file')).uploadFile(path);
    await refused.waitForFunction(() => [...document.querySelectorAll('#saved-games option')].some(o => o.value === 'refused-hall.sav'),
        { timeout: 30000 });
    await play(refused, [...loading('refused-hall'), ...endings.dying]);
    await waitForEnd(refused);
    const refusedWords = await statusOf(refused);
    const hallAfter = await hallNow();
    check(refusedWords.includes('It could not be entered in the hall of fame: the browser\'s storage refused it.')
        && !refusedWords.includes('in the hall of fame.') && !/Your score of .* is /.test(refusedWords) && hallAfter === hallBefore
        && hallBefore.split('\n').length === 4,
    'storage that refuses the hall: the page says the game could not be entered, and claims no placing',
    `${refusedWords}\n${JSON.stringify([hallBefore, hallAfter])}`);
    await refused.close();
}

// The bytes of a replay in the page without the lines the game shows as it takes them (a
// player's page echoes them itself), to compare with the game played. Each is written after the
// replay's pause for it, unless the screen it is on is cleared before it is shown.
export async function replayedOutput(page, entries) {
    const { chunks, marks } = await page.evaluate(() => ({
        chunks: window.ombrixPage.record.output.map(chunk => String.fromCharCode(...chunk)),
        marks: window.ombrixPage.record.replayLines,
    }));
    const faults = [];
    let echoed = 0;
    marks.forEach((at, i) => {
        const echo = `${entries[i]}\r\n`;
        if (at < chunks.length && chunks[at].startsWith(echo)) {
            chunks[at] = chunks[at].slice(echo.length);
            echoed += 1;
        } else if (at < chunks.length && !chunks[at].startsWith('\x1b')) { // cleared, or the game's screen left
            faults.push(`line ${i + 1} (${JSON.stringify(entries[i])}) is not shown as it is taken: ${JSON.stringify(chunks[at].slice(0, 40))}`);
        }
    });
    if (echoed === 0) faults.push('no line is shown as it is taken');
    return { text: chunks.join(''), faults, marks: marks.length };
}
// Where two texts part, for a message.
export const parting = (a, b) => {
    let at = 0;
    while (at < a.length && a[at] === b[at]) at += 1;
    return `they part at byte ${at} of ${a.length} and ${b.length}: ${JSON.stringify(a.slice(at, at + 80))} / ${JSON.stringify(b.slice(at, at + 80))}`;
};

export const lineEntries = record => record.split('\n').filter(line => line.startsWith('line ')).map(line => line.split(' ').slice(2).join(' '));

// The record at `path` chosen to play, once the page's program has ended.
async function uploadRecord(page, path) {
    await page.evaluate(() => Object.assign(window.ombrixPage.record, { ending: null, replayLines: [] })); // the last program's
    await (await page.$('#record-file')).uploadFile(path);
}

async function replayInPage(tools, page, path) {
    await uploadRecord(page, path);
    await tools.waitForEnd(page);
}

async function recordedAndReplayed(tools) {
    const { context, openPage, play, waitForEnd, waitForPrompt, outputOf, check, runLinux, asPiped, show } = tools;
    const session = [...toFight, 'm', 's', 'game', '', 'f', 'y', 'n', 'm', 'l', 'game', '', 'i', 'b', 'm', 'x', '', ''];
    const page = await openPage(context, '?seed=7');
    await play(page, session);
    await waitForEnd(page);
    const played = await outputOf(page);
    await clickOn(page, 'download-record');
    let file = null;
    for (let tries = 0; tries < 600 && !file; tries += 1) {
        file = readdirSync(page.downloads).find(name => /^ombrix-[0-9]{8}-[0-9]{6}\.rec$/.test(name)) ?? null;
        if (!file) await new Promise(done => setTimeout(done, 50));
    }
    const path = file ? join(page.downloads, file) : join(tools.work, 'none.rec');
    const record = file ? readFileSync(path, 'latin1') : '';
    const entries = lineEntries(record);
    check(record.startsWith('ombrix record 1\n') && record.includes('\nsave\n') && record.includes('\nload ')
        && JSON.stringify(entries) === JSON.stringify(session),
        `Download record gives the game's record, its lines, save and load (${file}, ${record.length} bytes)`, show(record));
    const linux = runLinux('linux-replay-page', ['--replay', path, '--speed', '0', '--glyphs=utf8'], []);
    check(linux.status === 0 && linux.output === asPiped(played),
        'the Linux build replays the page\'s record byte for byte as the page played it', `${parting(linux.output, asPiped(played))}\n${linux.errors}`);

    await replayInPage(tools, page, path);
    const replayed = await replayedOutput(page, entries);
    const ending = await page.evaluate(() => [window.ombrixPage.record.ending, window.ombrixPage.errors()]);
    check(ending[0] === 'replayed' && replayed.faults.length === 0 && replayed.marks === session.length && replayed.text === played,
        'the record uploaded plays the same screens, byte for byte, each line shown as it is taken',
        `${JSON.stringify(ending)}\n${replayed.faults.join('\n')}\n${parting(replayed.text, played)}`);

    // The Windows build's record: the Linux build's replay, piped, and the page's, the same bytes.
    const windows = readFileSync(windowsRecord, 'latin1');
    const fromWindows = runLinux('linux-replay-windows', ['--replay', windowsRecord, '--speed', '0', '--glyphs=utf8'], []);
    await replayInPage(tools, page, windowsRecord);
    const windowsReplay = await replayedOutput(page, lineEntries(windows));
    check(fromWindows.status === 0 && fromWindows.output.includes('Goodbye Ann') && windowsReplay.faults.length === 0
        && asPiped(windowsReplay.text) === fromWindows.output,
        `a record made by the Windows build plays in the page as --replay --speed 0 plays it on Linux (${fromWindows.output.length} bytes)`,
        `${windowsReplay.faults.join('\n')}\n${parting(asPiped(windowsReplay.text), fromWindows.output)}\n${fromWindows.errors}`);

    // Stopped: by Ctrl-C, and by the control, during a replay's pause, which must end at once. Each
    // line of the record is 3 s after the last, a pause of the longest (2 s); the page notes when
    // each pause begins and ends, and when the stop is asked. A stop asked with over a second of
    // its pause left must end that pause well before it is up (half a second): waited out, the
    // pause ends no earlier than it is up, however busy the machine.
    const slow = record.split('\n').map(line => line.replace(/^line [0-9]+ /, () => `line ${(lineEntries(record.slice(0, record.indexOf(line))).length + 1) * 3000} `)).join('\n');
    const slowPath = join(tools.work, 'slow.rec');
    writeFileSync(slowPath, slow, 'latin1');
    await page.evaluate(() => {
        const records = window.ombrixRecords;
        const pause = records.pause;
        records.pause = milliseconds => {
            const timing = { asked: milliseconds, began: performance.now(), ended: null };
            window.pauses.push(timing);
            return pause(milliseconds).then(() => { timing.ended = performance.now(); });
        };
        const stopAsked = () => window.stops.push(performance.now());
        document.addEventListener('keydown', event => event.ctrlKey && event.key === 'c' && stopAsked(), true);
        document.getElementById('stop-replay').addEventListener('click', stopAsked, true);
    });
    for (const [how, stop] of [['Ctrl-C', async () => {
        await page.focus('.xterm-helper-textarea');
        await page.keyboard.down('Control');
        await page.keyboard.press('c');
        await page.keyboard.up('Control');
    }], ['Stop the replay', () => clickOn(page, 'stop-replay')]]) {
        let timing = null;
        let stopped = null;
        let shown = false;
        // Asked too late in its pause (a very busy machine), the stop proves nothing: played again.
        for (let attempt = 0; attempt < 3 && !(timing && timing.early); attempt += 1) {
            await page.evaluate(() => Object.assign(window, { pauses: [], stops: [] }));
            await uploadRecord(page, slowPath);
            await page.waitForFunction(() => window.pauses.length >= 2 && window.pauses[1].ended === null, { timeout: 30000, polling: 20 });
            shown = await page.$eval('#stop-replay', control => !control.hidden);
            await stop();
            await waitForEnd(page);
            stopped = await page.evaluate(() => [window.ombrixPage.record.ending, window.ombrixPage.record.replayLines.length,
                document.getElementById('status').textContent]);
            timing = await page.evaluate(() => {
                const stoppedAt = window.stops[0];
                const during = window.pauses.find(pause => pause.began <= stoppedAt && (pause.ended === null || pause.ended >= stoppedAt));
                return during ? { ...during, stoppedAt, early: stoppedAt < during.began + during.asked - 1000 } : { stoppedAt, pauses: window.pauses };
            });
        }
        check(shown && stopped[0] === 'replay stopped' && stopped[1] < session.length && stopped[2] === 'The replay was stopped.'
            && timing.early && timing.asked === 2000 && timing.ended !== null && timing.ended < timing.began + timing.asked - 500,
            `${how} stops a replay in its pause at once`, JSON.stringify([stopped, timing]));
    }
    await page.close();
}

// The page's record, as a player downloads it: named for the local date and time its game began
// (a clock of the test's, in a zone three quarters of an hour off the hour and in another year,
// month and day than Greenwich); whole with a line whose record entry is larger than twice the
// record's first buffer (4096 backslashes, each written as two); and kept when the next game
// begins, until that game has a line of its own, a game with none replacing nothing.
async function recordDownloaded(tools) {
    const { context, openPage, play, waitForEnd, waitForPrompt, endInput, check, runLinux, show } = tools;
    const page = await openPage(context, '?seed=7');
    await waitForPrompt(page);
    const zone = 'Pacific/Chatham';
    const clockStarts = Date.UTC(2026, 11, 31, 22, 14, 5); // 2027-01-01 11:59:05 there
    const reloaded = Date.now();
    await page.evaluateOnNewDocument(shift => {
        const RealDate = Date;
        window.Date = class extends RealDate {
            constructor(...given) {
                super(...(given.length > 0 ? given : [RealDate.now() + shift]));
            }

            static now() {
                return RealDate.now() + shift;
            }
        };
    }, clockStarts - reloaded);
    await page.emulateTimezone(zone);
    await page.reload();
    await waitForPrompt(page);
    const prompted = Date.now();
    const parts = new Intl.DateTimeFormat('en-GB', { timeZone: zone, hourCycle: 'h23', year: 'numeric', month: '2-digit', day: '2-digit',
        hour: '2-digit', minute: '2-digit', second: '2-digit' });
    const nameAt = ms => {
        const at = Object.fromEntries(parts.formatToParts(new Date(ms)).map(({ type, value }) => [type, value]));
        return `ombrix-${at.year}${at.month}${at.day}-${at.hour}${at.minute}${at.second}.rec`;
    };
    const names = new Set();
    for (let ms = clockStarts - 1000; ms <= clockStarts + (prompted - reloaded) + 1000; ms += 1000) names.add(nameAt(ms));

    const download = async () => {
        for (const name of readdirSync(page.downloads)) rmSync(join(page.downloads, name));
        await clickOn(page, 'download-record');
        let file = null;
        for (let tries = 0; tries < 600 && !file; tries += 1) {
            file = readdirSync(page.downloads).find(name => /^ombrix-[0-9]{8}-[0-9]{6}\.rec$/.test(name)) ?? null;
            if (!file) await new Promise(done => setTimeout(done, 50));
        }
        return file ? { name: file, text: readFileSync(join(page.downloads, file), 'latin1') } : { name: null, text: '' };
    };
    const longName = '\\'.repeat(4096);
    await play(page, ['']);
    await waitForPrompt(page);
    await page.focus('.xterm-helper-textarea');
    await page.keyboard.sendCharacter(longName); // pasted
    await page.keyboard.press('Enter');
    await play(page, ['', 'n']);
    await endInput(page);
    await waitForEnd(page);
    const first = await download();
    const entries = lineEntries(first.text);
    const linux = runLinux('linux-long-record', ['--replay', 'long.rec', '--speed', '0'], [], { 'long.rec': Buffer.from(first.text, 'latin1') });
    check(names.has(first.name) && first.text.startsWith('ombrix record 1\n')
        && JSON.stringify(entries) === JSON.stringify(['', longName.replace(/\\/g, '\\\\'), '', 'n'])
        && linux.status === 0 && linux.errors === '' && linux.output.includes('\\'.repeat(100)),
    `the record downloaded is named for the local time its game began (${first.name}, a clock at ${nameAt(clockStarts)} in ${zone}), `
        + `and holds a line written larger than twice its first buffer, which the Linux build replays`,
    `${JSON.stringify([...names].slice(0, 3))}\n${show(first.text.slice(0, 300))}\n${linux.status} ${linux.errors}`);

    // Play again: the game before is what is downloaded until the new one has a line, and a
    // game that ends with none leaves it so.
    await clickOn(page, 'play-again');
    await waitForPrompt(page);
    const restarted = await download();
    await endInput(page);
    await waitForEnd(page);
    await clickOn(page, 'play-again');
    await waitForPrompt(page);
    const afterAnEmptyGame = await download();
    await play(page, ['']);
    await waitForPrompt(page);
    const next = await download();
    check(restarted.name === first.name && restarted.text === first.text && afterAnEmptyGame.name === first.name
        && afterAnEmptyGame.text === first.text && next.name !== null && next.text.startsWith('ombrix record 1\n')
        && JSON.stringify(lineEntries(next.text)) === '[""]',
    'a game begun again keeps the last game\'s record to download until it has a line, and a game with none replaces nothing',
    JSON.stringify([restarted.name, afterAnEmptyGame.name, next.name, show(next.text)]));
    await page.close();
}

async function refusedRecords(tools) {
    const { context, openPage, play, waitForPrompt, waitForEnd, check, runLinux } = tools;
    const head = readFileSync(windowsRecord, 'latin1').split('\n').slice(0, 3).join('\n');
    const cases = [
        ['cut.rec', `${head}\nline 0 \nline 5 An`, 'cut short'],
        ['planted.rec', `${head}\nline 0 \nload-file /etc/passwd\n`, 'a planted path'],
        ['saved.rec', `${head}\nsave /tmp/planted\n`, 'a path for a save'],
    ];
    const page = await openPage(context, '?seed=7');
    await waitForPrompt(page);
    const keys = () => page.evaluate(async () => [...await window.ombrixStorage.list('/saves'), ...await window.ombrixStorage.list('/kept')]);
    const before = await keys();
    for (const [name, text, what] of cases) {
        const linux = runLinux('linux-refused', ['--replay', name, '--speed', '0'], [], { [name]: Buffer.from(text, 'latin1') });
        const path = join(tools.work, name);
        writeFileSync(path, text, 'latin1');
        await uploadRecord(page, path);
        await waitForEnd(page);
        const seen = await page.evaluate(() => [window.ombrixPage.record.ending, window.ombrixPage.errors(), window.ombrixPage.output(),
            document.getElementById('status').textContent]);
        check(linux.status === 2 && seen[0] === 'replay refused' && seen[1] === linux.errors && seen[2] === '' && seen[3] === linux.errors.trim(),
            `a record with ${what} is refused in the page as on Linux: ${JSON.stringify(linux.errors.trim())}`, JSON.stringify(seen));
    }
    const after = await keys();
    check(JSON.stringify(after) === JSON.stringify(before) && !existsSync('/tmp/planted'), 'the refused records wrote nothing', JSON.stringify(after));
    const large = join(tools.work, 'large.rec');
    writeFileSync(large, Buffer.alloc(65 * 1024, 'x'));
    await (await page.$('#record-file')).uploadFile(large);
    await page.waitForFunction(() => document.getElementById('status').textContent.includes('large.rec'), { timeout: 30000 });
    check((await statusOf(page)).includes('not played') && !(await page.evaluate(() => window.ombrixPage.errors())).includes('large.rec'),
        'a record over 64 KiB is refused before it is read', await statusOf(page));
    await page.close();

    // A game in progress ends for a record only when the player says so.
    const playing = await openPage(context, '?seed=7');
    await play(playing, ['', 'Ann', '', 'n']);
    await waitForPrompt(playing);
    const written = (await tools.outputOf(playing)).length;
    const answer = async button => {
        await uploadRecord(playing, windowsRecord);
        await playing.waitForFunction(() => document.getElementById('end-game-dialog').open, { timeout: 30000 });
        await playing.click(`#end-game-dialog button[value="${button}"]`);
    };
    await answer('keep');
    await play(playing, ['i']);
    await waitForPrompt(playing);
    const kept = await playing.evaluate(() => [window.ombrixPage.record.ending, window.ombrixRecords.replaying()]);
    const inventory = (await tools.outputOf(playing)).slice(written);
    await answer('end');
    await waitForEnd(playing);
    const replayed = await playing.evaluate(() => window.ombrixPage.record.ending);
    check(kept[0] === null && !kept[1] && inventory.includes('Inventory weight') && replayed === 'replayed',
        'a record chosen during a game asks first: the game goes on, or ends for the replay', JSON.stringify([kept, replayed]));
    await playing.close();
}

// Escape sequences from outside reach the terminal only made visible: a record's words for a
// failed load (anyone may write a record), and a line pasted with C1 controls into the page's own
// echo. Nothing retitles the window or colours the screen.
async function outsideWordsMadeVisible(tools) {
    const { context, openPage, play, waitForPrompt, waitForEnd, settled, check } = tools;
    const head = readFileSync(windowsRecord, 'latin1').split('\n').slice(0, 3).join('\n');
    const evil = '\\x1b]0;evil\\x07 and \\x1b[31mred';
    const text = `${head}\nline 0 \nline 0 Ann\nline 0 \nline 0 l\nline 0 evil\nload-failed ${evil}\nline 0 \n`;
    const path = join(tools.work, 'escapes.rec');
    writeFileSync(path, text, 'latin1');
    const page = await openPage(context, '?seed=7');
    await waitForPrompt(page);
    await uploadRecord(page, path);
    await waitForEnd(page);
    await settled(page);
    const replayed = await page.evaluate(() => [window.ombrixPage.record.ending, window.ombrixPage.output(), window.ombrixPage.escapes()]);
    check(replayed[0] === 'replayed' && replayed[1].includes('Could not load evil.sav: ^[]0;evil^G and ^[[31mred\r\n')
        && replayed[2].title === null && replayed[2].coloured === 0,
    'a record\'s words for a failed load reach the page made visible, and retitle and colour nothing', JSON.stringify(replayed));

    await clickOn(page, 'play-again');
    await play(page, ['']); // the banner's pause
    await waitForPrompt(page);
    await page.focus('.xterm-helper-textarea');
    await page.keyboard.sendCharacter('Ann \u009d0;evil\u009c \u009b31mred \u202e!');
    await settled(page);
    const pasted = await page.evaluate(() => [window.ombrixPage.screen().find(line => line.includes('Please enter your name : ')),
        window.ombrixPage.escapes()]);
    check(pasted[0].endsWith(': Ann M-^]0;evilM-^\\ M-^[31mred <U+202E>!') && pasted[1].title === null && pasted[1].coloured === 0,
        'a pasted name shows its controls made visible as it is typed, and retitles and colours nothing', JSON.stringify(pasted));
    await page.keyboard.press('Backspace');
    await page.keyboard.press('Backspace');
    await settled(page);
    const erased = await page.evaluate(() => window.ombrixPage.screen().find(line => line.includes('Please enter your name : ')));
    check(erased.trimEnd().endsWith(': Ann M-^]0;evilM-^\\ M-^[31mred'), 'Backspace erases a character\'s whole visible form',
        JSON.stringify(erased));
    await page.close();
}
