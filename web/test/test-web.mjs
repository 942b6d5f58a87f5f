// The page in headless Chromium against the Linux build: the same session gives the same bytes
// and screens, saved games move between the two and survive a reload, address options are
// refused as the command line refuses them, a game shared as a link replays in the page and at a
// terminal; the page plays offline and installs (offline.mjs); and the page's size and speed,
// measured and printed.
// Usage: node web/test/test-web.mjs build/web build/release/ombrix
import { spawnSync } from 'node:child_process';
import { existsSync, mkdirSync, mkdtempSync, readdirSync, readFileSync, rmSync, statSync, writeFileSync } from 'node:fs';
import { createServer } from 'node:http';
import { tmpdir } from 'node:os';
import { dirname, extname, join, resolve } from 'node:path';
import headless from '@xterm/headless';
import puppeteer from 'puppeteer-core';
import { testStorage } from './storage.mjs';
import { testLayoutAndAccess } from './layout-a11y.mjs';
import { testEveryPlayer } from './players.mjs';
import { testRecordsAndHall } from './records.mjs';
import { testOffline } from './offline.mjs';
import { testSharedLinks } from './share.mjs';

const [webFolder, linuxProgram] = process.argv.slice(2).map(path => resolve(path));
if (!webFolder || !linuxProgram) {
    console.error('usage: test-web.mjs build/web build/release/ombrix');
    process.exit(2);
}
const screenshotPath = resolve(webFolder, '..', 'test-web', 'web-page.png');
const work = mkdtempSync(join(tmpdir(), 'ombrix-web-'));
mkdirSync(dirname(screenshotPath), { recursive: true });
const addressTakes = 'the address takes ?seed=N, ?plain, ?glyphs=utf8, ?glyphs=cp437, ?resume and ?help';
// A window where the terminal has 80 columns and 25 rows (a 15 px font), and the bar its
// controls unfolded: the page clears as the pipe does.
const designedWindow = { width: 900, height: 500 };
const limits = { firstLoadBytes: 1024 * 1024, firstScreenMs: 1000, turnMs: 50 };
// Goals, printed beside the figures (a benchmark's, not the suite's checks): the page as served
// and its wasm, with room left for the page's coming files; its memory over a long game.
const goals = { pageBytes: 500000, wasmBytes: 150000, memoryGrowth: 150 * 1024, longGameTurns: 1500 };

// The session of tests/windows/compare-with-linux.sh: a walk, pick-ups, the inventory, a save,
// fights each followed by a load, a second save and the exit, whose farewell then finds the end
// of the input.
const session = [
    '', 'Ann', '', 'n',
    'n', 's', 'e', 'e', 'p', '', 'e', 'e', 'e', 'p', '',
    'i', 'b',
    'w', 'w', 'w', 'w', 'w',
    'm', 's', 'game', '',
    'f', 'y', 'n',
    'm', 'l', 'game', '',
    'f', 'y', 'n',
    'm', 'l', 'game', '',
    'i', 'b',
    'm', 's', 'end', '',
    'm', 'x', '',
];

let failures = 0;
function check(ok, what, detail = '') {
    console.log(`${ok ? 'ok  ' : 'FAIL'} ${what}`);
    if (!ok) {
        failures += 1;
        if (detail) console.log(`     ${detail.replace(/\n/g, '\n     ')}`);
    }
    return ok;
}

// ---- The Linux build, in a folder of its own for each run ----

function runLinux(folder, args, lines, files = {}, env = process.env) {
    const cwd = join(work, folder);
    mkdirSync(cwd, { recursive: true });
    for (const [name, bytes] of Object.entries(files)) writeFileSync(join(cwd, name), bytes);
    const input = lines.length ? `${lines.join('\n')}\n` : '';
    // Started as `ombrix` on the PATH would be, as the page starts it: the words that name the command agree.
    const run = spawnSync(linuxProgram, args, { cwd, input, env, argv0: 'ombrix', maxBuffer: 1 << 26 });
    return { output: run.stdout.toString('latin1'), errors: run.stderr.toString('latin1'), status: run.status, cwd };
}

// ---- A static file server on a loopback port, counting what it serves to the page ----

const types = { '.html': 'text/html', '.js': 'text/javascript', '.css': 'text/css', '.wasm': 'application/wasm',
    '.webmanifest': 'application/manifest+json', '.png': 'image/png' };
