// The page's hall of fame and records in Chromium: a death and a win ranked as the Linux build
// ranks them, with its scores; two pages ending games at once both entered; a game played in the
// page, downloaded, played again from the upload, gives the same bytes (and Linux replays it so);
// the Windows build's record plays as `ombrix --replay FILE --speed 0` does on Linux; damaged
// records are refused in the Linux build's words, and a replay stops at Ctrl-C and at its control.
// Called by test-web.mjs with its tools.
import { spawnSync } from 'node:child_process';
import { existsSync, mkdirSync, readdirSync, readFileSync, writeFileSync } from 'node:fs';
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
    for (const [what, run] of [['the hall of fame', hallOfFame], ['records', recordedAndReplayed], ['refusals', refusedRecords],
        ['words from outside', outsideWordsMadeVisible]]) {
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
    const { check, play, waitForEnd, waitForPrompt } = tools;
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

    // Stopped: by Ctrl-C, and by the control; each line of the record is 1.5 s after the last.
    const slow = record.split('\n').map(line => line.replace(/^line [0-9]+ /, () => `line ${(lineEntries(record.slice(0, record.indexOf(line))).length + 1) * 1500} `)).join('\n');
    const slowPath = join(tools.work, 'slow.rec');
    writeFileSync(slowPath, slow, 'latin1');
    for (const [how, stop] of [['Ctrl-C', async () => {
        await page.focus('.xterm-helper-textarea');
        await page.keyboard.down('Control');
        await page.keyboard.press('c');
        await page.keyboard.up('Control');
    }], ['Stop the replay', () => clickOn(page, 'stop-replay')]]) {
        await uploadRecord(page, slowPath);
        await page.waitForFunction(() => window.ombrixPage.record.replayLines.length >= 2, { timeout: 30000 });
        const shown = await page.$eval('#stop-replay', control => !control.hidden);
        await stop();
        await waitForEnd(page);
        const stopped = await page.evaluate(() => [window.ombrixPage.record.ending, window.ombrixPage.record.replayLines.length,
            document.getElementById('status').textContent]);
        check(shown && stopped[0] === 'replay stopped' && stopped[1] < session.length && stopped[2] === 'The replay was stopped.',
            `${how} stops a replay`, JSON.stringify(stopped));
    }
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
