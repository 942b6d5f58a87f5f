// A game shared as a link, in Chromium and at a terminal: a game played in the page, shared,
// opened in a browser context of its own (nothing of the first page's storage) replays byte for
// byte, and `ombrix --replay LINK --speed 0` plays it as the downloaded record plays; Play again
// then starts a game of one's own. Damaged, oversized and foreign links are refused in the Linux
// build's words, with nothing stored or played. Called by test-web.mjs with its tools.
import { readdirSync, readFileSync } from 'node:fs';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { deflateRawSync, inflateRawSync } from 'node:zlib';
import { replayedOutput, parting, lineEntries } from './records.mjs';

const here = dirname(fileURLToPath(import.meta.url));
const session = ['', 'Ann', '', 'n', 'n', 's', 'e', 'e', 'p', '', 'e', 'e', 'e', 'p', '', 'i', 'b', 'm', 's', 'game', '',
    'm', 'l', 'game', '', 'i', 'b', 'm', 'x', '', ''];
const clickOn = (page, id) => page.$eval(`#${id}`, control => control.click()); // folded into the Menu or not
const statusOf = page => page.$eval('#status', status => status.textContent);
const encoded = bytes => Buffer.from(bytes).toString('base64url');

export async function testSharedLinks(tools) {
    const { browser } = tools;
    for (const [what, run] of [['a shared game', sharedAndReplayed], ['refused links', refusedLinks]]) {
        const context = await browser.createBrowserContext();
        try {
            await run({ ...tools, context });
        } catch (error) {
            tools.check(false, `the tests of ${what} ran to their end`, String(error && error.stack));
        } finally {
            await context.close();
        }
    }
}

async function sharedAndReplayed(tools) {
    const { context, origin, openPage, play, waitForEnd, waitForPrompt, outputOf, check, runLinux, asPiped, show } = tools;
    await context.overridePermissions(origin, ['clipboard-read', 'clipboard-write', 'clipboard-sanitized-write']);
    const page = await openPage(context, '?seed=7');
    await play(page, session);
    await waitForEnd(page);
    const played = await outputOf(page);
    await clickOn(page, 'share-record');
    await page.waitForFunction(() => document.getElementById('status').textContent.includes('link'), { timeout: 30000 });
    const said = await statusOf(page);
    const link = await page.evaluate(() => navigator.clipboard.readText());
    const at = link.indexOf('#record=');
    const record = at >= 0 ? inflateRawSync(Buffer.from(link.slice(at + '#record='.length), 'base64url')).toString('latin1') : '';
    check(said.startsWith('A link that replays this game is copied to the clipboard') && link.startsWith(`${origin}/#record=`)
        && /^[A-Za-z0-9_-]+$/.test(link.slice(at + '#record='.length)) && record.startsWith('ombrix record 1\n')
        && JSON.stringify(lineEntries(record)) === JSON.stringify(session),
    `Share copies a link to the page holding the game's record, deflated, in base64url (${link.length} characters)`,
    `${said}\n${show(link.slice(0, 200))}\n${show(record)}`);

    await clickOn(page, 'download-record');
    let file = null;
    for (let tries = 0; tries < 600 && !file; tries += 1) {
        file = readdirSync(page.downloads).find(name => name.endsWith('.rec')) ?? null;
        if (!file) await new Promise(done => setTimeout(done, 50));
    }
    const downloaded = file ? readFileSync(join(page.downloads, file), 'latin1') : null;
    check(downloaded === record, 'the link holds the record that Download record gives', show(downloaded ?? 'no download'));
    await page.close();

    // At a terminal: the whole link, and its part after the page's address, as the file plays.
    const fromFile = runLinux('linux-share-file', ['--replay', 'game.rec', '--speed', '0', '--glyphs=utf8'], [],
        { 'game.rec': Buffer.from(record, 'latin1') });
    for (const given of [link, link.slice(at)]) {
        const fromLink = runLinux('linux-share-link', ['--replay', given, '--speed', '0', '--glyphs=utf8'], []);
        check(fromLink.status === 0 && fromLink.errors === '' && fromLink.output === fromFile.output && fromLink.output === asPiped(played),
            `ombrix --replay ${given === link ? 'LINK' : '#record=…'} --speed 0 plays the page's game byte for byte as its record file`,
            `${fromLink.status} ${fromLink.errors.slice(0, 300)}\n${parting(fromLink.output, asPiped(played))}`);
    }

    // Opened where nothing of the first page is: replayed as a record chosen is.
    const elsewhere = await tools.browser.createBrowserContext();
    try {
        const opened = await openPage(elsewhere, link.slice(origin.length + 1));
        await waitForEnd(opened);
        const replayed = await replayedOutput(opened, lineEntries(record));
        const ending = await opened.evaluate(() => [window.ombrixPage.record.ending, document.getElementById('status').textContent,
            !document.getElementById('play-again').hidden]);
        check(ending[0] === 'replayed' && ending[1] === 'The replay has ended.' && ending[2] && replayed.faults.length === 0
            && replayed.marks === session.length && replayed.text === played,
        'the link opened in another browser context replays the game, byte for byte, and offers Play again',
        `${JSON.stringify(ending)}\n${replayed.faults.join('\n')}\n${parting(replayed.text, played)}`);

        // Play again: a game of one's own, and the address no longer replays on a reload.
        await opened.evaluate(() => Object.assign(window.ombrixPage.record, { ending: null, replayLines: [] }));
        await clickOn(opened, 'play-again');
        await waitForPrompt(opened);
        const fresh = async () => opened.evaluate(() => [location.hash, window.ombrixRecords.replaying(), window.ombrixPage.record.ending,
            window.ombrixPage.waiting(), window.ombrixPage.output().includes('Press enter')]);
        const again = await fresh();
        await opened.reload();
        await waitForPrompt(opened);
        const reloaded = await fresh();
        check(JSON.stringify(again) === '["",false,null,true,true]' && JSON.stringify(reloaded) === JSON.stringify(again),
            'Play again after a link\'s replay starts a new game, and the address then starts one too',
            JSON.stringify([again, reloaded]));

        // A link pasted into the address of an open page: played as a record chosen there is, once
        // the player agrees to end the game begun.
        await tools.play(opened, ['', 'Bob', '', 'n']);
        await waitForPrompt(opened);
        await opened.evaluate(() => Object.assign(window.ombrixPage.record, { ending: null, replayLines: [] }));
        await opened.evaluate(hash => { location.hash = hash; }, link.slice(at));
        await opened.waitForFunction(() => document.getElementById('end-game-dialog').open, { timeout: 30000 });
        await opened.click('#end-game-dialog button[value="end"]');
        await waitForEnd(opened);
        const pasted = await replayedOutput(opened, lineEntries(record));
        const pastedEnding = await opened.evaluate(() => window.ombrixPage.record.ending);
        check(pastedEnding === 'replayed' && pasted.faults.length === 0 && pasted.text === played,
            'a link pasted into an open page\'s address replays the game once the game begun is ended',
            `${pastedEnding}\n${pasted.faults.join('\n')}\n${parting(pasted.text, played)}`);
        await opened.close();
    } finally {
        await elsewhere.close();
    }
}

