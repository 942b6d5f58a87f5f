// The page's storage in Chromium: two pages of one browser keep each other's saves; an upload
// asks before it replaces a saved game, and gets .sav; a name that leaves the saves folder is
// refused; a game in progress survives a closed or reloaded page, and a game that ended leaves
// nothing to offer; storage that refuses stops nothing. Called by test-web.mjs with its tools.
import { existsSync, mkdirSync, readFileSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';

export async function testStorage(tools) {
    const { browser, runLinux } = tools;
    const base = runLinux('linux-storage', ['--seed', '7', '--glyphs=utf8'], [...walkToFight, 'm', 's', 'base', '', 'm', 'x', '']);
    const lines = readFileSync(join(base.cwd, 'base.sav')).toString('latin1').split('\r\n');
    // Line 6 is the life, lines 3 to 5 the row, the column and the keys.
    const edited = changes => Buffer.from(lines.map((line, i) => changes[i + 1] ?? line).join('\r\n'), 'latin1');
    const files = { base: Buffer.from(lines.join('\r\n'), 'latin1'), dying: edited({ 6: '1' }), winning: edited({ 3: '9', 4: '8', 5: '10' }) };

    for (const [what, run] of [['two pages', twoPages], ['a page back in front', backInFront], ['uploads', uploads],
        ['names', names], ['kept games', keptGames], ['one claim', oneClaim], ['refusing storage', refusingStorage]]) {
        const context = await browser.createBrowserContext();
        try {
            await run({ ...tools, context, files });
        } catch (error) {
            tools.check(false, `the storage tests of ${what} ran to their end`, String(error && error.stack));
        } finally {
            await context.close();
        }
    }
}

// From the title to a room with a diamond and an emerald carried and a life lost in a fight.
const walkToFight = ['', 'Ann', '', 'n', 'n', 's', 'e', 'e', 'p', '', 'e', 'e', 'e', 'p', '', 'i', 'b',
    'w', 'w', 'w', 'w', 'w', 'f', 'y', 'n'];

const lastScreen = (tools, page) => tools.outputOf(page).then(text => tools.splitAtClears(text).pop());
// The saved games listed ("none yet" is no saved game).
const listed = page => page.$$eval('#saved-games option', options => options.map(option => option.value).filter(name => name !== ''));
const statusOf = page => page.$eval('#status', status => status.textContent);
// The list once it holds `names`, or as it is after the deadline.
async function listedOnce(page, names) {
    await page.waitForFunction(wanted => {
        const shown = [...document.querySelectorAll('#saved-games option')].map(option => option.value);
        return wanted.every(name => shown.includes(name));
    }, { timeout: 30000 }, names).catch(() => {});
    return listed(page);
}
// The bytes the Download button gives, each time into a folder of its own.
async function downloaded(page, name) {
    const folder = join(page.downloads, `${name}-${Math.random().toString(36).slice(2)}`);
    mkdirSync(folder);
    const cdp = await page.createCDPSession();
    await cdp.send('Page.setDownloadBehavior', { behavior: 'allow', downloadPath: folder });
    await page.select('#saved-games', name);
    await page.$eval('#download', button => button.click()); // folded into the Menu at this width
    const path = join(folder, name);
    for (let tries = 0; tries < 200 && !existsSync(path); tries += 1) await new Promise(done => setTimeout(done, 50));
    return existsSync(path) ? readFileSync(path) : Buffer.alloc(0);
}

// The game is kept as the program waits for the player, and written while the player reads: a
// page closed at once would lose this last answer (the one before it is kept).
const keptNow = page => page.evaluate(() => window.ombrixStorage.keptNow());

const offered = text => text.includes('A game was kept when Ombrix was stopped');

async function twoPages(tools) {
    const { context, openPage, play, waitForPrompt, outputOf, check, show } = tools;
    const tabA = await openPage(context, '?seed=7');
    await waitForPrompt(tabA);
    const tabB = await openPage(context, '?seed=7');
    await play(tabB, ['', 'Bob', '', 'n', 'm', 's', 'from-tab-b', '']);
    await waitForPrompt(tabB);
    await tabA.bringToFront(); // the player turns to tab A; a page in the background draws nothing
    await play(tabA, ['', 'Ann', '', 'n', 'm', 's', 'from-tab-a', '']);
    await waitForPrompt(tabA);
    const both = ['from-tab-a.sav', 'from-tab-b.sav'];
    check(JSON.stringify(await listedOnce(tabA, both)) === JSON.stringify(both),
        'a page lists the saves made in another page since it opened', `listed: ${await listed(tabA)}`);

    const tabC = await openPage(context, '?seed=7');
    await waitForPrompt(tabC);
    const cFirst = await outputOf(tabC);
    const cList = await listedOnce(tabC, both);
    check(JSON.stringify(cList) === JSON.stringify(both) && !offered(cFirst),
        'tab A opens, tab B saves from-tab-b, tab A saves from-tab-a: a third tab lists both, and offers neither open tab\'s game',
        `listed: ${JSON.stringify(cList)}\nfirst screen: ${show(cFirst)}`);
    await play(tabC, ['', 'Cy', '', 'l', 'from-tab-b', '']);
    await waitForPrompt(tabC);
    const cOutput = await outputOf(tabC);
    check(cOutput.includes('Loaded') && (await lastScreen(tools, tabC)).includes('Bob do you wish to'),
        'the third tab loads from-tab-b: Bob\'s game', show(cOutput.slice(-300)));

    // Tab A opened before from-tab-b was saved, and loads it from what is stored now.
    await tabA.bringToFront();
    await play(tabA, ['m', 'l', 'from-tab-b', '']);
    await waitForPrompt(tabA);
    check((await outputOf(tabA)).includes('Loaded') && (await lastScreen(tools, tabA)).includes('Bob do you wish to'),
        'tab A, open since before the save, loads from-tab-b');

    // Tab A closed: its game is offered, alone, to a new tab; B's and C's go on in their tabs.
    await keptNow(tabA);
    await tabA.close();
    const tabD = await openPage(context, '?seed=7');
    await waitForPrompt(tabD);
    const dFirst = await outputOf(tabD);
    check(offered(dFirst) && !dFirst.includes(' of ') && dFirst.includes('Bob, life 10, keys 0'),
        'a tab closed mid-game: a new tab offers its game alone, not those of the tabs still open', show(dFirst));
    await tabB.bringToFront();
    await play(tabB, ['i', 'b']);
    await waitForPrompt(tabB);
    check((await lastScreen(tools, tabB)).includes('Bob do you wish to'), 'tab B plays on, its game never offered elsewhere');
    for (const page of [tabB, tabC, tabD]) await page.close();
}

// A page that hears nothing from the others (no BroadcastChannel, as in an older browser, or a
// message lost) still lists what they saved once the player turns back to it.
async function backInFront(tools) {
    const { context, openPage, play, waitForPrompt, check } = tools;
    const deaf = await openPage(context, '?seed=7');
    await deaf.evaluateOnNewDocument(() => {
        delete window.BroadcastChannel;
    });
    await deaf.reload();
    await waitForPrompt(deaf);
    const other = await openPage(context, '?seed=7');
    await other.bringToFront();
    await play(other, ['', 'Bob', '', 'n', 'm', 's', 'while-away', '']);
    await waitForPrompt(other);
    const meanwhile = await listed(deaf);
    const hidden = await deaf.evaluate(() => document.hidden);
    await deaf.bringToFront();
    const back = await listedOnce(deaf, ['while-away.sav']);
    check(hidden && !meanwhile.includes('while-away.sav') && back.includes('while-away.sav'),
        'a page that hears nothing from the others lists their saves once it is in front again',
        `hidden meanwhile: ${hidden}; listed meanwhile: ${meanwhile}; once in front: ${back}`);
    await other.close();
    await deaf.close();
}

// Uploads a file and waits for the page's answer in its status line.
async function uploadAnd(page, path, answer = null) {
    const before = await statusOf(page);
    const input = await page.$('#upload-file');
    await input.uploadFile(path);
    if (answer !== null) {
        await page.waitForSelector('#replace-dialog[open]', { timeout: 30000 });
        const question = await page.$eval('#replace-question', text => text.textContent);
        await page.click(`#replace-dialog button[value="${answer}"]`);
        await page.waitForFunction(old => document.getElementById('status').textContent !== old, { timeout: 30000 }, before);
        return { question, status: await statusOf(page) };
    }
    await page.waitForFunction(old => document.getElementById('status').textContent !== old, { timeout: 30000 }, before);
    return { question: null, status: await statusOf(page), dialogOpen: await page.$('#replace-dialog[open]') !== null };
}

async function uploads(tools) {
    const { context, openPage, play, waitForPrompt, outputOf, check, files, work } = tools;
    const folder = name => {
        const path = join(work, `uploads-${name}`);
        mkdirSync(path, { recursive: true });
        return path;
    };
    const first = join(folder('one'), 'mygame.sav');
    const second = join(folder('two'), 'mygame.sav');
    writeFileSync(first, files.base);
    writeFileSync(second, files.dying);
    const page = await openPage(context, '?seed=7');
    await waitForPrompt(page);
    const fresh = await uploadAnd(page, first);
    check(!fresh.dialogOpen && fresh.status === 'mygame.sav is kept: load it from the game menu as "mygame".',
        'an upload of a new name is kept without a question', JSON.stringify(fresh));

    const question = 'A saved game named mygame is already there. Replace it?';
    const kept = await uploadAnd(page, second, 'keep');
    const afterKeep = await downloaded(page, 'mygame.sav');
    check(kept.question === question && afterKeep.equals(files.base) && kept.status.includes('not uploaded'),
        'an upload over a saved game asks first; "Keep the saved game" leaves it as it was', JSON.stringify(kept));
    const replaced = await uploadAnd(page, second, 'replace');
    const afterReplace = await downloaded(page, 'mygame.sav');
    check(replaced.question === question && afterReplace.equals(files.dying) && replaced.status.includes('is kept'),
        'asked again, "Replace" replaces it', JSON.stringify(replaced));

    // The game's names are at most 255 bytes of UTF-8 (with .sav), whatever their characters:
    // 126 two-byte letters and .sav are 256 bytes, though only 130 characters, and are refused;
    // one byte less is kept.
    const wide = join(folder('wide'), '\u00e9'.repeat(126));
    writeFileSync(wide, files.base);
    const tooWide = await uploadAnd(page, wide);
    check(tooWide.status === `${'\u00e9'.repeat(126)} cannot be kept: the game could not load a saved game of that name.`
        && !(await listed(page)).some(name => name.startsWith('\u00e9')),
    'an upload whose name with .sav is 256 bytes of UTF-8 (130 characters) is refused, and nothing is kept', JSON.stringify(tooWide));
    const widest = join(folder('widest'), `${'\u00e9'.repeat(125)}a`);
    writeFileSync(widest, files.base);
    const fits = await uploadAnd(page, widest);
    check(fits.status.endsWith('is kept: load it from the game menu as "' + '\u00e9'.repeat(125) + 'a".')
        && (await listed(page)).includes(`${'\u00e9'.repeat(125)}a.sav`),
    'one of 255 bytes is kept', JSON.stringify(fits));

    // A name without .sav gets it, and loads as the page says.
    const bare = join(folder('three'), 'plain-name');
    writeFileSync(bare, files.base);
    const unsuffixed = await uploadAnd(page, bare);
    const names = await listed(page);
    check(unsuffixed.status === 'plain-name.sav is kept: load it from the game menu as "plain-name".'
        && names.includes('plain-name.sav') && !names.includes('plain-name'),
    'an upload without .sav is kept with .sav added, and listed so', `${JSON.stringify(unsuffixed)}\nlisted: ${names}`);
    await play(page, ['', 'Cy', '', 'l', 'plain-name', '']);
    await waitForPrompt(page);
    check((await outputOf(page)).includes('Loaded') && (await lastScreen(tools, page)).includes('Ann do you wish to'),
        'it loads as "plain-name"');
    await page.close();
}

// Names that leave the saves folder, or are too long: refused in the words Linux gives a name
// whose folder does not exist, or that is too long; and nothing is kept under them.
async function names(tools) {
    const { context, openPage, play, waitForPrompt, outputOf, check, runLinux, show } = tools;
    const long = 'a'.repeat(300);
    const linux = runLinux('linux-names', ['--seed', '7', '--glyphs=utf8'],
        ['', 'Ann', '', 'n', 'm', 's', 'nofolder/outside', '', 'm', 's', long, '', 'm', 'x', '']);
    const missing = 'Could not save nofolder/outside.sav: No such file or directory';
    const tooLong = `Could not save ${long}.sav: File name too long`;
    check(linux.output.includes(missing) && linux.output.includes(tooLong), 'the Linux build refuses a missing folder and a long name');
    const cases = [
        ['../outside', 'Could not save ../outside.sav: No such file or directory'],
        ['/outside', 'Could not save /outside.sav: No such file or directory'],
        ['../../saves/../x', 'Could not save ../../saves/../x.sav: No such file or directory'],
        ['nofolder/outside', missing],
        [long, tooLong],
    ];
    const page = await openPage(context, '?seed=7');
    await play(page, ['', 'Ann', '', 'n']);
    // The page's terminal breaks a line too long for it, between words where it can: the words
    // are compared, not where the lines end.
    const words = text => text.replace(/\s+/g, '');
    for (const [name, refusal] of cases) {
        const before = (await outputOf(page)).length;
        await play(page, ['m', 's', name]);
        await waitForPrompt(page);
        const answer = (await outputOf(page)).slice(before);
        const from = answer.lastIndexOf('Could not save');
        const said = from < 0 ? answer : answer.slice(from, answer.indexOf('Press enter to continue', from));
        check(words(said) === words(refusal) && !answer.includes('Saved'), `a save named ${show(name.slice(0, 20))} is refused: ${show(refusal.slice(0, 60))}`,
            `page: ${show(said)}`);
        await play(page, ['']);
    }
    await play(page, ['m', 'l', '../outside', '']);
    await waitForPrompt(page);
    const loaded = await outputOf(page);
    check(loaded.includes('Could not load ../outside.sav: No such file or directory'), 'and nothing is there to load', show(loaded.slice(-200)));
    check((await listed(page)).length === 0, 'and nothing is listed');
    await page.close();
}

// Closed, reloaded: the game is offered and goes on where it was, byte for byte; a game that
// ended leaves nothing, which ?resume then says.
async function keptGames(tools) {
    const { context, openPage, play, waitForPrompt, waitForEnd, outputOf, check, show, files, work } = tools;
    const first = await openPage(context, '?seed=7');
    await play(first, [...walkToFight, 'i']);
    await waitForPrompt(first);
    const inventory = await lastScreen(tools, first);
    await play(first, ['b', 'm', 's', 'before', '']);
    await waitForPrompt(first);
    const room = await lastScreen(tools, first);
    check(room.includes('Life : 9') && inventory.includes('diamond') && inventory.includes('emerald'),
        'the game to keep has a life lost and items carried', show(`${room}\n${inventory}`));
    await keptNow(first);
    await first.close();

    const second = await openPage(context, '?seed=7');
    await waitForPrompt(second);
    const offer = await lastScreen(tools, second);
    check(offered(offer) && offer.includes('    Ann, life 9, keys 0') && offer.endsWith('Resume this game? y/n : '),
        'a page opened after one closed mid-game offers its game, as the terminal does', show(offer));
    await play(second, ['y']);
    await waitForPrompt(second);
    const resumedRoom = await lastScreen(tools, second);
    await play(second, ['i']);
    await waitForPrompt(second);
    const resumedInventory = await lastScreen(tools, second);
    check(resumedRoom === room && resumedInventory === inventory, 'Y plays on in the same room, with the same life and inventory',
        `room:      ${show(resumedRoom)}\nresumed:   ${show(room)}`);

    // Another page while this one plays: nothing to offer (the game resumed is this page's now).
    const third = await openPage(context, '?seed=7');
    await waitForPrompt(third);
    check(!offered(await outputOf(third)), 'the resumed game is offered to no other page');
    await third.close();

    await play(second, ['b', 'm', 's', 'after', '']);
    await waitForPrompt(second);
    const before = await downloaded(second, 'before.sav');
    const after = await downloaded(second, 'after.sav');
    check(before.length > 0 && before.equals(after), 'a game saved before the page closed and the resumed game saved again are the same bytes',
        `${before.length} and ${after.length} bytes`);
    await play(second, ['m', 'x', '']);
    await tools.endInput(second).catch(() => {});
    await waitForEnd(second);
    await noneToResume(tools, 'a game left by Exit leaves nothing to offer');
    await second.close();

    // Reloaded: the same, with ?resume, which plays the newest kept game at once.
    const reloaded = await openPage(context, '?seed=7');
    await play(reloaded, walkToFight);
    await waitForPrompt(reloaded);
    await keptNow(reloaded);
    await reloaded.reload();
    await waitForPrompt(reloaded);
    const offerAgain = await lastScreen(tools, reloaded);
    check(offered(offerAgain) && offerAgain.includes('Ann, life 9, keys 0'), 'a reloaded page offers the game it had', show(offerAgain));
    await reloaded.goto(`${reloaded.url().split('?')[0]}?resume`);
    await waitForPrompt(reloaded);
    const resumedAtOnce = await lastScreen(tools, reloaded);
    check(resumedAtOnce === room, '?resume plays the kept game at once, in its room', show(resumedAtOnce));
    await play(reloaded, ['m', 'x', '']);
    await tools.endInput(reloaded).catch(() => {});
    await waitForEnd(reloaded);
    await reloaded.close();

    // Dead and won, as the uploaded games of test-web.mjs die and win: nothing left to offer.
    for (const [name, player, ending] of [['dying', ['f', 'y'], 'dead'], ['winning', [''], 'won']]) {
        const file = join(work, `kept-${name}`, `${name}.sav`);
        mkdirSync(join(work, `kept-${name}`), { recursive: true });
        writeFileSync(file, files[name]);
        const page = await openPage(context, '?seed=7');
        await waitForPrompt(page);
        await uploadAnd(page, file);
        await play(page, ['', 'Bob', '', 'l', name, '', ...player]);
        await waitForEnd(page);
        const ended = await page.evaluate(() => window.ombrixPage.record.ending);
        check(ended === ending, `the ${name} game ends ${ending}`, ended);
        await noneToResume(tools, `a game ${ending === 'dead' ? 'lost' : 'won'} leaves nothing to offer`);
        await page.close();
    }
}

// A tab closed mid-game, then two tabs that both offer its game: Y in both at once plays it in
// one alone, which claims it in one storage transaction; the other says it is played elsewhere
// and goes on to a new game. Closed in turn, they leave the game kept once, not twice.
async function oneClaim(tools) {
    const { context, openPage, play, waitForPrompt, outputOf, check, show } = tools;
    const first = await openPage(context, '?seed=7');
    await play(first, ['', 'Ann', '', 'n']);
    await waitForPrompt(first);
    await keptNow(first);
    await first.close();
    const tabs = [await openPage(context, '?seed=7'), await openPage(context, '?seed=7')];
    for (const tab of tabs) {
        await tab.bringToFront();
        await waitForPrompt(tab);
    }
    const offers = await Promise.all(tabs.map(tab => lastScreen(tools, tab)));
    check(offers.every(offer => offered(offer) && offer.includes('Ann, life 10')), 'two tabs opened after one closed both offer its game',
        offers.map(show).join('\n'));
    for (const tab of tabs) await play(tab, ['y']); // the second without waiting for the first
    const screens = [];
    for (const tab of tabs) {
        await tab.bringToFront();
        await waitForPrompt(tab);
        screens.push(await lastScreen(tools, tab));
    }
    const playing = tabs.filter((tab, i) => screens[i].includes('Ann do you wish to'));
    const refused = tabs.filter((tab, i) => screens[i].includes('Sorry, this game is being played elsewhere.'));
    check(playing.length === 1 && refused.length === 1, 'Y in both tabs plays the game in one; the other says it is played elsewhere',
        screens.map(show).join('\n----\n'));
    if (playing.length !== 1 || refused.length !== 1) {
        for (const tab of tabs) await tab.close();
        return;
    }
    await refused[0].bringToFront();
    await play(refused[0], ['']);
    await waitForPrompt(refused[0]);
    check((await outputOf(refused[0])).endsWith('Press enter to continue'), 'and moves on to a new game', show((await outputOf(refused[0])).slice(-200)));
    await playing[0].bringToFront();
    await play(playing[0], ['i']);
    await waitForPrompt(playing[0]);
    await keptNow(playing[0]);
    for (const tab of tabs) await tab.close();
    const last = await openPage(context, '?seed=7');
    await waitForPrompt(last);
    const offer = await lastScreen(tools, last);
    check(offered(offer) && !offer.includes(' of ') && offer.includes('Ann, life 10'), 'the game is kept once, not twice', show(offer));
    await last.close();
}

async function noneToResume(tools, what) {
    const page = await tools.openPage(tools.context, '?resume');
    await tools.waitForPrompt(page); // or the end, as it should be
    const said = await page.evaluate(() => [window.ombrixPage.record.ending, window.ombrixPage.errors()]);
    tools.check(said[0] === 'failed' && said[1] === 'ombrix: no kept game to resume in /kept\n', what, JSON.stringify(said));
    await page.close();
}

// No IndexedDB at all (a private window of some browsers), then a full quota: the page says once
// that games cannot be kept, and the game plays on.
async function refusingStorage(tools) {
    const { context, openPage, play, waitForPrompt, outputOf, check, show } = tools;
    const notice = page => page.evaluate(() => {
        const shown = document.getElementById('storage-notice');
        return { hidden: shown.hidden, text: shown.textContent };
    });
    const noStorage = await openPage(context, '?seed=7');
    await noStorage.evaluateOnNewDocument(() => {
        IDBFactory.prototype.open = () => {
            throw new DOMException('The user denied permission to access the database.', 'SecurityError');
        };
    });
    await noStorage.reload();
    await play(noStorage, ['', 'Ann', '', 'n', 'e', 'm', 's', 'here', '']);
    await waitForPrompt(noStorage);
    const said = await notice(noStorage);
    check(!said.hidden && said.text.startsWith('Games cannot be kept in this browser') && said.text.split('Games cannot').length === 2
        && (await outputOf(noStorage)).includes('Saved') && (await lastScreen(tools, noStorage)).includes('Ann do you wish to')
        && (await listed(noStorage)).includes('here.sav'),
    'with no storage the page says once that games cannot be kept, and plays on; a save lasts while the page is open',
    JSON.stringify(said));
    await noStorage.close();

    const full = await openPage(context, '?seed=7');
    await waitForPrompt(full);
    const origin = new URL(full.url()).origin;
    const cdp = await full.createCDPSession();
    await cdp.send('Storage.overrideQuotaForOrigin', { origin, quotaSize: 1 });
    await full.reload();
    await play(full, ['', 'Ann', '', 'n', 'e', 'w', 'm', 's', 'here']);
    await waitForPrompt(full);
    const fullOutput = await outputOf(full);
    const fullNotice = await notice(full);
    check(!fullNotice.hidden && fullNotice.text.startsWith('Games cannot be kept in this browser')
        && fullOutput.split('\r\n').slice(-2)[0].endsWith('Could not save here.sav: No space left on device'),
    'with a full quota the page says once that games cannot be kept, plays on, and a save says why it failed',
    `${JSON.stringify(fullNotice)}\n${show(fullOutput.slice(-200))}`);
    await cdp.send('Storage.overrideQuotaForOrigin', { origin });
    await full.close();
}
