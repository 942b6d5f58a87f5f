// The page for every window and every player: sized to a phone, a laptop and a large screen
// (screenshots kept for docs/web.md), played by touch, read by a screen reader through Chromium's
// accessibility tree, its controls named and reached with Tab, and its address explained in the
// page's own words. Called by test-web.mjs with its helpers.
import { mkdirSync, readFileSync } from 'node:fs';
import { join } from 'node:path';

// The first room of ?seed=7, as a player reaches it.
const toFirstRoom = ['', 'Ann', '', 'n'];
const prompt = 'Enter your choice then press enter :';
const collapse = text => text.replace(/[\s\u00a0]+/g, ' ').trim();

export async function testLayoutAndAccess(t) {
    const context = await t.browser.createBrowserContext();
    try {
        await windowSizes(t, context);
        await touchPlay(t, context);
        await screenReader(t, context);
        await controls(t, context);
        await pageHelp(t, context);
    } finally {
        await context.close();
    }
}

// Each page in a profile of its own: a page closed mid-game leaves its game kept, and the next
// page of the same profile would open on the offer to resume it.
export async function open(t, context, query, viewport) {
    const own = await t.browser.createBrowserContext();
    const page = await own.newPage();
    await page.evaluateOnNewDocument(() => { window.ombrixKeepOutput = true; }); // every byte, for the comparisons
    page.once('close', () => own.close().catch(() => {}));
    await page.setViewport(viewport);
    page.on('pageerror', error => t.check(false, 'the page runs without errors', String(error)));
    page.on('console', message => message.type() === 'error' && t.check(false, 'the page logs no errors', message.text()));
    await page.goto(`${t.origin}/${query}`);
    return page;
}

// Taps the keys of the row under the terminal, each once the program waits for the player.
export async function tapKeys(t, page, keys) {
    for (const key of keys) {
        await t.waitForPrompt(page);
        const button = await page.$(`#keys button[aria-label="${key === 'Enter' ? 'Enter' : `Type ${key}`}"]`);
        if (!button) throw new Error(`no key ${key} among ${await page.$$eval('#keys button', keys => keys.map(k => k.textContent).join(' '))}`);
        const box = await button.boundingBox();
        await page.touchscreen.tap(box.x + box.width / 2, box.y + box.height / 2);
    }
}

// The terminal's text written and drawn: its rows show the prompt.
export async function drawn(t, page) {
    await t.settled(page);
    await page.waitForFunction(words => [...document.querySelectorAll('.xterm-rows > div')]
        .some(row => row.textContent.replace(/\u00a0/g, ' ').trimEnd() === words), { timeout: 30000 }, prompt).catch(() => {});
}

// Where the terminal's rows are drawn, and what the page around them does.
function measure(page) {
    return page.evaluate(() => {
        const screen = document.querySelector('.xterm-screen').getBoundingClientRect();
        const area = document.getElementById('terminal');
        const style = getComputedStyle(area);
        const keys = document.getElementById('keys');
        const viewport = document.querySelector('.xterm-viewport');
        const lines = [...document.querySelectorAll('.xterm-rows > div')].map(row => {
            const text = row.textContent.replace(/\u00a0/g, ' ').trimEnd();
            const range = document.createRange();
            range.selectNodeContents(row);
            const drawn = range.getBoundingClientRect();
            const box = row.getBoundingClientRect();
            return { text, top: box.top, bottom: box.bottom, right: text === '' ? box.left : drawn.right };
        });
        return {
            ...window.ombrixPage.layout(),
            screen: { left: screen.left, right: screen.right, top: screen.top, bottom: screen.bottom },
            area: {
                width: area.clientWidth - parseFloat(style.paddingLeft) - parseFloat(style.paddingRight),
                height: area.clientHeight - parseFloat(style.paddingTop) - parseFloat(style.paddingBottom),
            },
            window: { width: window.innerWidth, height: window.innerHeight },
            pageWidth: document.documentElement.scrollWidth,
            // The keys under the terminal; beside it (a phone held sideways) they take no row.
            keysTop: keys.hidden || keys.getBoundingClientRect().left >= screen.right ? null : keys.getBoundingClientRect().top,
            scrollbar: viewport.offsetWidth - viewport.clientWidth,
            lines,
        };
    });
}

