// Every player reached: a screen reader hears each whole screen through the page's own log, every
// Tab stop has a name, a phone held either way shows the room above its keys, the keys are those
// of what the game asks, a large screen is used and no window cuts the bar, and an upload too
// large for a saved game is refused. Screenshots of these for the README. Called by test-web.mjs
// with its helpers.
import { mkdirSync, readFileSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { open, tapKeys, drawn, accessibilityTree } from './layout-a11y.mjs';

const prompt = 'Enter your choice then press enter :';
const collapse = text => text.replace(/[\s\u00a0]+/g, ' ').trim();
const linesOf = text => text.split(/\r?\n/).map(collapse).filter(line => line !== '');

export async function testEveryPlayer(t) {
    mkdirSync(t.screenshotFolder, { recursive: true });
    const fullLoad = savedGameWithFullLoad(t);
    await screenLog(t, fullLoad);
    await tabStops(t);
    await phoneBothWays(t);
    await offeredKeys(t, fullLoad);
    await everyWidth(t);
    await tooLargeUpload(t);
}

// A game saved by the Linux build in the first room of ?seed=7, with a treasure and one of each
// spell added: its inventory is 22 lines in plain words, (D)rop, (U)se and (B)ack included.
// Lines 9 on of the file are the inventory's counters, kind 0 first.
function savedGameWithFullLoad(t) {
    const run = t.runLinux('linux-full-load', ['--seed', '7', '--plain'], ['', 'Ann', '', 'n', 'm', 's', 'full', '', 'm', 'x', '']);
    const lines = readFileSync(join(run.cwd, 'full.sav')).toString('latin1').split('\r\n');
    for (const kind of [0, 13, 14, 15, 16, 17]) lines[8 + kind] = '1';
    const path = join(t.work, 'loaded.sav');
    writeFileSync(path, Buffer.from(lines.join('\r\n'), 'latin1'));
    return path;
}

async function upload(page, path) {
    await (await page.$('#upload-file')).uploadFile(path);
    await page.waitForFunction(name => [...document.querySelectorAll('#saved-games option')].some(o => o.value === name),
        { timeout: 30000 }, path.split('/').pop());
}

// The page with its game loaded from `saved` (uploaded first), waiting in the first room.
async function withFullLoad(t, query, viewport, saved) {
    const page = await open(t, null, query, viewport);
    await t.waitForPrompt(page);
    await upload(page, saved);
    await t.play(page, ['', 'Bob', '', 'l', 'loaded', '']);
    await t.waitForPrompt(page);
    return page;
}

// What a page's own log region (role="log") receives, each line as a screen reader gets it:
// collected from the moment the page is made, before its first screen.
async function listenToLog(page) {
    await page.evaluateOnNewDocument(() => {
        window.heard = [];
        document.addEventListener('DOMContentLoaded', () => {
            const log = document.querySelector('[role="log"]');
            if (!log) return;
            new MutationObserver(changes => {
                for (const change of changes) for (const node of change.addedNodes) {
                    const text = node.nodeType === Node.ELEMENT_NODE ? node.innerText : node.textContent;
                    window.heard.push(...text.split('\n'));
                }
            }).observe(log, { childList: true, subtree: true });
        });
    });
}

// ?plain, through the page's log alone: each screen of a game with a full load (the room, the
// inventory, a spell's map, a fight, the menu, a save, a load) is heard whole, in reading order,
// as the program wrote it, and nothing announces "Too much output"; the rows stay in the tree.
async function screenLog(t, fullLoad) {
    const own = await t.browser.createBrowserContext();
    const page = await own.newPage();
    await page.evaluateOnNewDocument(() => { window.ombrixKeepOutput = true; }); // every byte, for the comparisons
    await page.setViewport({ width: 1024, height: 768 });
    page.on('pageerror', error => t.check(false, 'the page runs without errors', String(error)));
    await listenToLog(page);
    await page.goto(`${t.origin}/?plain&seed=7`);
    await t.waitForPrompt(page);
    await upload(page, fullLoad);
    const steps = [
        { what: 'the title', lines: [], words: ['Ombrix', 'Press enter to continue'] },
        { what: 'the name asked', lines: [''], words: ['Hello. Please enter your name :'] },
        { what: 'the welcome', lines: ['Bob'], words: ['Welcome Bob to Ombrix. Enjoy the game.'] },
        { what: 'the menu before a game', lines: [''], words: ['(L)oad game', '(N)ew game', 'E(x)it', prompt] },
        { what: 'the name of the game to load', lines: ['l'], words: ['Enter file name :'] },
        { what: 'the load', lines: ['loaded'], words: ['Loaded', 'Press enter to continue'] },
        { what: 'the room', lines: [''], words: ['Life : 10', 'You see a monster.', '(F)ight the monster', 'Go (N)orth,(E)ast,', prompt] },
        { what: 'the inventory with a full load', lines: ['i'], count: 18,
            words: ['1. 1 treasure(s)', '18. 1 showmap spell(s)', '(D)rop item', '(U)se spell', '(B)ack to map'] },
        { what: 'a spell asked', lines: ['u'], words: ['Use a showmap spell? y/n :'] },
        { what: 'the map in words', lines: ['y'], words: ['Map: the way from this room to the exit:', 'Press enter to continue'] },
        { what: 'the other spells declined', lines: ['', 'n', 'n', 'n', 'n'], words: ['(B)ack to map'] },
        { what: 'the room again', lines: ['b'], words: ['Life : 10', prompt] },
        { what: 'a fight offered', lines: ['f'], words: ['Really fight it? y/n :'] },
        { what: 'a fight', lines: ['y'], words: ['You strike with'] },
    ];
    const faults = [];
    let screens = 0;
    for (const [index, { what, lines, words, count }] of steps.entries()) {
        const before = index === 0 ? [0, 0] : await page.evaluate(() => [window.ombrixPage.output().length, window.heard?.length ?? 0]);
        await t.play(page, lines);
        await t.waitForPrompt(page);
        const seen = await page.evaluate(from => ({ written: window.ombrixPage.output().slice(from[0]), heard: (window.heard ?? []).slice(from[1]) }), before);
        const written = linesOf(seen.written);
        const heard = seen.heard.map(collapse).filter(line => line !== '');
        screens += 1;
        // The screen as written since the last answer, whole (a run of answers: all of it, each
        // question heard on its own where the pipe runs them on after the answer).
        if (heard.join(' ') !== written.join(' ')) faults.push(`${what}: heard ${JSON.stringify(heard)}, written ${JSON.stringify(written)}`);
        const missing = words.filter(word => !heard.some(line => line.startsWith(word)));
        if (missing.length) faults.push(`${what}: not heard ${JSON.stringify(missing)}`);
        if (count !== undefined && heard.length !== count) faults.push(`${what}: ${heard.length} lines heard, not ${count}`);
    }
    t.check(faults.length === 0, `?plain: the page's log says each of ${screens} screens whole and in order, the inventory of a full load `
        + 'with (B)ack to map among them', faults.join('\n'));
    await page.screenshot({ path: join(t.screenshotFolder, 'web-plain.png') });

    // The fight goes on to its end; then the menu, a save and a load, each heard whole.
    const more = [];
    const untilRoom = async () => {
        for (let answers = 0; answers < 20; answers += 1) {
            const last = linesOf(await page.evaluate(() => window.ombrixPage.output())).at(-1);
            if (last === prompt) return;
            more.push(last.endsWith('y/n :') ? 'y' : '');
            await t.play(page, [more.at(-1)]);
            await t.waitForPrompt(page);
        }
    };
    await untilRoom();
    const heardBefore = await page.evaluate(() => window.heard.length);
    const writtenBefore = await page.evaluate(() => window.ombrixPage.output().length);
    await t.play(page, ['m', 's', 'kept', '', 'm', 'l', 'kept']);
    await t.waitForPrompt(page);
    const after = await page.evaluate(from => ({ written: window.ombrixPage.output().slice(from[0]), heard: window.heard.slice(from[1]) }),
        [writtenBefore, heardBefore]);
    const heard = after.heard.map(collapse).filter(line => line !== '');
    const wanted = ['(S)ave game', '(B)ack to game', '(L)oad game', 'Enter file name :', 'Saved', 'Loaded'];
    t.check(heard.join(' ') === linesOf(after.written).join(' ') && wanted.every(word => heard.some(line => line.startsWith(word))),
        `?plain: the end of the fight (${more.length} answers), the menu, a save and a load are heard whole`,
        `heard: ${JSON.stringify(heard)}\nwritten: ${JSON.stringify(linesOf(after.written))}`);

    // The log is a polite live region of the page; xterm.js's own, which gives up past 20 lines,
    // says nothing; the rows of the terminal are still there to be read one by one.
    await t.play(page, ['', 'i']);
    await t.waitForPrompt(page);
    await t.settled(page);
    const cdp = await page.createCDPSession();
    const { nodes } = await cdp.send('Accessibility.getFullAXTree');
    await cdp.detach();
    const logs = nodes.filter(node => !node.ignored && node.role?.value === 'log'
        && node.properties?.some(p => p.name === 'live' && p.value.value === 'polite'));
    const tooMuch = nodes.filter(node => !node.ignored && /Too much output/.test(node.name?.value ?? ''));
    const theirs = await page.$eval('.xterm .live-region', region => region.getAttribute('aria-live')).catch(() => 'off');
    let tree = await accessibilityTree(page);
    for (const deadline = Date.now() + 5000; Date.now() < deadline && !tree.rows.includes('(B)ack to map');) {
        await page.waitForFunction(() => new Promise(done => requestAnimationFrame(() => done(true))));
        tree = await accessibilityTree(page);
    }
    t.check(logs.length === 1 && tooMuch.length === 0 && theirs === 'off'
        && tree.rows.includes('(B)ack to map') && tree.rows.includes('17. 1 life spell(s)'),
        '?plain: one polite log region speaks, nothing says "Too much output", and the inventory\'s rows are in the tree',
        `logs: ${logs.length}, too much: ${tooMuch.length}, xterm.js's region: ${theirs}, rows: ${JSON.stringify(tree.rows)}`);
    await page.close();
    await own.close();
}

// Every Tab stop of the page, from the terminal's input round to it again, has a name in the
// accessibility tree, once the output has scrolled: on a desktop, in ?plain, and on a phone held
// sideways whose bar is folded and whose keys are on the screen.
async function tabStops(t) {
    const cases = [
        { query: '?plain&seed=7', viewport: { width: 1024, height: 768 } },
        { query: '?seed=7', viewport: { width: 640, height: 360, hasTouch: true, isMobile: true, isLandscape: true } },
    ];
    for (const { query, viewport } of cases) {
        const page = await open(t, null, query, viewport);
        // Enough screens to scroll the plain page's terminal.
        await t.play(page, ['', 'Ann', '', 'n', 'i', 'b', 'i', 'b', 'i', 'b']);
        await t.waitForPrompt(page);
        await t.settled(page);
        const scrolled = await page.$eval('.xterm-viewport', viewport => viewport.scrollHeight > viewport.clientHeight);
        await page.focus('.xterm-helper-textarea');
        const stops = [];
        for (let step = 0; step < 30; step += 1) {
            await page.keyboard.press('Tab');
            const handle = await page.evaluateHandle(() => document.activeElement);
            const node = await page.accessibility.snapshot({ root: handle, interestingOnly: false });
            const at = await page.evaluate(element => element.id || element.className || element.tagName, handle);
            await handle.dispose();
            if (at.includes('xterm-helper-textarea')) break;
            if (at === 'BODY') continue; // out of the page and back: the browser's own stops
            stops.push({ at, name: collapse(node?.name ?? '') });
        }
        const unnamed = stops.filter(stop => stop.name === '');
        t.check(unnamed.length === 0 && stops.length >= 3 && (!query.includes('plain') || scrolled),
            `${query} at ${viewport.width}x${viewport.height}${scrolled ? ', its output scrolled' : ''}: every Tab stop has a name: `
            + stops.map(stop => `${stop.name || `(${stop.at})`}`).join(', '), `unnamed: ${JSON.stringify(unnamed)}`);
        await page.close();
    }
}

// Where on the page the rows from "Life :" to the prompt are, the bar and the keys.
async function roomPlace(page) {
    return page.evaluate(words => {
        const rows = [...document.querySelectorAll('.xterm-rows > div')].map(row => {
            const box = row.getBoundingClientRect();
            const range = document.createRange();
            range.selectNodeContents(row);
            return { text: row.textContent.replace(/\u00a0/g, ' ').trimEnd(), top: box.top, bottom: box.bottom, left: box.left,
                right: range.getBoundingClientRect().right };
        });
        const box = element => element && !element.hidden ? element.getBoundingClientRect().toJSON() : null;
        return {
            rows,
            first: rows.findIndex(row => row.text.startsWith('Life : ')),
            last: rows.findIndex(row => row.text === words),
            header: box(document.querySelector('header')),
            keys: box(document.getElementById('keys')),
            window: { width: window.innerWidth, height: window.innerHeight },
            layout: window.ombrixPage.layout(),
        };
    }, prompt);
}

// The room from "Life :" to the prompt in view, under the bar and clear of the keys.
function roomFaults(place) {
    const faults = [];
    const { rows, first, last, header, keys } = place;
    if (first < 0 || last < first) return [`no room from "Life :" to the prompt on the screen: ${JSON.stringify(rows.map(row => row.text))}`];
    const room = rows.slice(first, last + 1);
    const overlaps = (row, box) => box && row.top < box.bottom - 0.5 && row.bottom > box.top + 0.5 && row.left < box.right && row.right > box.left;
    for (const row of room) {
        if (row.top < header.bottom - 0.5 || row.bottom > place.window.height + 0.5 || row.right > place.window.width + 0.5) {
            faults.push(`"${row.text}" is out of view (${row.top} to ${row.bottom} px)`);
        } else if (overlaps(row, keys)) {
            faults.push(`"${row.text}" is under the keys`);
        }
    }
    if (!keys) faults.push('no keys on a touch screen');
    return faults;
}

// A phone held sideways and upright, with touch: the whole room above (or beside) the keys.
async function phoneBothWays(t) {
    for (const viewport of [{ width: 640, height: 360, hasTouch: true, isMobile: true, isLandscape: true },
        { width: 360, height: 640, hasTouch: true, isMobile: true }]) {
        const page = await open(t, null, '?seed=7', viewport);
        await t.play(page, ['', 'Ann', '', 'n']);
        await t.waitForPrompt(page);
        await drawn(t, page);
        const place = await roomPlace(page);
        const faults = roomFaults(place);
        t.check(faults.length === 0, `at ${viewport.width}x${viewport.height} with touch, the room from "Life :" to the prompt is in view `
            + `above the keys (${place.layout.fontSize} px, ${place.layout.cols} by ${place.layout.rows})`, faults.join('\n'));
        if (viewport.width > viewport.height) await page.screenshot({ path: join(t.screenshotFolder, 'web-phone-sideways.png') });
        await page.close();
    }
}

// The letters a screen offers, as it writes them: (F)ight, E(x)it, and y/n.
function lettersOffered(screen) {
    // A capital, or a small letter inside a word (E(x)it): not the (s) after a name.
    const letters = [...screen.matchAll(/\(([A-Z])\)|\(([a-z])\)(?=[a-z])/g)].map(match => (match[1] ?? match[2]).toUpperCase());
    if (/y\/n\s*:?\s*$/.test(screen)) letters.push('Y', 'N');
    return letters;
}

const keyLabels = page => page.$$eval('#keys button', buttons => buttons.map(button => button.getAttribute('aria-label')));

// On a touch screen the keys are those the game offers on the screen in view, and Enter: in the
// room, the inventory, a question, the drop's number, the menu; they play the game by touch.
async function offeredKeys(t, fullLoad) {
    const page = await withFullLoad(t, '?seed=7', { width: 360, height: 640, hasTouch: true, isMobile: true }, fullLoad);
    const faults = [];
    const named = [];
    let from = 0; // the output before the last answer: what the screen offers is written after it
    const answer = async keys => {
        await t.waitForPrompt(page);
        from = (await t.outputOf(page)).length;
        await tapKeys(t, page, keys);
    };
    const expect = async (what, wanted) => {
        await t.waitForPrompt(page);
        const written = Buffer.from((await t.outputOf(page)).slice(from), 'latin1').toString();
        const keys = await keyLabels(page);
        const offered = wanted ?? lettersOffered(written).map(letter => `Type ${letter}`);
        const enterAlone = /Press enter to continue\s*$/.test(written);
        named.push(`${what}: ${keys.map(key => key.replace('Type ', '')).join(' ')}`);
        if (JSON.stringify(keys) !== JSON.stringify([...offered, 'Enter']) || (wanted === undefined && offered.length === 0 && !enterAlone)) {
            faults.push(`${what}: keys ${JSON.stringify(keys)}, the screen offers ${JSON.stringify(offered)}`);
        }
    };
    let dropped = false;
    try {
        from = (await t.outputOf(page)).length - t.splitAtClears(await t.outputOf(page)).pop().length;
        await expect('the room');
        await answer(['I', 'Enter']);
        await expect('the inventory');
        await answer(['D', 'Enter']);
        await expect('the drop\'s number', ['1', '2', '3', '4', '5', '6', '7', '8', '9', '0'].map(digit => `Type ${digit}`));
        await answer(['1', 'Enter']);
        await expect('the question of a drop where the room holds an item');
        await answer(['Y', 'Enter']);
        await t.waitForPrompt(page);
        dropped = (await t.outputOf(page)).slice(from).includes('Dropped');
        await expect('the silent wait after a drop', []);
        await answer(['Enter']);
        await expect('the inventory after the drop');
        await answer(['U', 'Enter']);
        await expect('a spell asked');
        await page.screenshot({ path: join(t.screenshotFolder, 'web-inventory.png') });
        await answer(['N', 'Enter', 'N', 'Enter', 'N', 'Enter', 'N', 'Enter', 'N', 'Enter']);
        await expect('the inventory after the spells');
        await answer(['B', 'Enter']);
        await expect('the room again');
        await answer(['F', 'Enter']);
        await expect('a fight offered');
        await answer(['Y', 'Enter']);
        await t.waitForPrompt(page);
        await t.settled(page);
        await page.screenshot({ path: join(t.screenshotFolder, 'web-fight.png') });
        await expect('a fight\'s round');
        // The fight to its end, by the keys offered (Enter, or Y to fight on); then the menu.
        for (let answers = 0; answers < 20 && !(await keyLabels(page)).includes('Type M'); answers += 1) {
            await answer((await keyLabels(page)).includes('Type Y') ? ['Y', 'Enter'] : ['Enter']);
            await t.waitForPrompt(page);
        }
        await answer(['M', 'Enter']);
        await expect('the menu');
        await answer(['S', 'Enter']);
        await expect('a file\'s name asked', ['Keyboard']);
    } catch (error) { // a key the screen offers is missing
        faults.push(`${named.at(-1) ?? 'the first screen'}, then: ${error.message}`);
    }
    t.check(faults.length === 0 && dropped, `the touch keys are those the screen offers, and Enter: ${named.join('; ')}`, faults.join('\n'));
    await page.close();
}

// Each control of the bar and the status: seen whole and on one row, from 360 px wide to 2560,
// with the game over and its status said; at 2560x1440 the terminal is centred with a font
// larger than 28 px, 80 columns and 25 rows.
async function everyWidth(t) {
    const page = await open(t, null, '?seed=7', { width: 2560, height: 1440 });
    await t.play(page, ['', 'Ann', '', 'n']);
    await t.waitForPrompt(page);
    await drawn(t, page);
    const big = await page.evaluate(() => {
        const screen = document.querySelector('.xterm-screen').getBoundingClientRect();
        return { ...window.ombrixPage.layout(), left: screen.left, right: window.innerWidth - screen.right };
    });
    t.check(big.fontSize > 28 && big.cols === 80 && big.rows >= 25 && Math.abs(big.left - big.right) < 40,
        `at 2560x1440 the terminal is centred (${big.left.toFixed(0)} and ${big.right.toFixed(0)} px each side), `
        + `a ${big.fontSize} px font, ${big.cols} by ${big.rows}`);
    await t.play(page, ['m', 'x', '', '']);
    await t.waitForEnd(page);
    const faults = [];
    for (const [width, height] of [[2560, 1440], [1920, 1080], [1280, 800], [1024, 768], [900, 700], [800, 600], [640, 480], [480, 800], [360, 640]]) {
        await page.setViewport({ width, height });
        await page.waitForFunction(size => window.innerWidth === size, { timeout: 30000 }, width);
        await page.evaluate(() => new Promise(done => requestAnimationFrame(() => requestAnimationFrame(done))));
        const seen = await page.evaluate(() => {
            const header = document.querySelector('header').getBoundingClientRect();
            const shown = [...document.querySelectorAll('header > *, #controls > *, #status')].filter(element =>
                element.id !== 'controls' && element.getClientRects().length > 0 && getComputedStyle(element).visibility !== 'hidden');
            return {
                header: { top: header.top, bottom: header.bottom },
                items: shown.map(element => {
                    const box = element.getBoundingClientRect();
                    return { what: element.id || element.tagName, text: element.textContent.trim(), top: box.top, bottom: box.bottom,
                        left: box.left, right: box.right, cut: element.scrollWidth > element.clientWidth + 1 && element.tagName !== 'SELECT' };
                }),
                width: window.innerWidth,
            };
        });
        const bar = seen.items.filter(item => item.what !== 'status');
        const lowest = Math.min(...bar.map(item => item.top));
        for (const item of seen.items) {
            if (item.cut || item.left < -0.5 || item.right > seen.width + 0.5) faults.push(`${width}x${height}: ${item.what} is cut`);
        }
        const rows = new Set(bar.map(item => Math.round((item.top - lowest) / 20)));
        if (rows.size !== 1 || seen.header.bottom - seen.header.top > 50) faults.push(`${width}x${height}: the bar takes ${seen.header.bottom - seen.header.top} px, rows ${[...rows]}`);
        const status = seen.items.find(item => item.what === 'status');
        if (!status || !status.text.includes('The game is over.')) faults.push(`${width}x${height}: the status is not shown`);
        if (width === 800 || width === 1024) await page.screenshot({ path: join(t.screenshotFolder, `web-over-${width}x${height}.png`) });
    }
    t.check(faults.length === 0, 'from 360 to 2560 px wide, the bar is one row, and no control or status is cut', faults.join('\n'));
    await page.close();
}

// An upload larger than a saved game may be is refused when chosen, in words, and nothing is kept.
async function tooLargeUpload(t) {
    const page = await open(t, null, '?seed=7', { width: 1024, height: 768 });
    await t.waitForPrompt(page);
    const path = join(t.work, 'large.sav');
    writeFileSync(path, Buffer.alloc(200 * 1024, 'x'));
    await (await page.$('#upload-file')).uploadFile(path);
    await page.waitForFunction(() => document.getElementById('status').textContent !== '', { timeout: 30000 });
    const seen = await page.evaluate(async () => ({
        status: document.getElementById('status').textContent,
        listed: [...document.querySelectorAll('#saved-games option')].map(option => option.value),
        stored: await window.ombrixStorage.read('/saves/large.sav'),
    }));
    t.check(seen.status.includes('large.sav') && seen.status.includes('not uploaded') && typeof seen.stored === 'number'
        && !seen.listed.includes('large.sav'), `a 200 KiB upload is refused and nothing is kept: "${seen.status}"`, JSON.stringify(seen));
    await page.close();
}