// What the page loads; what its service worker fetches to keep the page for offline, after the
// first screen, is no part of it.
let servedBytes = 0;
const server = createServer((request, response) => {
    const name = new URL(request.url, 'http://localhost').pathname.replace(/\/$/, '/index.html');
    const path = join(webFolder, name);
    if (!path.startsWith(webFolder) || !existsSync(path) || !statSync(path).isFile()) {
        response.writeHead(404).end();
        return;
    }
    const body = readFileSync(path);
    const byWorker = request.headers['service-worker'] === 'script' || (request.headers.referer ?? '').endsWith('/service-worker.js');
    if (!byWorker) servedBytes += body.length;
    response.writeHead(200, { 'Content-Type': types[extname(path)] || 'application/octet-stream', 'Cache-Control': 'no-store' });
    response.end(body);
});
await new Promise(done => server.listen(0, '127.0.0.1', done));
const origin = `http://127.0.0.1:${server.address().port}`;

const browser = await puppeteer.launch({
    executablePath: '/usr/bin/chromium',
    headless: true,
    userDataDir: join(work, 'chromium'),
    args: ['--no-sandbox', '--disable-gpu', '--disable-quic', '--no-first-run', '--disable-background-networking',
        '--disable-component-update', '--disable-sync'],
});

// ---- Driving the page ----

async function openPage(context, query) {
    const page = await context.newPage();
    await page.evaluateOnNewDocument(() => { window.ombrixKeepOutput = true; }); // every byte, for the comparisons
    await page.setViewport(designedWindow);
    page.on('pageerror', error => check(false, 'the page runs without errors', String(error)));
    page.on('console', message => message.type() === 'error' && check(false, 'the page logs no errors', message.text()));
    const downloads = join(work, `downloads-${Math.random().toString(36).slice(2)}`);
    mkdirSync(downloads);
    const cdp = await page.createCDPSession();
    await cdp.send('Page.setDownloadBehavior', { behavior: 'allow', downloadPath: downloads });
    page.downloads = downloads;
    await page.goto(`${origin}/${query}`);
    return page;
}

const settled = page => page.evaluate(() => window.ombrixPage.settled());
const waitForPrompt = page => page.waitForFunction(() => window.ombrixPage.waiting() || window.ombrixPage.record.ending !== null, { timeout: 30000 });
async function waitForEnd(page) {
    try {
        await page.waitForFunction(() => window.ombrixPage.record.ending !== null, { timeout: 30000 });
    } catch (error) {
        console.log(`the page never ended; it wrote last: ${show((await outputOf(page)).slice(-300))}`);
        throw error;
    }
}
const outputOf = page => page.evaluate(() => window.ombrixPage.output());

// Types each line when the program waits for it; `atPrompt` sees the page before each line.
async function play(page, lines, atPrompt = async () => {}) {
    for (const [index, line] of lines.entries()) {
        await waitForPrompt(page);
        await atPrompt(index);
        await page.focus('.xterm-helper-textarea');
        await page.keyboard.type(line);
        await page.keyboard.press('Enter');
    }
}

async function endInput(page) {
    await waitForPrompt(page);
    await page.focus('.xterm-helper-textarea');
    await page.keyboard.down('Control');
    await page.keyboard.press('d');
    await page.keyboard.up('Control');
}

async function upload(page, path) {
    const input = await page.$('#upload-file');
    await input.uploadFile(path);
    await page.waitForFunction(name => [...document.querySelectorAll('#saved-games option')].some(o => o.value === name),
        { timeout: 30000 }, path.split('/').pop());
}

async function download(page, name) {
    await page.select('#saved-games', name);
    await page.$eval('#download', button => button.click()); // folded into the Menu at this width
    const path = join(page.downloads, name);
    for (let tries = 0; tries < 600 && !existsSync(path); tries += 1) await new Promise(done => setTimeout(done, 50));
    return existsSync(path) ? readFileSync(path) : Buffer.alloc(0);
}

// ---- Comparing ----

// The page's terminal, as the game drives it: its own screen while the game runs, and a real clear.
const enterAlternateScreen = '\x1b[?1049h';
const leaveAlternateScreen = '\x1b[?1049l';
const realClear = '\x1b[H\x1b[2J';
const pipedClear = '\r\n'.repeat(25);
// The Linux build's piped bytes as the page's terminal gets them: each clear (the last 25 empty
// lines of a run) a real clear.
const asTerminal = text => text.replace(/(?:\r\n){25,}/g, run => `${run.slice(pipedClear.length)}${realClear}`);
// The page's bytes as a pipe gets them: no screen of its own, each real clear 25 empty lines. The
// game leaves its screen at the end, before the words not yet written (a death's, say), which
// then stay in view.
const withoutLeaving = text => text.split(leaveAlternateScreen).join('');
const asPiped = text => withoutLeaving(text).split(enterAlternateScreen).join('').split(realClear).join(pipedClear);

