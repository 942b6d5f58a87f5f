// The page: the program's terminal (xterm.js) sized to the window, with a row of keys on a touch
// screen and a screen reader's view of it in ?plain; its standard streams, its saved games kept
// in the browser (web/storage.js), their download and upload, and a new game once one has ended;
// the hall of fame (web/hall.js), and each game's record, downloaded or played (web/records.js),
// or shared as a link that plays it (web/share.js).
// Options in the address are the program's command line: ?seed=7 is --seed=7, ?plain is --plain.
'use strict';

(() => {
    const storage = window.ombrixStorage;
    const records = window.ombrixRecords;
    const hall = window.ombrixHall;
    const share = window.ombrixShare;
    const savesFolder = '/saves'; // the program's working folder
    const designedColumns = 80;
    const designedRows = 25;
    const largestFont = 96; // px: as large as 80 columns and 25 rows fit
    const smallestFont = 14;
    const smallestFontWhenShort = 12; // a phone held sideways: its room from life line to prompt
    const largestSavedGame = 64 * 1024; // bytes, as the program loads them
    const encoder = new TextEncoder();

    // Code page 437 above 127, for ?glyphs=cp437: the page's terminal then shows the bytes as a
    // console of that code page would.
    const cp437High =
        'ÇüéâäàåçêëèïîìÄÅÉæÆôöòûùÿÖÜ¢£¥₧ƒáíóúñÑªº¿⌐¬½¼¡«»░▒▓│┤╡╢╖╕╣║╗╝╜╛┐' +
        '└┴┬├─┼╞╟╚╔╩╦╠═╬╧╨╤╥╙╘╒╓╫╪┘┌█▄▌▐▀αßΓπΣσµτΦΘΩδ∞φε∩≡±≥≤⌠⌡÷≈°∙·√ⁿ²■\u00A0';

    let term = null; // the page's terminal, once xterm.js has loaded
    let titleAsked = null; // a window title something written asked the terminal for (none should)

    // Characters that show nothing or turn the text after them around: the game's own ranges
    // (src/core/CharacterWidths.cpp), shown as <U+202E>.
    const hiddenOrReordering = /[\u00AD\u034F\u061C\u115F\u1160\u17B4\u17B5\u180B-\u180F\u200B-\u200F\u202A-\u202E\u2060-\u206F\u3164\uFE00-\uFE0F\uFEFF\uFFA0\uFFF0-\uFFFB\u{13430}-\u{13438}\u{1BCA0}-\u{1BCA3}\u{1D173}-\u{1D17A}\u{E0000}-\u{E0FFF}]/u;

    // The one door for words from outside (a pasted line, the program's standard error) into
    // the terminal, as the game's visibleText: control characters as `cat -v` writes them (^[,
    // ^?, M-^[), so that no escape sequence retitles, colours or clears anything.
    function visibleText(text) {
        let shown = '';
        for (const ch of text) {
            const code = ch.codePointAt(0);
            if (code < 0x20 || code === 0x7f) shown += `^${code === 0x7f ? '?' : String.fromCharCode(code + 0x40)}`;
            else if (code >= 0x80 && code < 0xa0) shown += `M-^${String.fromCharCode(code - 0x40)}`;
            else if (hiddenOrReordering.test(ch)) shown += `<U+${code.toString(16).toUpperCase().padStart(4, '0')}>`;
            else shown += ch;
        }
        return shown;
    }
    // The same, line by line: the line ends stay.
    const visibleLines = text => text.split('\n').map(visibleText).join('\n');

    // ?plain is for a screen reader: the terminal's rows are then given to it, and each new
    // line is announced (xterm.js's screen-reader mode).
    const plainText = () => commandLineFromAddress(location.search).includes('--plain');

    function setUpTerminal() {
        term = new Terminal({
            cols: designedColumns,
            rows: designedRows,
            convertEol: true, // a line feed alone starts a new line, as a terminal's output does
            scrollback: 1000,
            fontFamily: 'monospace',
            fontSize: smallestFont,
            cursorBlink: true,
            screenReaderMode: plainText(),
        });
        term.open(document.getElementById('terminal'));
        // The scroll area is no Tab stop (a screen reader has no name to give it); the mouse
        // wheel and the rows of ?plain reach what scrolled away.
        const viewport = term.element.querySelector('.xterm-viewport');
        viewport.tabIndex = -1;
        // Its scroll bar beside the text, not over the last column, now that the terminal is
        // centred.
        term.element.style.paddingRight = `${viewport.offsetWidth - viewport.clientWidth}px`;
        if (plainText()) setUpScreenLog();
        // Tab leaves the terminal for the page's controls; the game has no use for it.
        term.attachCustomKeyEventHandler(event => event.key !== 'Tab');
        let fitting = false;
        const refit = () => {
            if (fitting) return;
            fitting = true;
            requestAnimationFrame(() => {
                fitting = false;
                fitToWindow();
            });
        };
        // The window, its orientation, the bar above as it wraps, the keys below: whatever
        // changes the terminal's room.
        new ResizeObserver(refit).observe(document.getElementById('terminal'));
        setUpTouch(refit);
        fitToWindow();
        term.onData(typing);
        term.onTitleChange(title => { titleAsked = title; });
        // The program draws its screen again at the new size, then waits on.
        term.onResize(() => {
            resized = true;
            wakeReader();
        });
    }

    // The largest font at which the game's 80 columns and 25 rows fit; where even 80 columns do
    // not fit at 14 px (a phone), 14 px and as many columns as fit, which the program learns and
    // wraps its lines to (12 px on a short window, a phone held sideways, for the room's rows).
    // The rows are all that fit, so the prompt is in view.
    function fitToWindow() {
        const smallest = window.innerHeight <= 480 && window.innerWidth > window.innerHeight ? smallestFontWhenShort : smallestFont;
        const fits = size => {
            if (term.options.fontSize !== size) term.options.fontSize = size;
            const room = roomAtThisFont();
            return room !== null && room.cols >= designedColumns && room.rows >= designedRows;
        };
        let room = roomAtThisFont();
        if (!room) return; // the page is not laid out (hidden)
        // Text scales with its font: a first guess from this one, then a size at a time.
        const guess = Math.floor(term.options.fontSize * Math.min(room.cols / designedColumns, room.rows / designedRows));
        let size = Math.max(smallest, Math.min(largestFont, guess));
        while (size > smallest && !fits(size)) size -= 1;
        while (size < largestFont && fits(size + 1)) size += 1;
        fits(size);
        room = roomAtThisFont();
        const cols = Math.max(1, Math.min(designedColumns, room.cols));
        const rows = Math.max(1, room.rows);
        if (cols !== term.cols || rows !== term.rows) term.resize(cols, rows);
    }

    // The columns and rows that fit the terminal's box at its font. (xterm.js's fit add-on keeps
    // room for a scroll bar that a touch screen draws over the text: two columns of a phone.)
    function roomAtThisFont() {
        const cell = term._core._renderService.dimensions.css.cell; // no public way to this size
        const area = term.element.parentElement;
        const style = getComputedStyle(area);
        const width = area.clientWidth - parseFloat(style.paddingLeft) - parseFloat(style.paddingRight);
        const height = area.clientHeight - parseFloat(style.paddingTop) - parseFloat(style.paddingBottom);
        const viewport = term.element.querySelector('.xterm-viewport');
        const scrollBar = viewport.offsetWidth - viewport.clientWidth;
        if (!cell.width || !cell.height || width <= 0 || height <= 0) return null;
        return { cols: Math.floor((width - scrollBar) / cell.width), rows: Math.floor(height / cell.height) };
    }

    // On a touch screen the keys of what the game asks type it, without the on-screen keyboard
    // (which a tap on the terminal brings up, as does the Keyboard key where words are asked:
    // xterm.js gives its input the focus). The program says what it waits for
    // (src/platform/web/Streams.cpp): the letters of a choice, a number, words or Enter alone;
    // Enter is always there.
    const keysPanel = document.getElementById('keys');
    const awaitedKinds = { enter: 0, letter: 1, number: 2, words: 3 }; // the program's numbers
    let awaited = { kind: awaitedKinds.enter, letters: '' };
    const digits = ['1', '2', '3', '4', '5', '6', '7', '8', '9', '0'];
    function touchKey(label, name, action) {
        const button = document.createElement('button');
        button.type = 'button';
        button.textContent = label;
        button.setAttribute('aria-label', name);
        // The terminal keeps the focus, so the on-screen keyboard stays as it is.
        button.addEventListener('pointerdown', event => event.preventDefault());
        button.addEventListener('mousedown', event => event.preventDefault());
        button.addEventListener('click', action);
        return button;
    }
    function awaits(kind, letters) {
        if (kind === awaited.kind && letters === awaited.letters) return;
        awaited = { kind, letters };
        if (term) showOfferedKeys();
    }
    function showOfferedKeys() {
        const { kind, letters } = awaited;
        const types = text => () => typing(text);
        const keys = kind === awaitedKinds.letter ? [...letters].map(letter => touchKey(letter, `Type ${letter}`, types(letter.toLowerCase())))
            : kind === awaitedKinds.number ? digits.map(digit => touchKey(digit, `Type ${digit}`, types(digit)))
                : kind === awaitedKinds.words ? [touchKey('\u2328', 'Keyboard', () => term.focus())] : [];
        const enter = touchKey('Enter', 'Enter', types('\r'));
        enter.classList.add('enter');
        keysPanel.replaceChildren(...keys, enter);
    }
    function setUpTouch(refit) {
        showOfferedKeys();
        const touch = window.matchMedia('(any-pointer: coarse)');
        const showKeys = () => {
            keysPanel.hidden = !touch.matches;
            refit();
        };
        touch.addEventListener('change', showKeys);
        keysPanel.hidden = !touch.matches;
    }

    // ?plain: each new screen, whole and in reading order, in a log of the page's own that a
    // screen reader reads out (xterm.js's own announcements give up past 20 lines). A screen is
    // what the program wrote since it last waited for the player.
    let screenLog = null;
    let unannounced = '';
    const screenDecoder = new TextDecoder();
    const screensKept = 20; // the oldest go: a long game would fill the page
    function setUpScreenLog() {
        screenLog = document.getElementById('screen-log');
        screenLog.hidden = false;
        const theirs = term.element.querySelector('.live-region');
        if (theirs) {
            theirs.setAttribute('aria-live', 'off');
            theirs.setAttribute('aria-hidden', 'true');
        }
    }
    function announceScreen() {
        if (!screenLog) return;
        const lines = unannounced.split(/\r?\n/).map(line => line.trim()).filter(line => line !== '');
        unannounced = '';
        if (lines.length === 0) return;
        const screen = document.createElement('div');
        screen.replaceChildren(...lines.map(line => {
            const paragraph = document.createElement('p');
            paragraph.textContent = line;
            return paragraph;
        }));
        screenLog.append(screen);
        while (screenLog.childElementCount > screensKept) screenLog.firstElementChild.remove();
    }

    const statusLine = document.getElementById('status');
    const playAgain = document.getElementById('play-again');
    const savedGames = document.getElementById('saved-games');

    function commandLineFromAddress(search) {
        // A stray % is taken as typed, as the command line would take it.
        const decode = text => {
            try {
                return decodeURIComponent(text.replace(/\+/g, ' '));
            } catch {
                return text;
            }
        };
        return search.replace(/^\?/, '').split('&').filter(part => part !== '').map(part => {
            const equals = part.indexOf('=');
            return equals < 0 ? `--${decode(part)}` : `--${decode(part.slice(0, equals))}=${decode(part.slice(equals + 1))}`;
        });
    }

    // What the tests read: the moments the program waited for the player, how it ended, and
    // every byte it wrote, but that the bytes are kept only for a test that asks for them before
    // the page loads (window.ombrixKeepOutput = true): a player's page keeps what it needs and
    // no more, so that a long game leaves its memory as it found it.
    const keepOutput = window.ombrixKeepOutput === true;
    const turnsKept = 1000; // the latest
    const firstWordsKept = 4096; // bytes written before the first wait: ?version's line
    const record = {
        output: [],      // standard output, as written (kept only when asked for)
        errors: [],      // standard error (only its last write, unless the output is kept)
        firstWait: null, // ms after the page's load began: the first screen is drawn
        turns: [],       // ms from Enter to the answer's text in the terminal
        ending: null,    // 'exit', 'won', 'dead', 'input ended', 'refused', 'failed'; a replay's
                         // 'replayed', 'replay stopped', 'replay refused'
        replayLines: [], // a replay's: the count of outputs written when it took each line
    };
    let writes = 0;      // to standard output, since the program started
    let firstWords = ''; // standard output before the program first waited, as Latin-1
    records.onPause(() => record.replayLines.push(writes));

    let program = null;     // the running module
    let running = false;
    let cp437 = false;
    let typed = '';         // the line being typed
    let queued = [];        // lines sent with Enter, not yet read by the program
    let inputEnded = false; // Ctrl-D on an empty line
    let resized = false;    // the terminal changed size since the program last heard of it
    let retypeAfter = null; // output written when a resize was told: what follows is a redraw,
                            // which wipes the line being typed from view (never from the input)
    let reader = null;      // a read waiting for the player: [size, resolve]
    let sentAt = null;
    let asked = false;      // the program has waited for the player at least once
    let replaying = false;  // the program plays a record
    let replayNext = null;  // a record to play once the program has ended: { name, bytes }

    function takeQueued(size) {
        if (queued.length === 0) return new Uint8Array(0);
        const line = queued[0];
        if (line.length <= size) {
            queued.shift();
            return line;
        }
        queued[0] = line.subarray(size);
        return line.subarray(0, size);
    }

    // A resize comes first, so that the screen is right before the next line is answered; it
    // is told by null.
    function wakeReader() {
        if (!reader || (queued.length === 0 && !inputEnded && !resized)) return;
        const [size, resolve] = reader;
        reader = null;
        if (resized) {
            resized = false;
            retypeAfter = writes;
            resolve(null);
            return;
        }
        resolve(takeQueued(size));
    }

    // The program's read: what was typed already, or the next line the player sends.
    function read(size) {
        asked = true;
        announceScreen();
        if (retypeAfter !== null && writes > retypeAfter) term.write(visibleText(typed));
        retypeAfter = null;
        return new Promise(resolve => {
            reader = [size, resolve];
            if (queued.length > 0 || inputEnded || resized) {
                wakeReader();
                return;
            }
            // Timed to the frame that shows what was written before this wait.
            // A turn is answered when its text is in the terminal; the first screen, when drawn.
            const from = sentAt;
            sentAt = null;
            term.write('', () => {
                if (from !== null) {
                    record.turns.push(performance.now() - from);
                    if (record.turns.length > turnsKept) record.turns.shift();
                }
                if (record.firstWait === null) {
                    requestAnimationFrame(() => {
                        record.firstWait = performance.now();
                        keepForOffline();
                    });
                    refreshSavedGames(); // once the first screen is drawn: it need not wait
                }
            });
        });
    }

    // The page kept by the browser to start and play with no network (web/service-worker.js),
    // once the first screen is drawn: a first visit does not wait for it. Where the browser has
    // no service workers (plain HTTP from elsewhere than this machine), the page needs the network.
    function keepForOffline() {
        if ('serviceWorker' in navigator) {
            navigator.serviceWorker.register('service-worker.js').catch(error => console.warn(`not kept for offline: ${error}`));
        }
    }

    function send(text) {
        if (running) statusLine.textContent = ''; // said, and over the terminal: the game goes on
        queued.push(encoder.encode(text));
        sentAt = performance.now();
        wakeReader();
    }

    // Line editing as a terminal in cooked mode does it: echo, Backspace, Ctrl-U, Enter, Ctrl-D.
    function typing(data) {
        if (!running || data.startsWith('\x1b')) return; // arrows and function keys edit nothing
        for (const ch of data) {
            if (ch === '\x03' && replaying) {
                records.stopReplay(); // Ctrl-C, as it stops a replay at a terminal
            } else if (ch === '\r' || ch === '\n') {
                term.write('\r\n');
                send(typed + '\n');
                typed = '';
            } else if (ch === '\x7f' || ch === '\b') {
                if (typed === '') continue;
                const characters = Array.from(typed);
                term.write('\b \b'.repeat(shownLength(characters.pop())));
                typed = characters.join('');
            } else if (ch === '\x15') {
                term.write('\b \b'.repeat(shownLength(typed)));
                typed = '';
            } else if (ch === '\x04') {
                if (typed !== '') continue;
                inputEnded = true;
                wakeReader();
            } else if (ch >= ' ') {
                typed += ch;
                term.write(visibleText(ch)); // pasted, it may hold anything
            }
        }
    }
    const shownLength = text => Array.from(visibleText(text)).length;

    function show(bytes) {
        if (!cp437) {
            term.write(bytes);
            return;
        }
        let text = '';
        for (const byte of bytes) text += byte < 0x80 ? String.fromCharCode(byte) : cp437High[byte - 0x80];
        term.write(text);
    }

    // What is stored now, whichever page stored it.
    async function refreshSavedGames() {
        const names = (await storage.list(savesFolder)).filter(name => name.endsWith('.sav'));
        const chosen = savedGames.value;
        savedGames.replaceChildren(...savedGameOptions(names, chosen));
    }

    // An empty list says so, rather than showing an empty box.
    function savedGameOptions(names, chosen) {
        if (names.length === 0) return [new Option('none yet', '', true, true)];
        return names.map(name => new Option(name, name, false, name === chosen));
    }
    storage.onSavedGamesChanged(refreshSavedGames);
    document.addEventListener('visibilitychange', () => document.hidden || refreshSavedGames());

    const endings = {
        0: ['input ended', 'The input has ended, and with it the game.'],
        1: ['exit', 'You left the game.'],
        2: ['won', 'You found the way out: you won!'],
        3: ['dead', 'You died.'],
    };

    // Told once this run's kept game is gone from the storage: a game that ended is never offered.
    async function programEnded(module, status) {
        running = false;
        reader = null;
        announceScreen();
        await storage.endRun();
        if (replayNext) { // ended to play a record
            const next = replayNext;
            replayNext = null;
            start(loadProgram(), next);
            return;
        }
        if (replaying) {
            replayEnded(status);
            return;
        }
        if (record.firstWait === null) refreshSavedGames(); // never drawn before: ?help, say
        // A program that ends well without asking anything answered the address (?help).
        if (status === 2 || (status === 0 && !asked)) {
            answerAddress(status);
            return;
        }
        // Nothing to resume (1): the program's own line, no game.
        if (status !== 0) {
            record.ending = 'failed';
            const said = lastError();
            statusLine.textContent = said || `The program ended with status ${status}.`;
            return;
        }
        const [ending, words] = endings[module._ombrixEnding()] || endings[0];
        const placing = ending === 'won' || ending === 'dead' ? await enterHall(module) : '';
        statusLine.textContent = `${words} The game is over.${placing}`;
        playAgain.hidden = false;
        playAgain.focus();
        if (placing) await showHall(false); // beside Play again, which keeps the focus
        record.ending = ending;
    }

    // The game just won or lost goes into the hall: where it placed, in words.
    async function enterHall(module) {
        const answer = await hall.enter(module);
        if (!answer) return ' It could not be entered in the hall of fame: the browser\'s storage refused it.';
        const damaged = answer.refusal
            ? ` The hall of fame here was damaged (${answer.refusal}): it is set aside, and a new one begun.` : '';
        return ` ${answer.words}.${damaged}`;
    }

    const hallDialog = document.getElementById('hall-dialog');
    // The best games, in a table: a modal dialog from the control, one beside the game's end.
    async function showHall(modal) {
        const module = program || await firstProgram;
        const { rows, count, refusal } = await hall.table(module);
        document.getElementById('hall-rows').replaceChildren(...rows.map(row => {
            const line = document.createElement('tr');
            line.replaceChildren(...row.map((text, column) => {
                const cell = document.createElement(column === 0 ? 'th' : 'td');
                if (column === 0) cell.scope = 'row';
                cell.textContent = text;
                return cell;
            }));
            return line;
        }));
        document.getElementById('hall-caption').textContent = count === 0
            ? `Hall of fame: no game has been won or lost in this browser yet${refusal ? ` (the one here is damaged: ${refusal})` : ''}`
            : `Hall of fame: the best ${rows.length} of ${count} games`;
        if (hallDialog.open) hallDialog.close();
        if (modal) {
            hallDialog.showModal();
        } else {
            hallDialog.show();
            playAgain.focus(); // which the dialog took
        }
    }
    hallDialog.addEventListener('close', () => (playAgain.hidden ? term.focus() : playAgain.focus()));
    document.getElementById('hall-button').addEventListener('click', () => {
        folding.close();
        showHall(true);
    });

    // ---- Records: this game's downloaded, a record played ----
    const stopReplay = document.getElementById('stop-replay');
    stopReplay.addEventListener('click', () => records.stopReplay());

    function replayEnded(status) {
        records.ended();
        replaying = false;
        document.querySelector('header').classList.remove('replaying');
        stopReplay.hidden = true;
        const said = record.errors.length ? new TextDecoder().decode(record.errors[record.errors.length - 1]).trim() : '';
        const [ending, words] = status === 0 ? ['replayed', 'The replay has ended.']
            : status === 130 ? ['replay stopped', 'The replay was stopped.']
                : ['replay refused', said || `The replay ended with status ${status}.`];
        record.ending = ending;
        statusLine.textContent = words;
        playAgain.hidden = false;
        playAgain.focus();
    }

    // A game is recorded from its start: not one that begins with the offer of kept games,
    // whose course a record cannot hold (the offer reads the storage), nor an address that asks
    // for something else than a game.
    async function recordable(args) {
        if (!args.every(arg => /^--(seed|plain|glyphs|resume)(=|$)/.test(arg))) return false;
        return args.includes('--resume') || !(await storage.list(storage.keptFolder)).some(name => name.endsWith('.sav'));
    }

    const notRecorded = 'No game is recorded yet: a game is recorded from its start, but not one begun by resuming a kept game.';
    document.getElementById('download-record').addEventListener('click', () => {
        folding.close();
        const chosen = records.downloadable();
        if (!chosen) {
            statusLine.textContent = notRecorded;
            return;
        }
        const link = document.createElement('a');
        link.href = URL.createObjectURL(chosen.blob);
        link.download = chosen.name;
        link.click();
        setTimeout(() => URL.revokeObjectURL(link.href), 10000);
    });

    const recordFile = document.getElementById('record-file');
    document.getElementById('play-record').addEventListener('click', () => recordFile.click());
    recordFile.addEventListener('change', async () => {
        const file = recordFile.files[0];
        recordFile.value = '';
        if (!file) return;
        folding.close();
        if (file.size > records.largestUpload) {
            statusLine.textContent = `${file.name} was not played: it is larger than a record can be here (over ${records.largestUpload} bytes).`;
            term.focus();
            return;
        }
        playRecord({ name: file.name, bytes: new Uint8Array(await file.arrayBuffer()) });
    });

    // A record chosen or opened as a link: played at once, or once the program has ended.
    async function playRecord(next, loading = null) {
        if (!running) {
            start(loading || loadProgram(), next);
            return;
        }
        if (!replaying && program._ombrixGameInProgress() && !await askToEndGame()) {
            term.focus();
            return;
        }
        replayNext = next;
        if (replaying) {
            records.stopReplay();
        } else {
            inputEnded = true; // as Ctrl-D ends it
            wakeReader();
        }
    }

    // A shared game's link (web/share.js): its record played as a record chosen is; a damaged one
    // refused in the program's words, and nothing played.
    async function playLink(loading = null) {
        const shared = await share.recordIn(location.hash);
        if (!shared) return false;
        if (shared.bytes) {
            playRecord({ name: share.name, bytes: shared.bytes }, loading);
        } else {
            statusLine.textContent = `ombrix: cannot replay ${share.name}: ${shared.refusal}`;
            if (running) return true; // the game goes on
            record.ending = 'replay refused';
            playAgain.hidden = false;
        }
        return true;
    }
    window.addEventListener('hashchange', () => playLink());

    document.getElementById('share-record').addEventListener('click', async () => {
        folding.close();
        const chosen = records.downloadable();
        statusLine.textContent = chosen ? await share.share(chosen) : notRecorded;
    });

    function askToEndGame() {
        const dialog = document.getElementById('end-game-dialog');
        dialog.returnValue = '';
        dialog.showModal();
        return new Promise(resolve => dialog.addEventListener('close', () => resolve(dialog.returnValue === 'end'), { once: true }));
    }

    // The address is the page's command line, so the page explains it in its own words: a
    // refused one says what the address takes, and ?help (?h, ?version) shows the page's help
    // rather than the command line's.
    const addressTakes = 'the address takes ?seed=N, ?plain, ?glyphs=utf8, ?glyphs=cp437, ?resume and ?help';
    const pageHelp = [
        'Ombrix in a web page. Options go in the page\'s address, after a ? and joined',
        'by & (for example ?seed=42&plain):',
        '',
        '  ?seed=N        play the game of seed N (0 to 18446744073709551615): the same',
        '                 seed and the same answers give the same game',
        '  ?plain         plain words without pictures, for a screen reader',
        '  ?glyphs=utf8   box drawing as UTF-8, as the page shows it anyway',
        '  ?glyphs=cp437  box drawing as code page 437 bytes, shown as such a console',
        '                 shows them',
        '  ?resume        play on a game kept in this browser, at once',
        '  ?help          this help; ?version gives the game\'s version with it',
    ];

    function answerAddress(status) {
        const said = lastError();
        const output = firstWords;
        term.write('\x1bc'); // after what the program wrote, still on its way to the screen
        if (status === 2) {
            record.ending = 'refused';
            const problem = said.replace(/; try 'ombrix --help'$/, '');
            statusLine.textContent = `${problem}; ${addressTakes}.`;
            term.write(`${visibleText(problem)}\n\n`);
        } else {
            record.ending = 'help';
            const play = document.createElement('a');
            play.href = addressWithout(name => name !== '' && ['help', 'version'].some(option => option.startsWith(name)));
            play.textContent = 'Play';
            statusLine.replaceChildren('The page\'s help: what its address takes. ', play);
            if (/^ombrix \S+\n$/.test(output)) term.write(visibleLines(output)); // the version asked for
        }
        term.write(`${pageHelp.join('\n')}\n`);
    }

    // This page's address without the options named so.
    function addressWithout(named) {
        const kept = location.search.replace(/^\?/, '').split('&')
            .filter(part => part !== '' && !named(part.split('=')[0]));
        return `${location.pathname}${kept.length ? `?${kept.join('&')}` : ''}`;
    }

    // The program's module: its wasm compiles at once, while the terminal is still being set up.
    function loadProgram() {
        return createOmbrix({
            ombrixStorage: storage,
            ombrixRecords: records,
            ombrixRead: read,
            ombrixWrite: bytes => {
                writes += 1;
                if (keepOutput) record.output.push(bytes);
                if (!asked && firstWords.length < firstWordsKept) firstWords += asLatin1([bytes]);
                show(bytes);
                if (screenLog) unannounced += screenDecoder.decode(bytes, { stream: true });
            },
            ombrixWriteError: bytes => {
                if (!keepOutput) record.errors.length = 0;
                record.errors.push(bytes);
                term.write(visibleLines(new TextDecoder().decode(bytes)));
            },
            ombrixAwaits: awaits,
            ombrixRows: () => term.rows,
            ombrixColumns: () => term.cols,
            print: text => console.log(text),
            printErr: text => console.error(text),
        });
    }

    // A game, or with `replay` ({ name, bytes }) the record of one played.
    async function start(loading, replay = null) {
        const fromAddress = commandLineFromAddress(location.search);
        cp437 = fromAddress.includes('--glyphs=cp437');
        Object.assign(record, { output: [], errors: [], turns: [], ending: null, replayLines: [] });
        replaying = replay !== null;
        document.querySelector('header').classList.toggle('replaying', replaying);
        stopReplay.hidden = !replaying;
        if (hallDialog.open) hallDialog.close();
        writes = 0;
        firstWords = '';
        typed = '';
        queued = [];
        inputEnded = false;
        resized = false;
        retypeAfter = null;
        sentAt = null;
        asked = false;
        statusLine.textContent = '';
        playAgain.hidden = true;
        term.reset();
        program = await loading;
        storage.startRun();
        let args = fromAddress;
        if (!replay) share.forget(); // a game of one's own, not a link's replay, after a reload
        if (replay) {
            records.play(replay.name, replay.bytes);
            args = [`--replay=${replay.name}`, ...fromAddress.filter(arg => /^--(plain|glyphs)(=|$)/.test(arg))];
        } else if (await recordable(fromAddress)) {
            args = ['--record=game.rec', ...fromAddress]; // first: a bare ?seed takes no value from it
        }
        running = true;
        term.focus();
        programEnded(program, await runMain(program, ['ombrix', ...args]));
    }

    // main, called so that its return is known however often it waited for the player. The
    // program may end by exit() too (at the end of its input): that is thrown, with its status.
    async function runMain(module, argv) {
        const table = module._malloc(4 * (argv.length + 1));
        argv.forEach((arg, i) => module.setValue(table + 4 * i, module.allocateUTF8(arg), 'i32'));
        module.setValue(table + 4 * argv.length, 0, 'i32');
        try {
            return await module.ccall('main', 'number', ['number', 'number'], [argv.length, table], { async: true });
        } catch (error) {
            if (error && error.name === 'ExitStatus') return error.status;
            throw error;
        }
    }

    document.getElementById('download').addEventListener('click', async () => {
        const name = savedGames.value;
        if (!name) {
            statusLine.textContent = 'No saved game yet: save one from the game menu, (M)enu then (S)ave.';
            return;
        }
        const bytes = await storage.read(`${savesFolder}/${name}`);
        if (typeof bytes === 'number') {
            statusLine.textContent = `${name} is no longer there.`;
            refreshSavedGames();
            return;
        }
        const link = document.createElement('a');
        link.href = URL.createObjectURL(new Blob([bytes], { type: 'application/octet-stream' }));
        link.download = name;
        link.click();
        setTimeout(() => URL.revokeObjectURL(link.href), 10000);
    });

    const uploadFile = document.getElementById('upload-file');
    document.getElementById('upload').addEventListener('click', () => uploadFile.click());
    uploadFile.addEventListener('change', async () => {
        const file = uploadFile.files[0];
        uploadFile.value = '';
        if (!file) return;
        folding.close();
        // Refused before it is read: the storage is the player's, and such a file would never load.
        if (file.size > largestSavedGame) {
            statusLine.textContent = `${file.name} was not uploaded: it is larger than a saved game can be (over ${largestSavedGame} bytes).`;
            term.focus();
            return;
        }
        statusLine.textContent = await uploadSavedGame(file.name, new Uint8Array(await file.arrayBuffer()));
        term.focus();
    });

    // The game loads only a name ending in .sav, so an upload gets one; a name the program could
    // not type back, or one that would replace a saved game the player keeps, is not stored.
    async function uploadSavedGame(fileName, bytes) {
        const name = fileName.endsWith('.sav') ? fileName : `${fileName}.sav`;
        const typedName = name.slice(0, -'.sav'.length);
        if (encoder.encode(name).length > 255 || typedName === '' || name.includes('\n')) {
            return `${fileName} cannot be kept: the game could not load a saved game of that name.`;
        }
        const key = `${savesFolder}/${name}`;
        if (typeof await storage.read(key) !== 'number' && !await askToReplace(typedName)) {
            return `${fileName} was not uploaded: the saved game ${typedName} is as it was.`;
        }
        const failed = await storage.write(key, bytes);
        if (failed !== 0) return `${fileName} could not be kept: the browser's storage refused it.`;
        await refreshSavedGames();
        savedGames.value = name;
        return `${name} is kept: load it from the game menu as "${typedName}".`;
    }

    // As a file manager asks: the player's answer, true to replace.
    function askToReplace(typedName) {
        const dialog = document.getElementById('replace-dialog');
        document.getElementById('replace-question').textContent =
            `A saved game named ${typedName} is already there. Replace it?`;
        dialog.returnValue = '';
        dialog.showModal();
        return new Promise(resolve => dialog.addEventListener('close', () => resolve(dialog.returnValue === 'replace'), { once: true }));
    }

    playAgain.addEventListener('click', () => start(loadProgram()));

    // The controls folded into a menu where the bar is narrow or the window short (style.css).
    const folding = (() => {
        const header = document.querySelector('header');
        const button = document.getElementById('menu-button');
        const close = () => {
            header.classList.remove('open');
            button.setAttribute('aria-expanded', 'false');
        };
        button.addEventListener('click', () => {
            const open = !header.classList.contains('open');
            header.classList.toggle('open', open);
            button.setAttribute('aria-expanded', String(open));
            if (open) document.getElementById('plain-switch').focus();
        });
        header.addEventListener('keydown', event => {
            if (event.key !== 'Escape' || !header.classList.contains('open')) return;
            close();
            button.focus();
        });
        document.addEventListener('pointerdown', event => header.contains(event.target) || close());
        document.getElementById('download').addEventListener('click', close);
        return { close };
    })();

    const lastError = () => (record.errors.length ? new TextDecoder().decode(record.errors[record.errors.length - 1]).trim() : '');

    function asLatin1(chunks) {
        let text = '';
        for (const chunk of chunks) for (const byte of chunk) text += String.fromCharCode(byte);
        return text;
    }

    // Without ?plain, a link to the same page with it; with it, a link back to the pictures.
    function setUpPlainSwitch() {
        const link = document.getElementById('plain-switch');
        if (plainText()) {
            link.href = addressWithout(name => name === 'plain');
            link.textContent = 'Play with pictures';
        } else {
            link.href = `${location.pathname}${location.search.length > 1 ? `${location.search}&plain` : '?plain'}`;
        }
    }
    setUpPlainSwitch();

    window.ombrixPage = {
        record,
        screen: () => {
            const buffer = term.buffer.active;
            const lines = [];
            for (let row = 0; row < term.rows; row += 1) {
                lines.push(buffer.getLine(buffer.viewportY + row).translateToString(true));
            }
            return lines;
        },
        rows: () => term.rows,
        layout: () => ({ fontSize: term.options.fontSize, cols: term.cols, rows: term.rows }),
        // Bytes as one character each, for a comparison byte for byte.
        output: () => asLatin1(record.output),
        errors: () => asLatin1(record.errors),
        settled: () => new Promise(done => term.write('', done)),
        waiting: () => reader !== null,
        wasmMemory: () => (program ? program.HEAPU8.length : 0),
        // What escape sequences did to the terminal: a title asked for, cells coloured on screen.
        escapes: () => {
            const buffer = term.buffer.active;
            const cell = buffer.getNullCell();
            let coloured = 0;
            for (let row = 0; row < buffer.length; row += 1) {
                const line = buffer.getLine(row);
                for (let column = 0; column < term.cols; column += 1) {
                    if (line.getCell(column, cell) && (!cell.isFgDefault() || !cell.isBgDefault())) coloured += 1;
                }
            }
            return { title: titleAsked, coloured };
        },
    };

    const firstProgram = loadProgram();
    // xterm.js is deferred: it runs once the document is read, before this event.
    document.addEventListener('DOMContentLoaded', () => {
        setUpTerminal();
        playLink(firstProgram).then(linked => linked || start(firstProgram));
    });
})();