// The room from its life line to its prompt in view, not under the keys, nothing drawn past the
// right edge of the window, and the page no wider than the window (`width`, as the test made
// it: a phone zooms out to show a page wider than itself). Returns what was wrong.
function roomInView(seen, roomLines, width) {
    const faults = [];
    const bottom = seen.keysTop ?? seen.window.height;
    const first = seen.lines.findIndex(row => row.text.startsWith('Life : '));
    const last = seen.lines.findIndex(row => row.text === prompt);
    if (first < 0 || last < first) faults.push('the room from "Life :" to the prompt is not on the screen');
    else if (seen.lines[first].top < 0 || seen.lines[last].bottom > bottom + 0.5) {
        faults.push(`the room spans ${seen.lines[first].top} to ${seen.lines[last].bottom} px, the view ends at ${bottom}`);
    }
    const shown = new Set(seen.lines.map(row => row.text));
    const missing = roomLines.filter(line => !shown.has(line));
    if (missing.length) faults.push(`room lines not shown whole on one row: ${JSON.stringify(missing)}`);
    const cut = seen.lines.filter(row => row.right > width + 0.5);
    if (cut.length) faults.push(`rows drawn past the right edge: ${JSON.stringify(cut.map(row => row.text))}`);
    if (seen.screen.right > width + 0.5 || seen.pageWidth > width || seen.window.width > width) {
        faults.push(`the terminal ends at ${seen.screen.right} px, the page is ${seen.pageWidth} px wide`);
    }
    return faults;
}

// A phone held upright, a small laptop and a large screen: each shows the first room whole, at
// the largest font that fits 80 columns and 25 rows, or at 14 px and fewer columns on the phone.
async function windowSizes(t, context) {
    const linux = t.runLinux('linux-layout', ['--seed', '7', '--glyphs=utf8'], toFirstRoom);
    const room = Buffer.from(t.splitAtClears(t.asTerminal(linux.output)).pop(), 'latin1').toString().split('\r\n').map(line => line.trimEnd());
    const roomLines = room.slice(room.findIndex(line => line.startsWith('Life : '))).filter(line => line !== '');
    t.check(roomLines.length > 15 && roomLines.at(-1) === prompt, `the Linux build's first room has ${roomLines.length} lines to its prompt`);
    const sizes = [
        { name: 'phone', file: 'web-phone.png', viewport: { width: 360, height: 640, hasTouch: true, isMobile: true } },
        { name: '1024x768', file: 'web-1024x768.png', viewport: { width: 1024, height: 768 } },
        { name: '1920x1080', file: 'web-1920x1080.png', viewport: { width: 1920, height: 1080 } },
    ];
    for (const { name, file, viewport } of sizes) {
        const page = await open(t, context, '?seed=7', viewport);
        await t.play(page, toFirstRoom);
        await t.waitForPrompt(page);
        await drawn(t, page);
        const seen = await measure(page);
        const faults = roomInView(seen, roomLines, viewport.width);
        const cell = { width: (seen.screen.right - seen.screen.left) / seen.cols, height: (seen.screen.bottom - seen.screen.top) / seen.rows };
        if (seen.fontSize < 14) faults.push(`a font of ${seen.fontSize} px`);
        if (viewport.width >= 1024) {
            // 80 columns and 25 rows fit, and a larger font would not: the game fills the width
            // or the height.
            if (seen.cols !== 80 || seen.rows < 25) faults.push(`${seen.cols} columns, ${seen.rows} rows`);
            const filled = Math.max(80 * cell.width / seen.area.width, 25 * cell.height / seen.area.height);
            if (filled < 0.9) faults.push(`80 by 25 fill only ${(filled * 100).toFixed(0)}% of the terminal's room`);
        } else if (seen.fontSize !== 14 || seen.cols >= 80 || (seen.cols + 1) * cell.width <= seen.area.width - seen.scrollbar) {
            faults.push(`a phone gets 14 px and as many columns as fit, not ${seen.fontSize} px and ${seen.cols} columns`);
        }
        t.check(faults.length === 0, `at ${name} (${viewport.width}x${viewport.height}) the room is in view: a ${seen.fontSize} px font, `
            + `${seen.cols} columns by ${seen.rows} rows, nothing cut at the right`, faults.join('\n'));
        mkdirSync(t.screenshotFolder, { recursive: true });
        await page.screenshot({ path: join(t.screenshotFolder, file) });
        if (name === 'phone') await turnPhone(t, page, roomLines);
        await page.close();
    }
}