// Screens between clears: a clear is a run of 25 or more empty lines (the piped build's) or a
// terminal's control sequences (the game writes no escape of its own, and shows a player's
// visibly), so that the two builds compare whichever way they clear.
const splitAtClears = text => text.split(/(?:\x1b\[[0-9;?]*[A-Za-z])+|(?:\r\n){25,}/);
// Bytes as UTF-8 text, shortened, for a message.
const show = text => JSON.stringify(Buffer.from(text.length > 600 ? text.slice(0, 600) : text, 'latin1').toString());

function sameScreens(pageText, linuxText, what) {
    const pageScreens = splitAtClears(withoutLeaving(pageText));
    const linuxScreens = splitAtClears(asTerminal(linuxText));
    const differ = pageScreens.findIndex((screen, i) => screen !== linuxScreens[i]);
    if (differ >= 0 || pageScreens.length !== linuxScreens.length) {
        const at = differ >= 0 ? differ : Math.min(pageScreens.length, linuxScreens.length);
        return check(false, what, `screen ${at} of ${linuxScreens.length} differs:\npage:  ${show(pageScreens[at] ?? '')}\nlinux: ${show(linuxScreens[at] ?? '')}`);
    }
    return check(true, `${what} (${linuxScreens.length} screens, ${Buffer.byteLength(linuxText, 'latin1')} bytes)`);
}

// The Linux bytes drawn on a terminal like the page's, with the player's lines echoed where the
// page echoed them: what the page's terminal must show.
// Echoes are placed by the page's bytes written before them, which are the Linux bytes but for
// the clears.
async function renderLinux(bytes, rows, echoes, pageBytes) {
    const terminal = new headless.Terminal({ cols: 80, rows, convertEol: true, scrollback: 1000, allowProposedApi: true });
    let at = 0;
    for (const [cut, line] of echoes) {
        const linuxCut = asPiped(pageBytes.slice(0, cut)).length;
        terminal.write(Buffer.from(asTerminal(bytes.slice(at, linuxCut)), 'latin1'));
        terminal.write(`${line}\r\n`);
        at = linuxCut;
    }
    await new Promise(done => terminal.write(Buffer.from(asTerminal(bytes.slice(at)), 'latin1'), done));
    const buffer = terminal.buffer.active;
    return Array.from({ length: rows }, (_, row) => buffer.getLine(buffer.viewportY + row).translateToString(true));
}

const median = values => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];

// The parts of the run after the whole session, by name: OMBRIX_WEB_PARTS=records,share runs
// those alone (no session, no figures), for a quicker look at what they test.
const parts = {
    layout: () => testLayoutAndAccess({ browser, origin, check, play, waitForPrompt, waitForEnd, settled, outputOf, runLinux,
        splitAtClears, asTerminal, screenshotFolder: dirname(screenshotPath) }),
    players: () => testEveryPlayer({ browser, origin, check, play, waitForPrompt, waitForEnd, settled, outputOf, runLinux,
        splitAtClears, work, screenshotFolder: dirname(screenshotPath) }),
    storage: () => testStorage({ browser, openPage, play, waitForPrompt, waitForEnd, endInput, outputOf, download, check, runLinux,
        splitAtClears, show, work }),
    records: () => testRecordsAndHall({ browser, openPage, play, waitForPrompt, waitForEnd, endInput, settled, outputOf, check, runLinux,
        asPiped, show, splitAtClears, work, linuxProgram }),
    share: () => testSharedLinks({ browser, origin, openPage, play, waitForPrompt, waitForEnd, outputOf, check, runLinux, asPiped, show }),
    offline: () => testOffline({ browser, check, play, waitForPrompt, outputOf, splitAtClears, show, work, webFolder }),
};
const partsAsked = process.env.OMBRIX_WEB_PARTS ? process.env.OMBRIX_WEB_PARTS.split(',') : null;

