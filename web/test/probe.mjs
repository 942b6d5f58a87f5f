import puppeteer from 'puppeteer-core';
import { createServer } from 'node:http';
import { readFileSync, existsSync } from 'node:fs';
import { join, extname } from 'node:path';
const dir = '/work/wt/webui/build/web';
const types = { '.html': 'text/html', '.js': 'text/javascript', '.css': 'text/css', '.wasm': 'application/wasm' };
const server = createServer((q, r) => { const n = new URL(q.url, 'http://x').pathname.replace(/\/$/, '/index.html'); const p = join(dir, n); if (!existsSync(p)) { r.writeHead(404).end(); return; } r.writeHead(200, { 'Content-Type': types[extname(p)] }); r.end(readFileSync(p)); });
await new Promise(d => server.listen(0, '127.0.0.1', d));
const browser = await puppeteer.launch({ executablePath: '/usr/bin/chromium', headless: true, args: ['--no-sandbox'] });
const page = await browser.newPage();
await page.setViewport({ width: 1024, height: 768 });
await page.goto(`http://127.0.0.1:${server.address().port}/?plain&seed=7`);
const wait = () => page.waitForFunction(() => window.ombrixPage.waiting(), { timeout: 30000 });
for (const line of ['', 'Ann', '', 'n']) {
  await wait();
  await page.focus('.xterm-helper-textarea');
  await page.keyboard.type(line);
  await page.keyboard.press('Enter');
}
await wait();
await new Promise(d => setTimeout(d, 1000));
console.log(await page.evaluate(() => JSON.stringify([window.ombrixPage.screen(), [...document.querySelectorAll('.xterm-accessibility-tree > div')].map(d => d.textContent), document.querySelector('.live-region').textContent])));
await browser.close(); server.close();
