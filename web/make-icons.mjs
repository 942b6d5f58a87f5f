// The page's icons, drawn when the page is built: the player's figure in a room's walls, as the
// game draws them in the terminal, in the page's colours. Each icon the manifest lists is drawn at
// its size; a maskable one keeps the picture inside the circle a launcher may cut it to.
// Usage: node web/make-icons.mjs build/web (which holds manifest.webmanifest)
import { writeFileSync, readFileSync } from 'node:fs';
import { join } from 'node:path';
import { deflateSync } from 'node:zlib';

// The room and the figure as the terminal shows them, a glyph a cell.
const picture = [
    '┌---------┐',
    '|         |',
    '|    @    |',
    '|   /|\\   |',
    '|    &    |',
    '|   / \\   |',
    '|         |',
    '└---------┘',
];
const figure = new Set(['@', '/', '\\', '&']); // brighter than the walls, as the terminal's text
const cellWidth = 6;
const cellHeight = 10;

// Glyphs of a terminal's font, a row of pixels a string; box drawing fills its cell to meet the next.
const glyphs = {
    ' ': ['', '', '', '', '', '', '', '', '', ''],
    '@': ['', '', ' ### ', '#   #', '# ###', '# # #', '# ###', '#    ', ' ### ', ''],
    '&': ['', '', ' ##  ', '#  # ', '# #  ', ' #   ', '# # #', '#  # ', ' ## #', ''],
    '/': ['', '', '    #', '    #', '   # ', '  #  ', ' #   ', '#    ', '#    ', ''],
    '\\': ['', '', '#    ', '#    ', ' #   ', '  #  ', '   # ', '    #', '    #', ''],
    '|': Array(cellHeight).fill('  #'),
    '-': ['', '', '', '', '', ' ####', '', '', '', ''],
    '┌': ['', '', '', '', '', '  ####', '  #', '  #', '  #', '  #'],
    '┐': ['', '', '', '', '', '###', '  #', '  #', '  #', '  #'],
    '└': ['  #', '  #', '  #', '  #', '  #', '  ####', '', '', '', ''],
    '┘': ['  #', '  #', '  #', '  #', '  #', '###', '', '', '', ''],
};

const colour = hex => [1, 3, 5].map(at => parseInt(hex.slice(at, at + 2), 16));
const walls = colour('#cccccc'); // the page's text
const player = colour('#ffffff'); // the terminal's

// The picture's pixels, one cell after another: null where nothing is drawn.
function pixels() {
    const rows = picture.length * cellHeight;
    const columns = picture[0].length * cellWidth;
    const lit = Array.from({ length: rows }, () => Array(columns).fill(null));
    picture.forEach((line, row) => [...line].forEach((glyph, column) => {
        glyphs[glyph].forEach((bits, y) => [...bits].forEach((bit, x) => {
            if (bit === '#') lit[row * cellHeight + y][column * cellWidth + x] = figure.has(glyph) ? player : walls;
        }));
    }));
    return lit;
}

// An icon `size` pixels square: the picture scaled, pixel for pixel as a terminal's font, centred on the page's
// background, as large as fits in 80% of the side or, maskable, in the circle of 80% of it.
function draw(size, background, maskable) {
    const lit = pixels();
    const height = lit.length;
    const width = lit[0].length;
    const scale = maskable
        ? (0.38 * size) / Math.hypot(width / 2, height / 2) // within the circle of 80% of the side
        : (0.8 * size) / Math.max(width, height);
    const left = Math.floor((size - width * scale) / 2);
    const top = Math.floor((size - height * scale) / 2);
    const rgb = Buffer.alloc(size * (3 * size + 1)); // each row after its filter byte (none)
    for (let y = 0; y < size; y += 1) {
        for (let x = 0; x < size; x += 1) {
            const row = Math.floor((y - top) / scale);
            const column = Math.floor((x - left) / scale);
            const inside = row >= 0 && column >= 0 && row < height && column < width;
            const [r, g, b] = (inside && lit[row][column]) || background;
            rgb.set([r, g, b], y * (3 * size + 1) + 1 + 3 * x);
        }
    }
    return png(size, rgb);
}

const crcTable = Array.from({ length: 256 }, (_, n) => {
    let c = n;
    for (let k = 0; k < 8; k += 1) c = c & 1 ? 0xedb88320 ^ (c >>> 1) : c >>> 1;
    return c >>> 0;
});
function crc32(bytes) {
    let c = 0xffffffff;
    for (const byte of bytes) c = crcTable[(c ^ byte) & 0xff] ^ (c >>> 8);
    return (c ^ 0xffffffff) >>> 0;
}

function chunk(type, data) {
    const body = Buffer.concat([Buffer.from(type, 'latin1'), data]);
    const length = Buffer.alloc(4);
    length.writeUInt32BE(data.length);
    const crc = Buffer.alloc(4);
    crc.writeUInt32BE(crc32(body));
    return Buffer.concat([length, body, crc]);
}

// A PNG of 8-bit RGB rows, each already led by its filter byte.
function png(size, rows) {
    const header = Buffer.alloc(13);
    header.writeUInt32BE(size, 0);
    header.writeUInt32BE(size, 4);
    header.set([8, 2, 0, 0, 0], 8); // 8 bits a sample, RGB, deflate, no filter choice, not interlaced
    return Buffer.concat([Buffer.from([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]), chunk('IHDR', header),
        chunk('IDAT', deflateSync(rows, { level: 9 })), chunk('IEND', Buffer.alloc(0))]);
}

const [folder] = process.argv.slice(2);
if (!folder) {
    console.error('usage: make-icons.mjs build/web');
    process.exit(2);
}
const manifest = JSON.parse(readFileSync(join(folder, 'manifest.webmanifest'), 'utf8'));
for (const icon of manifest.icons) {
    const size = Number(icon.sizes.split('x')[0]);
    const maskable = (icon.purpose ?? 'any').split(' ').includes('maskable');
    writeFileSync(join(folder, icon.src), draw(size, colour(manifest.background_color), maskable));
}