// The phone turned on its side: the screen is drawn again for the new columns and rows, its
// prompt still in view, and nothing cut at the right.
async function turnPhone(t, page, roomLines) {
    const before = await measure(page);
    const written = (await t.outputOf(page)).length;
    await page.setViewport({ width: 640, height: 360, hasTouch: true, isMobile: true, isLandscape: true });
    await page.waitForFunction(count => window.ombrixPage.output().length > count && window.ombrixPage.waiting(),
        { timeout: 30000 }, written).catch(() => {});
    await drawn(t, page);
    const after = await measure(page);
    const redrawn = (await t.outputOf(page)).slice(written);
    const faults = roomInView(after, [prompt], 640).filter(fault => !fault.startsWith('the room'));
    const promptRow = after.lines.find(row => row.text === prompt);
    if (!promptRow || promptRow.bottom > (after.keysTop ?? after.window.height) + 0.5) faults.push('the prompt is not in view');
    if (!redrawn.includes('Life : ') || !redrawn.endsWith(`${prompt} `)) faults.push(`redrawn: ${JSON.stringify(redrawn.slice(0, 120))}`);
    if (after.cols === before.cols && after.rows === before.rows) faults.push(`still ${after.cols} by ${after.rows}`);
    t.check(faults.length === 0 && roomLines.length > 0, `the phone turned sideways draws the room again at ${after.cols} by ${after.rows}`
        + ` (${before.cols} by ${before.rows} upright), its prompt in view`, faults.join('\n'));
}

// Touch: a tap on the terminal gives it the focus (the on-screen keyboard), and the keys play
// without any keyboard, the focus staying where it was. (Which keys each screen gets: players.mjs.)
async function touchPlay(t, context) {
    const page = await open(t, context, '?seed=7', { width: 360, height: 640, hasTouch: true, isMobile: true });
    await t.waitForPrompt(page);
    const labels = await page.$$eval('#keys button', buttons => buttons.map(button => button.textContent));
    const shown = await page.$eval('#keys', keys => !keys.hidden);
    if (!t.check(shown && JSON.stringify(labels) === JSON.stringify(['Enter']),
        `a touch screen shows the keys, at the title Enter alone: ${labels.join(' ')}`)) {
        await page.close();
        return;
    }
    await page.evaluate(() => document.activeElement.blur());
    const area = await (await page.$('.xterm-screen')).boundingBox();
    await page.touchscreen.tap(area.x + area.width / 2, area.y + area.height / 2);
    const focused = await page.evaluate(() => document.activeElement.className);
    t.check(focused.includes('xterm-helper-textarea'), 'a tap on the terminal gives the focus to its input, for the on-screen keyboard',
        `focus: ${focused}`);
    await tapKeys(t, page, ['Enter']);
    await t.play(page, ['Ann']); // the name is typed on the on-screen keyboard
    await tapKeys(t, page, ['Enter', 'N', 'Enter', 'I', 'Enter']);
    await t.waitForPrompt(page);
    const inventory = t.splitAtClears(await t.outputOf(page)).pop();
    await tapKeys(t, page, ['B', 'Enter']);
    await t.waitForPrompt(page);
    const linux = t.runLinux('linux-touch', ['--seed', '7', '--glyphs=utf8'], [...toFirstRoom, 'i', 'b']);
    const linuxScreens = t.splitAtClears(t.asTerminal(linux.output));
    const back = t.splitAtClears(await t.outputOf(page)).pop();
    const stillFocused = await page.evaluate(() => document.activeElement.className);
    // Word for word: between words, a phone's terminal may break a line that a pipe keeps whole.
    t.check(collapse(linuxScreens.at(-2)) === collapse(inventory) && collapse(linuxScreens.at(-1)).startsWith(collapse(back))
        && inventory.includes('Inventory weight')
        && stillFocused.includes('xterm-helper-textarea'),
        'the keys play as typing does: Enter, N, I and B give the Linux build\'s screens, the terminal keeps the focus',
        `inventory: ${JSON.stringify(inventory.slice(0, 200))}\nback: ${JSON.stringify(back.slice(0, 200))}\nfocus: ${stillFocused}`);
    const desktop = await open(t, context, '?seed=7', { width: 1024, height: 768 });
    t.check(await desktop.$eval('#keys', keys => keys.hidden), 'a page with a mouse and a keyboard shows no row of keys');
    await desktop.close();
    await page.close();
}

