// The page: the program's terminal (xterm.js), its standard streams, its saved games kept in
// the browser (web/storage.js), their download and upload, and a new game once one has ended.
// Options in the address are the program's command line: ?seed=7 is --seed=7, ?plain is --plain.
'use strict';

(() => {
    const storage = window.ombrixStorage;
    const savesFolder = '/saves'; // the program's working folder
    const designedRows = 25;
    const encoder = new TextEncoder();

    // Code page 437 above 127, for ?glyphs=cp437: the page's terminal then shows the bytes as a
    // console of that code page would.
    const cp437High =
        'ÇüéâäàåçêëèïîìÄÅÉæÆôöòûùÿÖÜ¢£¥₧ƒáíóúñÑªº¿⌐¬½¼¡«»░▒▓│┤╡╢╖╕╣║╗╝╜╛┐' +
        '└┴┬├─┼╞╟╚╔╩╦╠═╬╧╨╤╥╙╘╒╓╫╪┘┌█▄▌▐▀αßΓπΣσµτΦΘΩδ∞φε∩≡±≥≤⌠⌡÷≈°∙·√ⁿ²■\u00A0';

    let term = null; // the page's terminal, once xterm.js has loaded

    // As tall as the window allows, never lower than the game's screens; 80 columns wide.
    function setUpTerminal() {
        term = new Terminal({
            cols: 80,
            rows: designedRows,
            convertEol: true, // a line feed alone starts a new line, as a terminal's output does
            scrollback: 1000,
            fontFamily: 'monospace',
            cursorBlink: true,
        });
        const fit = new FitAddon.FitAddon();
        term.loadAddon(fit);
        term.open(document.getElementById('terminal'));
        const fitRows = () => {
            const proposed = fit.proposeDimensions();
            const rows = Math.max(designedRows, proposed && proposed.rows ? proposed.rows : 0);
            if (rows !== term.rows) term.resize(80, rows);
        };
        window.addEventListener('resize', fitRows);
        fitRows();
        term.onData(typing);
        // The program draws its screen again at the new size, then waits on.
        term.onResize(() => {
            resized = true;
            wakeReader();
        });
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

    // What the tests read: every byte the program wrote, the moments it waited for the player.
    const record = {
        output: [],      // standard output, as written
        errors: [],      // standard error
        firstWait: null, // ms after the page's load began: the first screen is drawn
        turns: [],       // ms from Enter to the answer's text in the terminal
        ending: null,    // 'exit', 'won', 'dead', 'input ended', 'refused', 'failed'
    };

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
            retypeAfter = record.output.length;
            resolve(null);
            return;
        }
        resolve(takeQueued(size));
    }

    // The program's read: what was typed already, or the next line the player sends.
    function read(size) {
        if (retypeAfter !== null && record.output.length > retypeAfter) term.write(typed);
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
                if (from !== null) record.turns.push(performance.now() - from);
                if (record.firstWait === null) {
                    requestAnimationFrame(() => { record.firstWait = performance.now(); });
                    refreshSavedGames(); // once the first screen is drawn: it need not wait
                }
            });
        });
    }

    function send(text) {
        queued.push(encoder.encode(text));
        sentAt = performance.now();
        wakeReader();
    }

    // Line editing as a terminal in cooked mode does it: echo, Backspace, Ctrl-U, Enter, Ctrl-D.
    function typing(data) {
        if (!running || data.startsWith('\x1b')) return; // arrows and function keys edit nothing
        for (const ch of data) {
            if (ch === '\r' || ch === '\n') {
                term.write('\r\n');
                send(typed + '\n');
                typed = '';
            } else if (ch === '\x7f' || ch === '\b') {
                if (typed === '') continue;
                typed = Array.from(typed).slice(0, -1).join('');
                term.write('\b \b');
            } else if (ch === '\x15') {
                term.write('\b \b'.repeat(Array.from(typed).length));
                typed = '';
            } else if (ch === '\x04') {
                if (typed !== '') continue;
                inputEnded = true;
                wakeReader();
            } else if (ch >= ' ') {
                typed += ch;
                term.write(ch);
            }
        }
    }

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
        savedGames.replaceChildren(...names.map(name => new Option(name, name, false, name === chosen)));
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
        await storage.endRun();
        // A refused address (status 2), or nothing to resume (1): the program's own line, no game.
        if (status !== 0) {
            record.ending = status === 2 ? 'refused' : 'failed';
            const said = record.errors.length ? new TextDecoder().decode(record.errors[record.errors.length - 1]).trim() : '';
            statusLine.textContent = said || `The program ended with status ${status}.`;
            return;
        }
        const [ending, words] = endings[module._ombrixEnding()] || endings[0];
        record.ending = ending;
        statusLine.textContent = `${words} The game is over.`;
        playAgain.hidden = false;
        playAgain.focus();
    }

    // The program's module: its wasm compiles at once, while the terminal is still being set up.
    function loadProgram() {
        return createOmbrix({
            ombrixStorage: storage,
            ombrixRead: read,
            ombrixWrite: bytes => {
                record.output.push(bytes);
                show(bytes);
            },
            ombrixWriteError: bytes => {
                record.errors.push(bytes);
                term.write(bytes);
            },
            ombrixRows: () => term.rows,
            ombrixColumns: () => term.cols,
            print: text => console.log(text),
            printErr: text => console.error(text),
        });
    }

    async function start(loading) {
        const args = commandLineFromAddress(location.search);
        cp437 = args.includes('--glyphs=cp437');
        Object.assign(record, { output: [], errors: [], turns: [], ending: null });
        typed = '';
        queued = [];
        inputEnded = false;
        resized = false;
        retypeAfter = null;
        sentAt = null;
        statusLine.textContent = '';
        playAgain.hidden = true;
        term.reset();
        program = await loading;
        storage.startRun();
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
        if (!name) return;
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

    function asLatin1(chunks) {
        let text = '';
        for (const chunk of chunks) for (const byte of chunk) text += String.fromCharCode(byte);
        return text;
    }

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
        // Bytes as one character each, for a comparison byte for byte.
        output: () => asLatin1(record.output),
        errors: () => asLatin1(record.errors),
        settled: () => new Promise(done => term.write('', done)),
        waiting: () => reader !== null,
    };

    const firstProgram = loadProgram();
    // xterm.js is deferred: it runs once the document is read, before this event.
    document.addEventListener('DOMContentLoaded', () => {
        setUpTerminal();
        start(firstProgram);
    });
})();