// Each link opened in a page of its own: refused above the terminal with the words the Linux
// build says after the link's name, nothing played, recorded or stored.
async function refusedLinks(tools) {
    const { context, openPage, check, runLinux, waitForEnd } = tools;
    const record = readFileSync(join(here, 'windows-game.rec'));
    const good = encoded(deflateRawSync(record));
    const over = Buffer.concat([record.subarray(0, record.indexOf('\nline') + 1),
        Buffer.from(`line 0 ${'x'.repeat(1000)}\n`.repeat(66))]);
    // A link whose last letter leaves bits over: the same bytes, but no strict base64url.
    const levels = [9, 8, 7, 6, 5, 4, 3, 2, 1].map(level => encoded(deflateRawSync(record, { level })));
    const uneven = levels.find(text => text.length % 4 !== 0);
    const alphabet = 'ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_';
    const bitsOver = `${uneven.slice(0, -1)}${alphabet[alphabet.indexOf(uneven.at(-1)) ^ 1]}`;
    const cases = [
        ['a letter of base64 that base64url has not', `${good.slice(0, 20)}+${good.slice(21)}`],
        ['bits left over after its last byte', bitsOver],
        ['cut-short deflated data', encoded(deflateRawSync(record).subarray(0, 200))],
        ['no deflated data at all', encoded(record)],
        ['a record over 64 KiB', encoded(deflateRawSync(over))],
        ['1 MiB of zeros deflated to a few KiB', encoded(deflateRawSync(Buffer.alloc(1024 * 1024)))],
        ['over 64 KiB before inflating', 'A'.repeat(90000)],
        ['foreign text', encoded(deflateRawSync(Buffer.from('<html>a page</html>\n')))],
    ];
    for (const [what, text] of cases) {
        const linux = runLinux('linux-share-refused', ['--replay', `#record=${text}`, '--speed', '0'], []);
        const words = linux.errors.replace(`ombrix: cannot replay #record=${text}: `, '').trim();
        const page = await openPage(context, `#record=${text}`);
        await waitForEnd(page);
        const seen = await page.evaluate(async () => [window.ombrixPage.record.ending, document.getElementById('status').textContent,
            window.ombrixPage.output(), window.ombrixRecords.downloadable() === null,
            [...await window.ombrixStorage.list('/saves'), ...await window.ombrixStorage.list('/kept'), ...await window.ombrixStorage.list('/hall')]]);
        check(linux.status === 2 && linux.output === '' && linux.errors.split('\n').length === 2 && words !== linux.errors.trim()
            && seen[0] === 'replay refused' && seen[1] === `ombrix: cannot replay the link: ${words}` && seen[2] === '' && seen[3]
            && seen[4].length === 0,
        `a link with ${what} is refused in the page and by ombrix --replay (status 2) alike: ${JSON.stringify(words)}`,
        `${linux.status} ${linux.errors.slice(0, 300)}\n${JSON.stringify(seen).slice(0, 600)}`);
        await page.close();
    }
}