// Chromium's accessibility tree, as a screen reader gets it: the words of the nodes a reader
// reaches, the words of the live regions, and the controls with their names.
export async function accessibilityTree(page) {
    const cdp = await page.createCDPSession();
    const { nodes } = await cdp.send('Accessibility.getFullAXTree');
    await cdp.detach();
    const byId = new Map(nodes.map(node => [node.nodeId, node]));
    // An ignored node (a plain div) may hold text that is read; an ignored text is not.
    const textUnder = node => [!node.ignored && node.role?.value === 'StaticText' ? node.name?.value ?? '' : '',
        ...(node.childIds ?? []).flatMap(id => (byId.has(id) ? textUnder(byId.get(id)) : []))].filter(text => text !== '');
    const live = nodes.filter(node => !node.ignored && node.properties?.some(p => p.name === 'live' && p.value.value !== 'off')
        && !node.properties?.some(p => p.name === 'liveRegionRoot' && p.value.relatedNodes?.[0]?.backendDOMNodeId !== node.backendDOMNodeId));
    const controlRoles = new Set(['button', 'link', 'combobox', 'textbox', 'checkbox', 'radio', 'slider', 'menuitem', 'ListBox', 'listbox']);
    return {
        rows: nodes.filter(node => !node.ignored && node.role?.value === 'listitem')
            .map(node => collapse(textUnder(node).join(' '))).filter(row => row !== ''),
        live: live.map(node => collapse(textUnder(node).join(' '))),
        controls: nodes.filter(node => !node.ignored && controlRoles.has(node.role?.value))
            .map(node => ({ role: node.role.value, name: collapse(node.name?.value ?? '') })),
    };
}

