// The page's storage: saved games and kept games, one IndexedDB record a file, each written or
// removed on its own, so that two pages of one browser never write back a stale copy over each
// other's files; every read sees what is stored now. The database and its records are those of
// the page's earlier builds (Emscripten's IDBFS), so that their saved games stay. A run of the
// program keeps its game in progress as one kept game, and holds a lock while it runs, so that
// another page offers only the kept games of pages that are gone. Where the browser refuses its
// storage (a private window, a full quota), the page says so once above the terminal and plays
// on: saved games then last as long as the page.
'use strict';

window.ombrixStorage = (() => {
    const databaseName = '/saves';
    const databaseVersion = 21;
    const storeName = 'FILE_DATA';
    const fileMode = 0o100666;
    const keptFolder = '/kept';
    const lockPrefix = 'ombrix-run-';
    const keepingGivesUpMs = 5000;
    // The answers src/platform/web/Web.h knows, besides 0 and a file's bytes.
    const nothing = -1;
    const refused = -2;
    const full = -3;

    const notices = {
        noStorage: 'Games cannot be kept in this browser: it gives this page no storage (a private '
            + 'window?). Saved games last only while the page is open (download them to keep them), '
            + 'and a closed page loses its game.',
        cannotKeep: 'Games cannot be kept in this browser: its storage refused the game in progress '
            + '(is it full?), so a closed page loses its game. Save from the game menu, and download '
            + 'the saved game to keep it.',
    };
    let noticeGiven = false;
    function notice(words) {
        if (noticeGiven) return;
        noticeGiven = true;
        const shown = document.getElementById('storage-notice');
        shown.textContent = words;
        shown.hidden = false;
    }

    let memory = null; // file name to bytes, when the browser gives no storage
    // Opened when first needed: a page's first screen needs the storage only to offer kept
    // games, and making it on a first visit slows the program's own loading.
    let opening = null;
    const opened = () => opening || (opening = openDatabase());
    const openDatabase = () => new Promise(resolve => {
        let request;
        try {
            request = indexedDB.open(databaseName, databaseVersion);
        } catch {
            resolve(null);
            return;
        }
        request.onupgradeneeded = () => {
            const database = request.result;
            const store = database.objectStoreNames.contains(storeName)
                ? request.transaction.objectStore(storeName) : database.createObjectStore(storeName);
            if (!store.indexNames.contains('timestamp')) store.createIndex('timestamp', 'timestamp', { unique: false });
        };
        request.onsuccess = () => {
            request.result.onversionchange = () => request.result.close();
            resolve(request.result);
        };
        request.onerror = () => resolve(null);
    }).then(database => {
        if (!database) {
            memory = new Map();
            notice(notices.noStorage);
        }
        return database;
    });

    // `work` makes its requests on the store; the promise gives the last one's result once the
    // transaction is committed, or fails with the transaction's error.
    async function transact(mode, work) {
        const database = await opened();
        return new Promise((resolve, reject) => {
            const transaction = database.transaction(storeName, mode, { durability: 'relaxed' });
            let request = null;
            transaction.oncomplete = () => resolve(request ? request.result : undefined);
            transaction.onabort = () => reject(transaction.error);
            request = work(transaction.objectStore(storeName));
        });
    }

    const failureOf = error => (error && error.name === 'QuotaExceededError' ? full : refused);
    const entryOf = bytes => ({ timestamp: new Date(), mode: fileMode, contents: bytes });

    // Other pages hear of a change to the saved games, so that their lists are what is stored.
    const changes = typeof BroadcastChannel === 'function' ? new BroadcastChannel('ombrix-saved-games') : null;
    const listeners = [];
    function changed(key) {
        if (key.startsWith(keptFolder + '/')) return;
        if (changes) changes.postMessage('changed');
        listeners.forEach(listener => listener());
    }
    if (changes) changes.onmessage = () => listeners.forEach(listener => listener());

    async function read(key) {
        await opened();
        if (memory) return memory.has(key) ? memory.get(key) : nothing;
        try {
            const entry = await transact('readonly', store => store.get(key));
            return entry && entry.contents ? new Uint8Array(entry.contents) : nothing;
        } catch {
            return refused;
        }
    }

    async function write(key, bytes) {
        await opened();
        if (memory) {
            memory.set(key, bytes);
        } else {
            try {
                await transact('readwrite', store => store.put(entryOf(bytes), key));
            } catch (error) {
                return failureOf(error);
            }
        }
        changed(key);
        return 0;
    }

    async function remove(key) {
        await opened();
        let found = false;
        if (memory) {
            found = memory.delete(key);
        } else {
            try {
                found = await transact('readwrite', store => {
                    const counted = store.count(key);
                    counted.onsuccess = () => counted.result && store.delete(key);
                    return counted;
                }) > 0;
            } catch {
                return refused;
            }
        }
        if (found) changed(key);
        return found ? 0 : nothing;
    }

    // A file changed in one transaction: `change` gets the stored value as it is (undefined:
    // none), whatever it is, so that it may look before it takes any bytes, and gives the
    // [key, value] pairs to store as they are (entryOf makes a file's), at once (it may not
    // wait), so that no other page's change comes between the read and the write. 0, or a
    // refusal. Without storage only files are held: the values are file entries.
    async function updateValue(key, change) {
        await opened();
        if (memory) {
            const puts = change(memory.has(key) ? entryOf(memory.get(key)) : undefined);
            for (const [name, value] of puts) memory.set(name, value.contents);
            return 0;
        }
        try {
            await transact('readwrite', store => {
                const found = store.get(key);
                found.onsuccess = () => {
                    for (const [name, value] of change(found.result)) store.put(value, name);
                };
                return found;
            });
            return 0;
        } catch (error) {
            return failureOf(error);
        }
    }

    // The stored value as it is (undefined: none), for a caller that looks before it takes any
    // bytes; a refusal as read gives it.
    async function readValue(key) {
        await opened();
        if (memory) return memory.has(key) ? entryOf(memory.get(key)) : undefined;
        try {
            return await transact('readonly', store => store.get(key));
        } catch {
            return refused;
        }
    }

    // ---- Runs: one program each, from its start to its end ----

    const keptName = /^kept-[0-9]+-([0-9]+)\.sav$/;
    // kept: the keys this run may have stored, all but the newest to be removed.
    let run = { number: 0, kept: new Set(), release: null };
    let keeping = Promise.resolve(); // the last keep, done or not

    function startRun() {
        const random = crypto.getRandomValues(new Uint32Array(2));
        const started = { number: random[0] * 0x10000 + (random[1] & 0xffff), kept: new Set(), release: null };
        run = started;
        if (navigator.locks) {
            navigator.locks.request(lockPrefix + started.number, () => new Promise(release => {
                started.release = release;
            })).catch(() => {});
        }
    }

    // The runs still going in this browser: their pages are open.
    async function runsGoing() {
        const going = new Set([String(run.number)]);
        try {
            const { held } = await navigator.locks.query();
            for (const { name } of held) if (name.startsWith(lockPrefix)) going.add(name.slice(lockPrefix.length));
        } catch {
            // No locks (an address that is not secure): every other page's game is offered.
        }
        return going;
    }

    // Whether a game was ever kept in this browser: until then a page has none to offer, and its
    // first screen need not wait for the storage to be made (on a first visit, a good part of it).
    const keptMark = 'ombrix-games-kept';
    function mayHoldKeptGames() {
        try {
            return localStorage.getItem(keptMark) !== null;
        } catch {
            return true;
        }
    }
    function markGamesKept() {
        try {
            localStorage.setItem(keptMark, 'yes');
        } catch {
            // Then every page looks in the storage.
        }
    }

    async function list(folder) {
        if (folder === keptFolder && !mayHoldKeptGames()) return [];
        await opened();
        const prefix = `${folder}/`;
        let keys;
        try {
            keys = memory ? [...memory.keys()].filter(key => key.startsWith(prefix))
                : await transact('readonly', store => store.getAllKeys(IDBKeyRange.bound(prefix, `${prefix}\uffff`)));
        } catch {
            return [];
        }
        const names = keys.map(key => String(key).slice(prefix.length)).filter(name => name !== '' && !name.includes('/'));
        if (folder !== keptFolder) return names.sort();
        const going = await runsGoing();
        return names.filter(name => {
            const match = keptName.exec(name);
            return !match || !going.has(match[1]);
        });
    }

    // This run's game, put in place of the ones it kept before, in one step: there is always
    // one. Not waited for: the storage keeps its writes in order, and the player reads on.
    function keepRun(key, bytes) {
        if (memory) return;
        markGamesKept();
        const keeper = run;
        const older = [...keeper.kept].filter(kept => kept !== key);
        keeper.kept.add(key);
        let givenUp = null;
        const late = new Promise((_, reject) => {
            givenUp = setTimeout(() => reject(new Error('the storage did not answer')), keepingGivesUpMs);
        });
        const kept = transact('readwrite', store => {
            older.forEach(old => store.delete(old));
            return store.put(entryOf(bytes), key);
        }).then(() => older.forEach(old => keeper.kept.delete(old)));
        keeping = Promise.race([kept, late]).catch(() => notice(notices.cannotKeep)).finally(() => clearTimeout(givenUp));
    }

    // The games this run kept or claimed: none is to be offered again (0), unless the storage
    // refused (then left for a later page to offer: better than a game lost).
    async function dropRunGames() {
        const ended = run;
        if (ended.kept.size === 0 || memory) return 0;
        try {
            await transact('readwrite', store => [...ended.kept].map(old => store.delete(old)).pop());
            ended.kept.clear();
            return 0;
        } catch {
            return refused;
        }
    }

    // The program has ended: its game, won, lost or left, is not to be offered again.
    async function endRun() {
        await dropRunGames();
        if (run.release) run.release();
    }

    // A kept game of a page that is gone becomes this run's, in one transaction: moved to a name
    // of this run's own, which no other page offers while this one is open. Of two pages that
    // claim it at once, one finds it there and the other finds nothing.
    async function claim(key) {
        await opened();
        const seconds = /^kept-([0-9]+)-/.exec(key.slice(keptFolder.length + 1));
        if (memory || !seconds) return nothing;
        const claimer = run;
        const own = `${keptFolder}/kept-${seconds[1]}-${claimer.number}.sav`;
        let entry;
        try {
            entry = await transact('readwrite', store => {
                const found = store.get(key);
                found.onsuccess = () => {
                    if (!found.result) return;
                    store.delete(key);
                    store.put(found.result, own);
                };
                return found;
            });
        } catch {
            return refused;
        }
        if (!entry || !entry.contents) return nothing;
        claimer.kept.add(own);
        return new Uint8Array(entry.contents);
    }

    return {
        read,
        write,
        readValue,
        updateValue,
        entryOf,
        remove,
        list,
        listEachEnded: async (folder, end) => (await list(folder)).map(name => name + end).join(''),
        startRun,
        endRun,
        claim,
        dropRunGames,
        keepRun,
        runNumber: () => run.number,
        keptNow: () => keeping,
        onSavedGamesChanged: listener => listeners.push(listener),
        keptFolder,
    };
})();
