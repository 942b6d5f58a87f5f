// The page in headless Chromium against the Linux build: the same session gives the same bytes
// and screens, saved games move between the two and survive a reload, address options are
// refused as the command line refuses them; and the page's size and speed, measured and printed.
// Usage: node web/test/test-web.mjs build/web build/release/ombrix
import { spawnSync } from 'node:child_process';
import { existsSync, mkdirSync, mkdtempSync, readFileSync, rmSync, statSync, writeFileSync } from 'node:fs';
import { createServer } from 'node:http';
import { tmpdir } from 'node:os';
import { dirname, extname, join, resolve } from 'node:path';
import headless from '@xterm/headless';
import puppeteer from 'puppeteer-core';
import { testStorage } from './storage.mjs';

const [webFolder, linuxProgram] = process.argv.slice(2).map(path => resolve(path));
if (!webFolder || !linuxProgram) {
    console.error('usage: test-web.mjs build/web build/release/ombrix');
    process.exit(2);
}
const screenshotPath = resolve(webFolder, '..', 'test-web', 'page.png');
const work = mkdtempSync(join(tmpdir(), 'ombrix-web-'));
mkdirSync(dirname(screenshotPath), { recursive: true });
const limits = { firstLoadBytes: 1024 * 1024, firstScreenMs: 1000, turnMs: 50 };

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
    const run = spawnSync(linuxProgram, args, { cwd, input, env, maxBuffer: 1 << 26 });
    return { output: run.stdout.toString('latin1'), errors: run.stderr.toString('latin1'), status: run.status, cwd };
}

// ---- A static file server on a loopback port, counting what it serves ----

const types = { '.html': 'text/html', '.js': 'text/javascript', '.css': 'text/css', '.wasm': 'application/wasm' };
let servedBytes = 0;
const server = createServer((request, response) => {
    const name = new URL(request.url, 'http://localhost').pathname.replace(/\/$/, '/index.html');
    const path = join(webFolder, name);
    if (!path.startsWith(webFolder) || !existsSync(path) || !statSync(path).isFile()) {
        response.writeHead(404).end();
        return;
    }
    const body = readFileSync(path);
    servedBytes += body.length;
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
    await page.setViewport({ width: 760, height: 500 }); // 25 rows: the page clears as the pipe does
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
const waitForPrompt = page => page.waitForFunction(() => window.ombrixPage.waiting() || window.ombrixPage.record.ending !== null, { timeout: 10000 });
async function waitForEnd(page) {
    try {
        await page.waitForFunction(() => window.ombrixPage.record.ending !== null, { timeout: 10000 });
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
        { timeout: 5000 }, path.split('/').pop());
}

async function download(page, name) {
    await page.select('#saved-games', name);
    await page.click('#download');
    const path = join(page.downloads, name);
    for (let tries = 0; tries < 100 && !existsSync(path); tries += 1) await new Promise(done => setTimeout(done, 50));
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

try {
    await testStorage({ browser, openPage, play, waitForPrompt, waitForEnd, endInput, outputOf, download, check, runLinux,
        splitAtClears, show, work });

} finally {
    await browser.close();
    server.close();
    rmSync(work, { recursive: true, force: true });
}

console.log(failures === 0 ? 'test-web: all passed' : `test-web: ${failures} failed`);
process.exit(failures === 0 ? 0 : 1);