// ?plain with a screen reader: after the title, a turn and the inventory, every line of the
// screen is a node of the tree, in reading order, and the new lines are in a live region.
async function screenReader(t, context) {
    const page = await open(t, context, '?plain&seed=7', { width: 1024, height: 768 });
    const stops = [
        { what: 'the title', lines: [''], words: ['Ombrix', 'Press enter to continue'] },
        { what: 'a turn', lines: ['', 'Ann', '', 'n'], words: ['Life : 10', 'You see a monster.', prompt] },
        { what: 'the inventory', lines: ['i'], words: ['Number of keys : 0 Inventory weight : 0 out of 250 Points : 0', '(B)ack to map'] },
        { what: 'back in the room', lines: ['b'], words: ['Life : 10', 'You see a monster.', prompt] },
    ];
    await t.waitForPrompt(page);
    for (const [index, { what, lines, words }] of stops.entries()) {
        if (index > 0) await t.play(page, lines);
        await t.waitForPrompt(page);
        await t.settled(page);
        // The rows reach the tree with xterm.js's next refresh.
        const screen = (await page.evaluate(() => window.ombrixPage.screen())).map(collapse).filter(line => line !== '');
        let tree = await accessibilityTree(page);
        for (const deadline = Date.now() + 5000; Date.now() < deadline && JSON.stringify(tree.rows) !== JSON.stringify(screen);) {
            await page.waitForFunction(() => new Promise(done => requestAnimationFrame(() => done(true))));
            tree = await accessibilityTree(page);
        }
        const missing = words.filter(line => !tree.rows.includes(line));
        t.check(missing.length === 0 && JSON.stringify(tree.rows) === JSON.stringify(screen) && screen.length >= 2,
            `?plain: after ${what}, the screen's ${screen.length} lines are the rows of the accessibility tree (${words.join(' / ')})`,
            `missing: ${JSON.stringify(missing)}\nscreen: ${JSON.stringify(screen)}\ntree:   ${JSON.stringify(tree.rows)}`);
        if (index > 0) {
            const announced = tree.live.join(' ');
            const news = index === 2 ? words : [words[1], prompt];
            t.check(news.every(word => announced.includes(word)), `?plain: after ${what}, its new lines are in a live region, to be announced`,
                `live regions: ${JSON.stringify(tree.live)}`);
        }
    }
    await page.close();
    // Without ?plain the pictures are not read out: the page offers the plain page instead.
    const pictures = await open(t, context, '?seed=7', { width: 1280, height: 768 }); // the bar unfolded
    await t.play(pictures, toFirstRoom);
    await t.waitForPrompt(pictures);
    const link = await pictures.$eval('#plain-switch', a => [a.textContent, a.getAttribute('href')]);
    if (!t.check(link[0] === 'Play with a screen reader' && link[1] === '/?seed=7&plain',
        'without ?plain the page links "Play with a screen reader" to the same address with ?plain', JSON.stringify(link))) {
        await pictures.close();
        return;
    }
    await Promise.all([pictures.waitForNavigation(), pictures.click('#plain-switch')]);
    const args = await pictures.evaluate(() => location.search);
    await t.waitForPrompt(pictures);
    const back = await pictures.$eval('#plain-switch', a => [a.textContent, a.getAttribute('href')]);
    t.check(args === '?seed=7&plain' && back[0] === 'Play with pictures' && back[1] === '/?seed=7',
        'the link opens the plain page, which links back to the pictures', JSON.stringify([args, ...back]));
    await pictures.close();
}

