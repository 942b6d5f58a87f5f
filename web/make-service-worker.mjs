// The page's service worker (web/service-worker.js) written into the built page, with the names
// of all its files and, as its version, a hash of them: any change to a file of the page makes a
// new worker, which the browser then installs. Minified as the page's other scripts are.
// Usage: node web/make-service-worker.mjs build/web
import { createHash } from 'node:crypto';
import { readdirSync, readFileSync, writeFileSync } from 'node:fs';
import { dirname, join, relative } from 'node:path';
import { fileURLToPath } from 'node:url';
import { minify } from 'terser';

const worker = 'service-worker.js';
const [folder] = process.argv.slice(2);
if (!folder) {
    console.error('usage: make-service-worker.mjs build/web');
    process.exit(2);
}

const filesUnder = at => readdirSync(at, { withFileTypes: true }).flatMap(entry =>
    (entry.isDirectory() ? filesUnder(join(at, entry.name)) : [join(at, entry.name)]));
const files = filesUnder(folder).map(path => relative(folder, path).split('\\').join('/'))
    .filter(name => name !== worker).sort();

const hash = createHash('sha256');
for (const name of files) {
    const bytes = readFileSync(join(folder, name));
    hash.update(`${name}\0${bytes.length}\0`).update(bytes); // a name and its length: no two folders hash alike
}
const version = hash.digest('hex').slice(0, 16);

const source = readFileSync(join(dirname(fileURLToPath(import.meta.url)), worker), 'utf8');
const written = source.replace(`'VERSION'`, JSON.stringify(version)).replace(`['FILES']`, JSON.stringify(files));
if (!written.includes(version) || written.includes(`'FILES'`)) throw new Error(`${worker}: no place for the version or the files`);
const { code } = await minify(written, { compress: true, mangle: true, ecma: 2020 });
writeFileSync(join(folder, worker), code);