try {
    if (partsAsked) {
        for (const name of partsAsked) {
            if (!parts[name]) throw new Error(`no part named ${name}: ${Object.keys(parts).join(', ')}`);
            await parts[name]();
        }
    } else {
        const linux = runLinux('linux', ['--seed', '7', '--glyphs=utf8'], session);
        for (const landmark of ['2. 1 diamond(s)', '5. 1 emerald(s)', 'Saved', 'Loaded', 'The moster strikes with', 'Goodbye Ann']) {
            check(linux.output.includes(landmark), `the Linux session shows "${landmark}"`);
        }

        // ---- A player's first visit, three times: a browser already running, nothing cached or stored ----
        // (up to ten on a machine busy enough that none of the first three is drawn in time)
        const visits = [];
        for (let visit = 0; visit < 3 || (visit < 10 && Math.min(...visits.map(v => v.ms)) >= limits.firstScreenMs); visit += 1) {
            const context = await browser.createBrowserContext();
            const first = await context.newPage();
            await first.setCacheEnabled(false);
            servedBytes = 0;
            await first.goto(`${origin}/?seed=7`);
            await first.waitForFunction(() => window.ombrixPage.record.firstWait !== null, { timeout: 30000 });
            visits.push({ bytes: servedBytes, ms: await first.evaluate(() => window.ombrixPage.record.firstWait) });
            await context.close();
        }
        const firstLoad = Math.max(...visits.map(visit => visit.bytes));
        const firstScreens = visits.map(visit => visit.ms);

        // ---- The whole session, in the browser's own profile ----
        const page = await openPage(browser, '?seed=7');
        await waitForPrompt(page);
        const rows = await page.evaluate(() => window.ombrixPage.rows());
        check(rows === 25, `the page's terminal has 25 rows in a ${designedWindow.width} by ${designedWindow.height} window (it has ${rows})`);

        const screensAt = new Set([1, 4, 9, 15, 16, 24, 27, 31, 40, 47]);
        const echoes = [];
        const seen = [];
        await play(page, session, async index => {
            const cut = (await outputOf(page)).length;
            if (screensAt.has(index)) {
                await settled(page);
                seen.push({ index, cut, echoes: [...echoes], screen: await page.evaluate(() => window.ombrixPage.screen()) });
            }
            if (index === 9) await page.screenshot({ path: screenshotPath }); // a room, its diamond picked up
            echoes.push([cut, session[index]]);
        });
        await endInput(page); // the farewell's pause meets the end of the input, as the piped session does
        await waitForEnd(page);
        const pageOutput = await outputOf(page);
        sameScreens(pageOutput, linux.output, 'the page writes what the Linux build writes for the session');
        check(pageOutput.startsWith(enterAlternateScreen) && pageOutput.endsWith(leaveAlternateScreen) && asPiped(pageOutput) === linux.output,
            'the page\'s bytes are the Linux bytes, each clear a real clear, on a screen of the game\'s own');
        for (const { index, cut, echoes: typed, screen } of seen) {
            const expected = await renderLinux(linux.output.slice(0, asPiped(pageOutput.slice(0, cut)).length), rows, typed, pageOutput);
            const differ = expected.findIndex((line, row) => line !== screen[row]);
            check(differ < 0, `the page's screen before line ${index + 1} of the session ("${session[index]}")`,
                differ < 0 ? '' : `row ${differ}:\npage:  ${show(screen[differ])}\nlinux: ${show(expected[differ])}`);
        }
        check(await page.evaluate(() => window.ombrixPage.record.ending) === 'exit', 'the page says the player left the game');
        check(await page.$eval('#play-again', button => !button.hidden), 'the page offers another game');

        for (const name of ['game.sav', 'end.sav']) {
            const saved = await download(page, name);
            const linuxSaved = readFileSync(join(linux.cwd, name));
            check(saved.equals(linuxSaved), `${name} downloaded from the page is the Linux build's, byte for byte (${saved.length} bytes)`);
        }

        const turns = await page.evaluate(() => window.ombrixPage.record.turns);
        check(turns.length >= session.length - 2, `every line typed was answered (${turns.length} answers)`);

        // Another game without reloading: the same seed, the same first screens.
        await page.click('#play-again');
        await page.waitForFunction(() => window.ombrixPage.waiting());
        const again = await outputOf(page);
        check(again.length > 0 && linux.output.startsWith(asPiped(again)), 'Play again starts the same game anew, without a reload');
        await page.close();

        // ---- Saved in the page, the page reloaded, loaded back: the same game ----
        const keep = await openPage(browser, '?seed=7');
        await play(keep, ['', 'Ann', '', 'n', 'e', 'e', 'p', '', 'm', 's', 'kept', '']);
        await waitForPrompt(keep);
        const beforeReload = splitAtClears(await outputOf(keep)).pop();
        await keep.reload();
        // The reload left the game in progress kept: not resumed here, and deleted (which is said,
        // with a pause).
        await play(keep, ['n', 'y', '', '', 'Bob', '', 'l', 'kept', '']);
        await waitForPrompt(keep);
        const afterReload = splitAtClears(await outputOf(keep)).pop();
        check(afterReload === beforeReload && afterReload.includes('Ann'),
            'a game saved in the page, the page reloaded and the game loaded: the same room, the same player',
            `before: ${show(beforeReload)}\nafter:  ${show(afterReload)}`);
        await keep.close();

        // ---- Saved games from Linux, whole, damaged and edited, in a profile of their own ----
        const fresh = await browser.createBrowserContext();
        const linuxSave = readFileSync(join(linux.cwd, 'game.sav'));
        const saveLines = linuxSave.toString('latin1').split('\r\n');
        const edited = changes => Buffer.from(saveLines.map((line, i) => changes[i + 1] ?? line).join('\r\n'), 'latin1');
        const loading = name => ['', 'Bob', '', 'l', name, ''];
        const afterLoading = ['i', 'b', 'm', 'x', ''];
        const cases = [
            { name: 'linux.sav', bytes: linuxSave, lines: [...loading('linux'), ...afterLoading], landmark: 'Loaded', ending: 'exit',
                what: 'a Linux saved game uploaded to the page loads as on Linux' },
            { name: 'broken.sav', bytes: Buffer.from(saveLines.slice(0, 100).join('\r\n'), 'latin1'), lines: [...loading('broken'), ...afterLoading],
                landmark: 'broken.sav', ending: 'exit', what: 'a damaged upload is refused with the Linux build\'s words' },
            // Line 6 is the life, lines 3 to 5 the row, the column and the keys: one round lost is
            // death; the exit room with 10 keys is a win.
            { name: 'dying.sav', bytes: edited({ 6: '1' }), lines: [...loading('dying'), 'f', 'y'], landmark: 'Ooops! Your dead!',
                ending: 'dead', what: 'a death in the page as on Linux; the page says the player died' },
            { name: 'winning.sav', bytes: edited({ 3: '9', 4: '8', 5: '10' }), lines: [...loading('winning'), ''],
                landmark: 'you have found the exit doorway and the end', ending: 'won', what: 'a win in the page as on Linux; the page says the player won' },
        ];
        for (const { name, bytes, lines, landmark, ending, what } of cases) {
            const path = join(work, name);
            writeFileSync(path, bytes);
            const expected = runLinux(`linux-${name}`, ['--seed', '7', '--glyphs=utf8'], lines, { [name]: bytes });
            check(expected.output.includes(landmark) && (name !== 'broken.sav' || !expected.output.includes('Loaded')),
                `the Linux build shows "${landmark}" for ${name}`);
            const uploaded = await openPage(fresh, '?seed=7');
            await waitForPrompt(uploaded);
            await upload(uploaded, path);
            await play(uploaded, lines);
            await endInput(uploaded);
            await waitForEnd(uploaded);
            const pageOutput = await outputOf(uploaded);
            sameScreens(pageOutput, expected.output, what);
            const said = await uploaded.evaluate(() => [window.ombrixPage.record.ending, document.getElementById('status').textContent]);
            check(said[0] === ending && said[1].includes('The game is over.'), `${name}: the page's ending is "${ending}"`, `page: ${JSON.stringify(said)}`);
            await uploaded.close();
        }

        // ---- The address as a command line ----
        const refusals = [
            ['?seed=abc', ['--seed=abc']],
            ['?seed', ['--seed']],
            ['?glyphs=ascii', ['--glyphs=ascii']],
            ['?colour=red', ['--colour=red']],
            ['?seed=7&extra', ['--seed=7', '--extra']],
            ['?version=2', ['--version=2']],
            ['?seed=%zz', ['--seed=%zz']],
        ];
        for (const [query, args] of refusals) {
            const expected = runLinux('linux-refusals', args, []);
            const refused = await openPage(fresh, query);
            await waitForEnd(refused);
            await settled(refused);
            const record = await refused.evaluate(() => ({
                ending: window.ombrixPage.record.ending,
                errors: window.ombrixPage.errors(),
                output: window.ombrixPage.output(),
                status: document.getElementById('status').textContent,
                screen: window.ombrixPage.screen().join('\n'),
                again: !document.getElementById('play-again').hidden,
            }));
            // The program's words, but for the hint at the command line's help: the page says what
            // its address takes, above the terminal and in it.
            const problem = expected.errors.trim().replace(/; try 'ombrix --help'$/, '');
            const squeezed = text => text.replace(/\s+/g, '');
            check(expected.status === 2 && record.ending === 'refused' && record.errors === expected.errors && record.output === ''
                && problem !== expected.errors.trim() && record.status === `${problem}; ${addressTakes}.`
                && squeezed(record.screen).startsWith(squeezed(problem)) && record.screen.includes('?seed=N')
                && !record.screen.includes('ombrix --help') && !record.again,
                `${query} is refused as ${args.join(' ')} is: ${JSON.stringify(problem)}, and the page says what its address takes`,
                `page: ${JSON.stringify(record)}`);
            await refused.close();
        }

        // No page has kept a game in this profile: --resume finds none, and says so in the Linux
        // build's words, with the page's folder of kept games.
        const stateHome = join(work, 'state');
        const noneKept = runLinux('linux-resume', ['--resume'], [], {}, { ...process.env, XDG_STATE_HOME: stateHome });
        noneKept.errors = noneKept.errors.replace(join(stateHome, 'ombrix'), '/kept');
        const resumed = await openPage(fresh, '?resume');
        await waitForEnd(resumed);
        const resumeRecord = await resumed.evaluate(() => [window.ombrixPage.record.ending, window.ombrixPage.errors(),
            document.getElementById('status').textContent]);
        check(noneKept.status === 1 && noneKept.errors === 'ombrix: no kept game to resume in /kept\n' && resumeRecord[0] === 'failed'
            && resumeRecord[1] === noneKept.errors && resumeRecord[2] === noneKept.errors.trim(),
            `?resume says ${JSON.stringify(noneKept.errors.trim())}, and plays no game`, `page: ${JSON.stringify(resumeRecord)}`);
        await resumed.close();

        // Code page 437 bytes, shown as such a console shows them.
        const cp437 = runLinux('linux-cp437', ['--seed', '7', '--glyphs=cp437'], ['', 'Ann', '', 'n']);
        const oldStyle = await openPage(fresh, '?seed=7&glyphs=cp437');
        await play(oldStyle, ['', 'Ann', '', 'n']);
        await waitForPrompt(oldStyle);
        await settled(oldStyle);
        const cp437Screen = (await oldStyle.evaluate(() => window.ombrixPage.screen())).join('\n');
        await endInput(oldStyle);
        await waitForEnd(oldStyle);
        const cp437Output = await outputOf(oldStyle);
        check(await oldStyle.evaluate(() => window.ombrixPage.record.ending) === 'input ended',
            'Ctrl-D on an empty line ends the input, and the page says so');
        check(asPiped(cp437Output) === cp437.output && /[\x80-\xff]/.test(cp437Output) && cp437Screen.includes('┌') && !cp437Screen.includes('\ufffd'),
            '?glyphs=cp437 writes the Linux build\'s code page 437 bytes, and the page shows them as box drawing',
            `page:  ${show(cp437Output.slice(-400))}\nlinux: ${show(cp437.output.slice(-400))}\nscreen: ${show(cp437Screen)}`);
        await oldStyle.close();

        // ?plain: the words of --plain, byte for byte, and no picture on the page.
        const plainLinux = runLinux('linux-plain', ['--plain', '--seed', '7'], session);
        const plain = await openPage(fresh, '?plain&seed=7');
        const plainScreens = [];
        await play(plain, session, async index => {
            if (!screensAt.has(index)) return;
            await settled(plain);
            plainScreens.push((await plain.evaluate(() => window.ombrixPage.screen())).join('\n'));
        });
        await endInput(plain);
        await waitForEnd(plain);
        const plainOutput = await outputOf(plain);
        check(plainLinux.output.includes('Goodbye Ann') && plainOutput === plainLinux.output && !/[^\x00-\x7f]/.test(plainOutput),
            `?plain&seed=7 writes what --plain --seed 7 writes for the session, in plain ASCII (${plainOutput.length} bytes)`,
            `page:  ${show(plainOutput.slice(-400))}\nlinux: ${show(plainLinux.output.slice(-400))}`);
        const boxed = plainScreens.find(screen => /[\u2500-\u257f]/u.test(screen));
        check(plainScreens.length === screensAt.size && boxed === undefined && plainScreens.some(screen => screen.includes('Life : ')),
            `the page shows words and no box drawing with ?plain (${plainScreens.length} screens)`, `screen: ${JSON.stringify(boxed)}`);
        await plain.close();

        // A resize at a prompt: the screen drawn anew at the new size, as a fresh drawing of it, the
        // line being typed shown again and kept; then the game goes on.
        const walk = ['', 'Ann', '', 'n'];
        const resizing = await openPage(fresh, '?seed=7');
        await play(resizing, walk);
        await waitForPrompt(resizing);
        const room = splitAtClears(await outputOf(resizing)).pop();
        await resizing.focus('.xterm-helper-textarea');
        await resizing.keyboard.type('e'); // not sent yet
        await settled(resizing);
        const beforeResize = await resizing.evaluate(() => window.ombrixPage.screen());
        for (const [height, what] of [[800, 'taller'], [designedWindow.height, 'back to 25 rows']]) {
            const written = (await outputOf(resizing)).length;
            await resizing.setViewport({ width: designedWindow.width, height });
            await resizing.waitForFunction(count => window.ombrixPage.output().length > count && window.ombrixPage.waiting(),
                { timeout: 30000 }, written).catch(() => {});
            await settled(resizing);
            const rowsNow = await resizing.evaluate(() => window.ombrixPage.rows());
            const redrawn = (await outputOf(resizing)).slice(written);
            const screen = await resizing.evaluate(() => window.ombrixPage.screen());
            const expected = [...beforeResize, ...Array(Math.max(0, rowsNow - beforeResize.length)).fill('')];
            check((height === designedWindow.height ? rowsNow === 25 : rowsNow > 25) && redrawn === realClear + room
                && JSON.stringify(screen) === JSON.stringify(expected),
                `a resize at a prompt, ${what} (${rowsNow} rows), draws the screen anew, the line being typed in view`,
                `redrawn: ${JSON.stringify(redrawn.slice(0, 80))}\npage:     ${JSON.stringify(screen)}\nexpected: ${JSON.stringify(expected)}`);
        }
        await resizing.keyboard.press('Enter');
        await waitForPrompt(resizing);
        const walked = runLinux('linux-resize', ['--seed', '7', '--glyphs=utf8'], [...walk, 'e']);
        const next = splitAtClears(withoutLeaving(await outputOf(resizing))).pop();
        check(next !== room && next.includes('Life : ') && splitAtClears(asTerminal(walked.output)).pop().startsWith(next),
            'after the resizes, the line typed before them is answered as on Linux', `page: ${show(next)}`);
        await resizing.close();
        await fresh.close();

        // ---- The game kept at each wait, turned into text only when what it keeps has changed ----
        const keeping = await browser.createBrowserContext();
        const counted = await openPage(keeping, '?seed=7');
        await play(counted, walk);
        await waitForPrompt(counted);
        await counted.evaluate(() => {
            const storage = window.ombrixStorage;
            const keep = storage.keepRun;
            window.keptTexts = [];
            storage.keepRun = (key, bytes) => {
                window.keptTexts.push(new TextDecoder('latin1').decode(bytes));
                keep(key, bytes);
            };
        });
        // The inventory opened and left changes nothing a saved game holds; each move changes the room.
        for (const [line, kept, what] of [['i', 0, 'the inventory opened'], ['b', 0, 'the inventory left'],
            ['n', 1, 'a move north'], ['s', 1, 'a move south'], ['i', 0, 'the inventory opened again']]) {
            const before = await counted.evaluate(() => window.keptTexts.length);
            await play(counted, [line]);
            await waitForPrompt(counted);
            const texts = await counted.evaluate(from => window.keptTexts.slice(from), before);
            check(texts.length === kept && texts.every(text => text.split('\r\n').length === 630),
                `the game is kept as text at the wait after ${what} ${kept ? 'once' : 'not again'} (${texts.length} times)`);
        }
        await keeping.close();

        // ---- A long game: the page's memory, as a player's page keeps it (no record of the output) ----
        const long = await browser.createBrowserContext();
        const player = await long.newPage();
        await player.setViewport(designedWindow);
        player.on('pageerror', error => check(false, 'the page runs without errors', String(error)));
        await player.goto(`${origin}/?seed=7`);
        await play(player, walk);
        const cdp = await player.createCDPSession();
        // What the page keeps, apart from the code the browser's compilers make of its scripts as
        // they warm up (some 300 KiB over the first few hundred turns, then no more): that code is
        // counted from a heap snapshot, by the type the browser gives each object.
        const compiledCode = async () => {
            let json = '';
            const take = ({ chunk }) => { json += chunk; };
            cdp.on('HeapProfiler.addHeapSnapshotChunk', take);
            await cdp.send('HeapProfiler.takeHeapSnapshot', { reportProgress: false });
            cdp.off('HeapProfiler.addHeapSnapshotChunk', take);
            const { snapshot: { meta }, nodes } = JSON.parse(json);
            const fields = meta.node_fields.length, type = meta.node_fields.indexOf('type');
            const size = meta.node_fields.indexOf('self_size'), code = meta.node_types[type].indexOf('code');
            let bytes = 0;
            for (let node = 0; node < nodes.length; node += fields) if (nodes[node + type] === code) bytes += nodes[node + size];
            return bytes;
        };
        const memoryNow = async () => {
            await cdp.send('HeapProfiler.collectGarbage');
            const { usedSize } = await cdp.send('Runtime.getHeapUsage');
            return { heap: usedSize, code: await compiledCode(), wasm: await player.evaluate(() => window.ombrixPage.wasmMemory()) };
        };
        const northAndSouth = turns => Array.from({ length: turns }, (_, turn) => (turn % 2 === 0 ? 'n' : 's'));
        await play(player, northAndSouth(2));
        await waitForPrompt(player);
        const memoryBefore = await memoryNow();
        await play(player, northAndSouth(goals.longGameTurns));
        await waitForPrompt(player);
        const memoryAfter = await memoryNow();
        await settled(player);
        const lastScreen = (await player.evaluate(() => window.ombrixPage.screen())).join('\n');
        check(lastScreen.includes('Life : ') && await player.evaluate(() => window.ombrixPage.output() === ''),
            `after ${goals.longGameTurns} more turns the page still plays, and keeps no record of its output`);
        await long.close();
        const memoryGrowth = { heap: memoryAfter.heap - memoryBefore.heap, code: memoryAfter.code - memoryBefore.code,
            wasm: memoryAfter.wasm - memoryBefore.wasm };

        // ---- Any window, touch, a screen reader, the page's controls and help ----
        await parts.layout();

        await parts.players();

        await parts.storage();

        await parts.records();
        await parts.share();

        await parts.offline();

        // ---- Size and speed ----
        // Timed on a build machine that other builds share: the fastest first visit and nine turns
        // in ten are held to the targets, and every figure is printed.
        const ninthDecile = [...turns].sort((a, b) => a - b)[Math.floor(turns.length * 0.9)];
        console.log(`first load: ${firstLoad} bytes (${(firstLoad / 1024).toFixed(0)} KiB); first screen drawn `
            + `${firstScreens.map(ms => ms.toFixed(0)).join(', ')} ms after the load began (${firstScreens.length} first visits); `
            + `a turn answered in ${median(turns).toFixed(1)} ms (median), ${ninthDecile.toFixed(1)} ms (nine in ten), `
            + `${Math.max(...turns).toFixed(1)} ms at most, over ${turns.length} turns`);
        check(firstLoad < limits.firstLoadBytes, 'the first load is under 1 MiB');
        // The icons are fetched only to install the page, or by its worker after the first screen.
        const sizes = names => names.map(name => statSync(join(webFolder, name)).size).reduce((a, b) => a + b, 0);
        const served = sizes(readdirSync(webFolder).filter(name => extname(name) !== '.png'));
        const icons = sizes(readdirSync(webFolder).filter(name => extname(name) === '.png'));
        const wasmBytes = statSync(join(webFolder, 'ombrix.wasm')).size;
        const against = (figure, goal) => `${figure.toLocaleString('en')} (goal at most ${goal.toLocaleString('en')}: ${figure <= goal ? 'met' : 'MISSED'})`;
        console.log(`the page as served: ${against(served, goals.pageBytes)} bytes, its wasm ${against(wasmBytes, goals.wasmBytes)} bytes; `
            + `its icons, not loaded with it, ${icons.toLocaleString('en')} bytes`);
        const kib = bytes => `${(bytes / 1024).toFixed(1)} KiB`;
        const kept = memoryGrowth.heap - memoryGrowth.code;
        const grown = Math.max(kept, 0) + Math.max(memoryGrowth.wasm, 0);
        const signed = bytes => `${bytes >= 0 ? '+' : ''}${kib(bytes)}`;
        console.log(`memory over ${goals.longGameTurns} turns from the first room: the JavaScript heap ${signed(memoryGrowth.heap)} `
            + `(${kib(memoryBefore.heap)} to ${kib(memoryAfter.heap)}), of which the browser's compiled code ${signed(memoryGrowth.code)} `
            + `and all else ${signed(kept)}; the wasm memory ${signed(memoryGrowth.wasm)} (${kib(memoryAfter.wasm)}); `
            + `what the page keeps grew ${kib(grown)} (goal at most ${kib(goals.memoryGrowth)}: ${grown <= goals.memoryGrowth ? 'met' : 'MISSED'})`);
        check(Math.min(...firstScreens) < limits.firstScreenMs, 'the first screen is drawn within 1 s of the load');
        check(ninthDecile < limits.turnMs, 'a turn is answered within 50 ms');
        console.log(`screenshot: ${screenshotPath}`);
    }
} finally {
    await browser.close();
    server.close();
    rmSync(work, { recursive: true, force: true });
}

console.log(failures === 0 ? 'test-web: all passed' : `test-web: ${failures} failed`);
process.exit(failures === 0 ? 0 : 1);