// Every control named; Tab leaves the terminal and reaches each of them, Play again too at the
// end; an empty list of saved games says so.
async function controls(t, context) {
    const page = await open(t, context, '?plain&seed=7', { width: 1280, height: 768 });
    await t.waitForPrompt(page);
    const listed = await page.$eval('#saved-games', select => [...select.options].map(option => option.textContent));
    t.check(JSON.stringify(listed) === '["none yet"]', 'with no saved game, the list says "none yet"', JSON.stringify(listed));
    await page.click('#download');
    const said = await page.$eval('#status', status => status.textContent);
    t.check(said.startsWith('No saved game yet'), 'Download with no saved game says there is none', said);

    const tabOrder = async () => {
        await page.focus('.xterm-helper-textarea');
        const reached = [];
        for (let step = 0; step < 12; step += 1) {
            await page.keyboard.press('Tab');
            const at = await page.evaluate(() => document.activeElement.id || document.activeElement.className);
            if (at.includes('xterm-helper-textarea')) break;
            reached.push(at);
        }
        return reached;
    };
    const reached = await tabOrder();
    const expected = ['plain-switch', 'saved-games', 'download', 'upload', 'hall-button', 'download-record', 'share-record', 'play-record'];
    t.check(expected.every(id => reached.includes(id)), `Tab leaves the terminal and reaches every control: ${reached.join(', ')}`);
    // The screen-reader page lists the controls in the order Tab reaches them: here, on a wide
    // window during a game, all but the Menu button (a narrow window's), Play again and Stop the
    // replay, the link named as the plain page names it.
    const inTheDocs = readFileSync(new URL('../../docs/screen-reader.md', import.meta.url), 'utf8')
        .split('\n').map(line => /^\d+\. \*\*([^*]+)\*\*/.exec(line)?.[1]).filter(Boolean);
    const listedNow = inTheDocs.filter(name => !['Menu', 'Play again', 'Stop the replay'].includes(name))
        .map(name => (name === 'Play with a screen reader' ? 'Play with pictures' : name));
    const reachedNames = await page.evaluate(ids => ids.map(id => document.getElementById(id)).filter(Boolean)
        .map(control => (control.labels?.[0]?.firstChild ?? control).textContent.trim()), reached);
    t.check(inTheDocs.length >= 8 && JSON.stringify(reachedNames) === JSON.stringify(listedNow),
        'Tab reaches the controls in the order docs/screen-reader.md lists them',
        `reached: ${reachedNames.join(', ')}; listed: ${listedNow.join(', ')}`);
    const tree = await accessibilityTree(page);
    const unnamed = tree.controls.filter(control => control.name === '');
    const names = tree.controls.map(control => `${control.role} "${control.name}"`);
    t.check(unnamed.length === 0 && ['Saved games', 'Download', 'Upload…', 'Hall of fame', 'Download record', 'Share', 'Play a record…', 'Play with pictures', 'Terminal input'].every(name =>
        tree.controls.some(control => control.name === name)), `every control has a name: ${names.join(', ')}`);

    await t.play(page, ['', 'Ann', '', 'x', '', '']); // the farewell's title and its last words
    await t.waitForEnd(page);
    const atEnd = await tabOrder();
    const againTree = await accessibilityTree(page);
    t.check(atEnd.includes('play-again') && againTree.controls.some(control => control.role === 'button' && control.name === 'Play again'),
        `at the end, Play again is a named button reached with Tab: ${atEnd.join(', ')}`);
    await page.close();
}

// ?help, ?h and ?version are the page's help, what the address takes; the version is said too.
async function pageHelp(t, context) {
    const version = t.runLinux('linux-version', ['--version'], []).output.trim();
    for (const query of ['?help', '?h', '?seed=7&version']) {
        const page = await open(t, context, query, { width: 1024, height: 768 });
        await t.waitForEnd(page);
        await t.settled(page);
        const seen = await page.evaluate(() => ({
            ending: window.ombrixPage.record.ending,
            screen: window.ombrixPage.screen().join('\n'),
            status: document.getElementById('status').textContent,
            play: document.querySelector('#status a')?.getAttribute('href'),
            again: !document.getElementById('play-again').hidden,
        }));
        const faults = [];
        if (seen.ending !== 'help' || seen.again) faults.push(`ending ${seen.ending}, play again ${seen.again}`);
        if (seen.status.includes('input has ended') || !seen.status.includes('help')) faults.push(`status: ${seen.status}`);
        for (const words of ['?seed=N', '?plain', '?glyphs=cp437', '?resume', '?help']) if (!seen.screen.includes(words)) faults.push(`no ${words}`);
        if (seen.screen.includes('--') || seen.screen.includes('Usage: ombrix')) faults.push('the command line\'s help is shown');
        if (query.includes('version') !== seen.screen.startsWith(version)) faults.push(`the version: ${seen.screen.split('\n')[0]}`);
        if (seen.play !== (query.includes('seed') ? '/?seed=7' : '/')) faults.push(`Play links to ${seen.play}`);
        t.check(faults.length === 0, `${query} shows the page's help, what the address takes, and a link to play`, faults.join('\n'));
        await page.close();
    }
}

