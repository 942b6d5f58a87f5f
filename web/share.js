// A game shared as a link: its record (in the format of --record) deflated and written in
// base64url after #record= in the page's address, the part that the browser never sends to a
// server. Opening the link plays the record as "Play a record…" does. A link is outside input as
// an upload is: damaged, foreign or too large, it is refused in words, and nothing is played.
'use strict';

window.ombrixShare = (() => {
    const largest = window.ombrixRecords.largestUpload; // as an upload, and as the program reads a link
    const marker = '#record=';
    const alphabet = 'ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_';
    // The program's words (src/core/ShareLink.cpp), so that a link is refused alike everywhere.
    const refusals = {
        tooLarge: 'too large for a record in a link (over 65536 bytes)',
        notBase64url: 'a damaged link: its record is not in base64url',
        notDeflated: 'a damaged link: its record\'s deflated data is damaged or cut short',
    };
    const name = 'the link'; // the record's name in the program's words

    function base64url(bytes) {
        let text = '';
        let bits = 0;
        let held = 0;
        for (const byte of bytes) {
            bits = ((bits << 8) | byte) & 0xFFFF;
            held += 8;
            while (held >= 6) {
                held -= 6;
                text += alphabet[(bits >> held) & 0x3F];
            }
        }
        if (held > 0) text += alphabet[(bits << (6 - held)) & 0x3F];
        return text;
    }

    // Strictly base64url, as the program reads it: its alphabet only, padding optional but then
    // whole, no bits left over; null when it is none.
    function fromBase64url(text) {
        if (text.length % 4 === 0) text = text.replace(/={1,2}$/, '');
        if (text.length % 4 === 1) return null;
        const bytes = new Uint8Array(Math.floor(text.length * 3 / 4));
        let bits = 0;
        let held = 0;
        let size = 0;
        for (const letter of text) {
            const sextet = alphabet.indexOf(letter);
            if (sextet < 0) return null;
            bits = ((bits << 6) | sextet) & 0xFFFF;
            held += 6;
            if (held >= 8) {
                held -= 8;
                bytes[size++] = (bits >> held) & 0xFF;
            }
        }
        if ((bits & ((1 << held) - 1)) !== 0) return null;
        return bytes;
    }

    async function deflated(blob) {
        return new Uint8Array(await new Response(blob.stream().pipeThrough(new CompressionStream('deflate-raw'))).arrayBuffer());
    }

    // Fed a few bytes at a time and stopped as soon as the output passes the limit: a small link
    // that would inflate without bound costs no more than that.
    async function inflated(bytes) {
        const stream = new DecompressionStream('deflate-raw');
        const writer = stream.writable.getWriter();
        const reader = stream.readable.getReader();
        const piece = 64; // inflates to 66 KB at most
        let stopped = false;
        const feeding = (async () => {
            for (let at = 0; at < bytes.length && !stopped; at += piece) {
                await writer.ready;
                await writer.write(bytes.subarray(at, at + piece));
            }
            if (!stopped) await writer.close();
        })();
        feeding.catch(() => {}); // a damaged stream is the reader's to tell
        const output = new Uint8Array(largest);
        let size = 0;
        try {
            for (;;) {
                const { done, value } = await reader.read();
                if (done) return { bytes: output.slice(0, size) };
                if (size + value.length > largest) {
                    stopped = true;
                    reader.cancel().catch(() => {});
                    writer.abort().catch(() => {});
                    return { refusal: refusals.tooLarge };
                }
                output.set(value, size);
                size += value.length;
            }
        } catch {
            stopped = true;
            return { refusal: refusals.notDeflated };
        }
    }

    // The record in an address's #record=…: null when it holds none, else { bytes } or the
    // refusal's words.
    async function recordIn(hash) {
        if (!hash.startsWith(marker)) return null;
        const encoded = hash.slice(marker.length);
        if (Math.floor(encoded.length / 4) * 3 > largest) return { refusal: refusals.tooLarge };
        const compressed = fromBase64url(encoded);
        if (!compressed) return { refusal: refusals.notBase64url };
        return inflated(compressed);
    }

    // The link for this record (records.downloadable()), copied to the clipboard and offered to
    // the system's sharing where there is one: the words for the status line.
    async function share(chosen) {
        if (chosen.blob.size > largest) {
            return `This game's record is too large to share as a link (over ${largest} bytes): download it instead.`;
        }
        const link = `${location.origin}${location.pathname}${marker}${base64url(await deflated(chosen.blob))}`;
        let copied = true;
        try {
            await navigator.clipboard.writeText(link);
        } catch {
            copied = false;
        }
        if (navigator.share) navigator.share({ title: 'Ombrix', url: link }).catch(() => {}); // the player may cancel it
        return copied ? 'A link that replays this game is copied to the clipboard. It holds the whole record: no server receives it.'
            : `The link could not be copied to the clipboard; select it here to share the game: ${link}`;
    }

    // The address without its link, once the player plays a game of their own: a reload then
    // starts a game, not the replay again.
    function forget() {
        if (location.hash.startsWith(marker)) history.replaceState(history.state, '', `${location.pathname}${location.search}`);
    }

    return { recordIn, share, forget, name };
})();
