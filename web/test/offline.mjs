// The page with no network, in Chromium: after one visit its service worker has kept every file
// of the page and nothing else, and the page, its server gone, starts (with options in the
// address), plays, saves and loads; a new version of the page waits while a page of the old one
// is open and is taken at the next start; the manifest and its icons are what a browser installs.
// Each part serves the page on a port, an origin, of its own, so that no worker of another test
// answers it. Called by test-web.mjs with its tools.
import { spawnSync } from 'node:child_process';
import { cpSync, readdirSync, readFileSync, writeFileSync } from 'node:fs';
import { createServer } from 'node:http';
import { dirname, extname, join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { inflateSync } from 'node:zlib';

const here = dirname(fileURLToPath(import.meta.url));
const worker = 'service-worker.js';
const types = { '.html': 'text/html', '.js': 'text/javascript', '.css': 'text/css', '.wasm': 'application/wasm',
    '.webmanifest': 'application/manifest+json', '.png': 'image/png' };
const walkToRoom = ['', 'Ann', '', 'n'];

export async function testOffline(tools) {
    const { browser, check, webFolder } = tools;
    // The files of the page the worker must keep: all the build made but the worker itself.
    const pageFiles = readdirSync(webFolder).filter(name => name !== worker).sort();
    for (const [what, run] of [['the manifest', manifestAndIcons], ['playing offline', playingOffline],
        ['a new version', newVersion]]) {
        // Chromium installs no page of a private window: the manifest is read in the browser's
        // own profile, where no other test uses this part's origin.
        const context = run === manifestAndIcons ? browser.defaultBrowserContext() : await browser.createBrowserContext();
        const servers = [];
        const serve = async folder => {
            const server = await pageServer(folder);
            servers.push(server);
            return server;
        };
        try {
            await run({ ...tools, context, serve, pageFiles });
        } catch (error) {
            check(false, `the offline tests of ${what} ran to their end`, String(error && error.stack));
        } finally {
            if (context !== browser.defaultBrowserContext()) await context.close();
            for (const { server } of servers) {
                server.closeAllConnections();
                server.close();
            }
        }
    }
}

// A folder served on a loopback port of its own, which the test can take off the network (every
// request then finds its connection closed) or point at another folder. It notes each request:
// its path, whether the network was off, whether the page's worker made it. /elsewhere.txt is a
// file of no page, which any origin may read.
async function pageServer(folder) {
    const served = { folder, offline: false, requests: [] };
    served.server = createServer((request, response) => {
        const { pathname: path, search } = new URL(request.url, 'http://localhost');
        const byWorker = request.headers['service-worker'] === 'script' || (request.headers.referer ?? '').endsWith(`/${worker}`);
        served.requests.push({ path, search, offline: served.offline, byWorker });
        if (served.offline) {
            request.socket.destroy();
            return;
        }
        if (path === '/elsewhere.txt') {
            response.writeHead(200, { 'Content-Type': 'text/plain', 'Access-Control-Allow-Origin': '*', 'Cache-Control': 'no-store' });
            response.end('not the page');
            return;
        }
        const name = path === '/' ? 'index.html' : path.slice(1);
        if (name.includes('/') || name.startsWith('.') || !readdirSync(served.folder).includes(name)) {
            response.writeHead(404).end();
            return;
        }
        response.writeHead(200, { 'Content-Type': types[extname(name)] || 'application/octet-stream', 'Cache-Control': 'no-store' });
        response.end(readFileSync(join(served.folder, name)));
    });
    await new Promise(done => served.server.listen(0, '127.0.0.1', done));
    served.origin = `http://127.0.0.1:${served.server.address().port}`;
    return served;
}

async function open(tools, address) {
    const page = await tools.context.newPage();
    await page.evaluateOnNewDocument(() => { window.ombrixKeepOutput = true; });
    await page.setViewport({ width: 900, height: 500 });
    page.on('pageerror', error => tools.check(false, 'the page runs without errors', String(error)));
    // A fetch the test makes fail (page.failing) is the one error the page may log.
    page.on('console', message => message.type() === 'error' && !(page.failing && /^Failed to load resource/.test(message.text()))
        && tools.check(false, 'the page logs no errors', message.text()));
    await page.goto(address);
    return page;
}

// True once the page's worker is active (it has kept the page), or false after 30 s.
const workerActive = page => page.evaluate(() => Promise.race([
    navigator.serviceWorker.ready.then(registration => registration.active !== null),
    new Promise(done => setTimeout(() => done(false), 30000))]));
const controlled = page => page.evaluate(() => navigator.serviceWorker.controller !== null);
// What the page's origin holds in its caches: each cache's name and the addresses in it.
const cached = page => page.evaluate(async () => {
    const all = {};
    for (const name of await caches.keys()) all[name] = (await (await caches.open(name)).keys()).map(request => request.url).sort();
    return all;
});
// Whether each address is answered, fetched from the page.
const answered = (page, addresses) => page.evaluate(list => Promise.all(list.map(address =>
    fetch(address, { cache: 'no-store' }).then(response => response.ok, () => false))), addresses);
const lastScreen = async (tools, page) => tools.splitAtClears(await tools.outputOf(page)).pop();

// Polls `probe` in the page until it gives true, for 30 s at most; its last answer.
async function whenTrue(page, probe) {
    let last = false;
    for (const deadline = Date.now() + 30000; Date.now() < deadline && last !== true;) {
        last = await page.evaluate(probe);
        if (last !== true) await new Promise(done => setTimeout(done, 100));
    }
    return last;
}

// ---- Kept after one visit, then played with no network ----

async function playingOffline(tools) {
    const { check, play, waitForPrompt, serve, pageFiles, show } = tools;
    const home = await serve(tools.webFolder);
    const elsewhere = await serve(tools.webFolder); // another origin
    const page = await open(tools, `${home.origin}/?seed=7`);
    await waitForPrompt(page);
    check(await workerActive(page), 'after a first visit the page\'s service worker is active');
    const firstLoad = home.requests.filter(request => !request.byWorker).map(request => request.path);
    check(!firstLoad.some(path => path.endsWith('.png')), 'the icons are no part of a first visit\'s load', firstLoad.join(' '));

    await page.reload();
    await waitForPrompt(page);
    check(await controlled(page), 'the page opened again is answered by its worker');
    // Addresses that are not the page's files, here and elsewhere, fetched while online.
    const others = [`${elsewhere.origin}/elsewhere.txt`, `${home.origin}/elsewhere.txt`, `${home.origin}/page.js?v=2`];
    const online = await answered(page, others);
    check(online.every(Boolean), 'online, the page fetches addresses that are not its files', JSON.stringify(online));
    const expected = pageFiles.map(name => `${home.origin}/${name}`);
    const kept = await cached(page);
    check(Object.keys(kept).length === 1 && JSON.stringify(Object.values(kept)[0]) === JSON.stringify(expected),
        'the worker keeps every file of the page and nothing else, in one cache, none from another origin',
        `kept:     ${JSON.stringify(kept)}\nexpected: ${JSON.stringify(expected)}`);

    home.offline = true;
    elsewhere.offline = true;
    page.failing = true;
    const offline = await answered(page, others);
    page.failing = false;
    check(offline.every(answer => !answer), 'offline, no address but the page\'s files is answered', JSON.stringify(offline));
    // A start with options in the address, with no network: the kept index.html.
    await page.goto(`${home.origin}/?seed=7`);
    await play(page, [...walkToRoom, 'e', 'e', 'p', '', 'm', 's', 'offline', '']);
    await waitForPrompt(page);
    const beforeReload = await lastScreen(tools, page);
    const savedList = await page.$$eval('#saved-games option', options => options.map(option => option.value));
    check(beforeReload.includes('Life : ') && savedList.includes('offline.sav'),
        'with no network the page starts with ?seed=7, plays to a room and saves the game in the browser\'s storage',
        `screen: ${show(beforeReload)}\nsaved games: ${JSON.stringify(savedList)}`);
    await page.reload();
    // The game the reload left kept: not resumed, deleted; a new game loads the saved one.
    await play(page, ['n', 'y', '', '', 'Bob', '', 'l', 'offline', '']);
    await waitForPrompt(page);
    const afterReload = await lastScreen(tools, page);
    check(afterReload === beforeReload && afterReload.includes('Ann'),
        'with no network, the page reloaded loads the game saved: the same room, the same player',
        `before: ${show(beforeReload)}\nafter:  ${show(afterReload)}`);
    // The browser may ask for a new worker; every file of the page came from what was kept.
    const asked = home.requests.filter(request => request.offline && request.path !== `/${worker}`
        && (request.path === '/' || (request.search === '' && pageFiles.includes(request.path.slice(1)))))
        .map(request => request.path + request.search);
    check(asked.length === 0, 'with no network, no file of the page was asked of the server', asked.join(' '));
    await page.close();
}

// ---- A new version: installed beside the running page, taken at the next start ----

async function newVersion(tools) {
    const { check, play, waitForPrompt, serve, show, work, webFolder } = tools;
    // The build's worker, written again for the same files and for a page with one file changed.
    const makeWorker = folder => spawnSync(process.execPath, [join(here, '..', 'make-service-worker.mjs'), folder], { encoding: 'utf8' });
    const again = join(work, 'offline-same-build');
    const second = join(work, 'offline-second-build');
    cpSync(webFolder, again, { recursive: true });
    cpSync(webFolder, second, { recursive: true });
    const marker = '<meta name="ombrix-build" content="second">';
    const index = readFileSync(join(second, 'index.html'), 'utf8');
    writeFileSync(join(second, 'index.html'), index.replace('<head>', `<head>\n${marker}`));
    const made = [makeWorker(again), makeWorker(second)];
    const workerOf = folder => readFileSync(join(folder, worker), 'utf8');
    check(made.every(run => run.status === 0) && workerOf(again) === workerOf(webFolder) && workerOf(second) !== workerOf(webFolder),
        'the worker is the same for the same files, and another when one file of the page changes',
        made.map(run => run.stderr).join('\n'));

    const site = await serve(webFolder);
    const marked = page => page.evaluate(() => document.querySelector('meta[name="ombrix-build"]') !== null);
    const first = await open(tools, `${site.origin}/?seed=7`);
    await waitForPrompt(first);
    check(await workerActive(first), 'the first version\'s worker is active');
    await first.reload();
    await play(first, walkToRoom);
    await waitForPrompt(first);
    const oldCaches = Object.keys(await cached(first));

    // The second build is served while a game is played in the first.
    site.folder = second;
    const waiting = await whenTrue(first, async () => {
        const registration = await navigator.serviceWorker.getRegistration();
        await registration.update().catch(() => {});
        return registration.waiting !== null && registration.waiting.state === 'installed';
    });
    check(waiting === true, 'the new version\'s worker installs in the background and waits', String(waiting));
    await play(first, ['e']);
    await waitForPrompt(first);
    const room = await lastScreen(tools, first);
    const answeredIndex = await first.evaluate(() => fetch('index.html').then(response => response.text()));
    check(room.includes('Life : ') && await controlled(first) && !answeredIndex.includes('ombrix-build') && !(await marked(first)),
        'the running page plays on, answered by the first version\'s worker', `screen: ${show(room)}`);
    // Another tab while the first is open: still the first version.
    const other = await open(tools, `${site.origin}/`);
    await waitForPrompt(other);
    check(!(await marked(other)), 'a page opened beside it is the first version too, while the first is open');
    await other.close();
    await first.close();

    // Every page of the first version closed: the next start takes the second.
    // It offers the game the first version kept, which plays on there.
    const next = await open(tools, `${site.origin}/?seed=7`);
    await play(next, ['y']);
    await waitForPrompt(next);
    const resumed = await lastScreen(tools, next);
    check(await marked(next) && resumed.includes('Life : ') && resumed.includes('Ann'),
        'opened again once every page of the first version was closed, the page is the second version, and resumes the game kept',
        `screen: ${show(resumed)}`);
    const left = await whenTrue(next, async () => (await caches.keys()).length === 1);
    const nowCached = Object.keys(await cached(next));
    check(left === true && nowCached.length === 1 && !oldCaches.includes(nowCached[0]),
        'the first version\'s cache is deleted once the second is active', JSON.stringify({ oldCaches, nowCached }));
    await next.close();
}

// ---- The manifest and its icons, as a browser reads them to install the page ----

async function manifestAndIcons(tools) {
    const { check, waitForPrompt, serve } = tools;
    const site = await serve(tools.webFolder);
    const page = await open(tools, `${site.origin}/`);
    await waitForPrompt(page);
    const shown = await page.evaluate(() => ({
        href: document.querySelector('link[rel="manifest"]')?.href ?? null,
        theme: document.querySelector('meta[name="theme-color"]')?.content ?? null,
        bar: getComputedStyle(document.querySelector('header')).backgroundColor,
        background: getComputedStyle(document.body).backgroundColor,
    }));
    if (!check(shown.href !== null, 'the page links its manifest')) return;
    const response = await fetch(shown.href);
    const manifest = await response.json();
    const asRgb = hex => `rgb(${[1, 3, 5].map(at => parseInt(hex.slice(at, at + 2), 16)).join(', ')})`;
    const relativeTo = (address, expected) => typeof address === 'string' && !/^[a-z]+:|^\//i.test(address)
        && new URL(address, shown.href).href === expected;
    check(response.ok && typeof manifest.name === 'string' && manifest.name !== '' && typeof manifest.short_name === 'string'
        && manifest.short_name.length > 0 && manifest.short_name.length <= 12 && manifest.display === 'standalone'
        && relativeTo(manifest.start_url, `${site.origin}/`) && relativeTo(manifest.scope, `${site.origin}/`),
        'the manifest names the page, opens it standalone, its start and scope relative to the page', JSON.stringify(manifest));
    check(/^#[0-9a-f]{6}$/i.test(manifest.theme_color ?? '') && manifest.theme_color === shown.theme && asRgb(manifest.theme_color) === shown.bar
        && /^#[0-9a-f]{6}$/i.test(manifest.background_color ?? '') && asRgb(manifest.background_color) === shown.background,
        'the manifest\'s colours are the page\'s: the bar\'s as the theme, the page\'s background', JSON.stringify(shown));

    const icons = manifest.icons ?? [];
    const purposes = icon => (icon.purpose ?? 'any').split(' ');
    check([192, 512].every(size => icons.some(icon => icon.sizes === `${size}x${size}` && purposes(icon).includes('any')))
        && icons.some(icon => purposes(icon).includes('maskable')),
        'the manifest lists icons of 192 and 512 pixels and a maskable one', JSON.stringify(icons));
    const background = [1, 3, 5].map(at => parseInt(manifest.background_color.slice(at, at + 2), 16));
    for (const icon of icons) {
        const fetched = await fetch(new URL(icon.src, shown.href));
        const bytes = Buffer.from(await fetched.arrayBuffer());
        const size = Number(icon.sizes.split('x')[0]);
        let image = null;
        try {
            image = decodePng(bytes);
        } catch (error) {
            check(false, `${icon.src} is a PNG`, String(error));
            continue;
        }
        const at = (x, y) => image.pixels.subarray((y * image.width + x) * 3, (y * image.width + x) * 3 + 3);
        const isBackground = (x, y) => at(x, y).every((value, i) => value === background[i]);
        let drawn = 0;
        let outsideCircle = 0;
        for (let y = 0; y < image.height; y += 1) {
            for (let x = 0; x < image.width; x += 1) {
                if (isBackground(x, y)) continue;
                drawn += 1;
                if (Math.hypot(x + 0.5 - image.width / 2, y + 0.5 - image.height / 2) > 0.4 * image.width) outsideCircle += 1;
            }
        }
        const maskable = purposes(icon).includes('maskable');
        check(fetched.ok && icon.type === 'image/png' && fetched.headers.get('content-type') === 'image/png' && icon.sizes === `${size}x${size}`
            && image.width === size && image.height === size && isBackground(0, 0) && drawn > size && (!maskable || outsideCircle === 0),
            `${icon.src} is a PNG of ${icon.sizes} pixels, a picture on the page's background${maskable ? ', all of it in the maskable circle' : ''}`,
            JSON.stringify({ status: fetched.status, width: image.width, height: image.height, drawn, outsideCircle }));
    }

    // Chromium's own reading: the manifest parsed without a complaint, and the page installable.
    const cdp = await page.createCDPSession();
    const read = await cdp.send('Page.getAppManifest', {});
    check(read.url === shown.href && read.errors.length === 0, 'Chromium reads the manifest without an error', JSON.stringify(read.errors));
    const installable = await cdp.send('Page.getInstallabilityErrors');
    check(installable.installabilityErrors.length === 0, 'Chromium finds the page installable',
        JSON.stringify(installable.installabilityErrors));
    await page.close();
}

// The pixels of an 8-bit RGB PNG, not interlaced (what the build draws), as RGB bytes.
function decodePng(bytes) {
    if (!bytes.subarray(0, 8).equals(Buffer.from([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]))) throw new Error('no PNG signature');
    let header = null;
    const data = [];
    for (let at = 8; at < bytes.length;) {
        const length = bytes.readUInt32BE(at);
        const type = bytes.toString('latin1', at + 4, at + 8);
        const body = bytes.subarray(at + 8, at + 8 + length);
        if (type === 'IHDR') header = { width: body.readUInt32BE(0), height: body.readUInt32BE(4), depth: body[8], colour: body[9], interlace: body[12] };
        if (type === 'IDAT') data.push(body);
        at += 12 + length;
    }
    if (!header || header.depth !== 8 || header.colour !== 2 || header.interlace !== 0) throw new Error(`not 8-bit RGB: ${JSON.stringify(header)}`);
    const { width, height } = header;
    const rows = inflateSync(Buffer.concat(data));
    const stride = width * 3;
    const pixels = Buffer.alloc(stride * height);
    for (let y = 0; y < height; y += 1) {
        const filter = rows[y * (stride + 1)];
        for (let x = 0; x < stride; x += 1) {
            const raw = rows[y * (stride + 1) + 1 + x];
            const left = x >= 3 ? pixels[y * stride + x - 3] : 0;
            const up = y > 0 ? pixels[(y - 1) * stride + x] : 0;
            const upLeft = x >= 3 && y > 0 ? pixels[(y - 1) * stride + x - 3] : 0;
            const paeth = () => {
                const p = left + up - upLeft;
                const [a, b, c] = [Math.abs(p - left), Math.abs(p - up), Math.abs(p - upLeft)];
                return a <= b && a <= c ? left : b <= c ? up : upLeft;
            };
            const predicted = [0, left, up, (left + up) >> 1, filter === 4 ? paeth() : 0][filter];
            if (predicted === undefined) throw new Error(`filter ${filter}`);
            pixels[y * stride + x] = (raw + predicted) & 0xff;
        }
    }
    return { width, height, pixels };
}
