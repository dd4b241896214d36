// What the browser tests share: the site served on 127.0.0.1 (web/serve.py on a free
// port), headless Chromium drawing WebGL 2 in software (SwiftShader) and kept off the
// network (the page opened under the loopback-only switch too), and the page's console
// (ironcog_console) to look at the game between inputs.
import { spawn } from 'node:child_process';
import { mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import puppeteer from 'puppeteer-core';

const here = path.dirname(fileURLToPath(import.meta.url));

// Chromium from the setting, else the one Debian installs.
export function chromiumPath() {
  return process.env.IRONCOG_CHROMIUM || process.env.PUPPETEER_EXECUTABLE_PATH || '/usr/bin/chromium';
}

export function siteDir() {
  const site = process.env.IRONCOG_SITE;
  if (!site) throw new Error('IRONCOG_SITE must name the built site (make test-web sets it)');
  return site;
}

// Starts web/serve.py on a free port; resolves with its address and a stop function.
export function serveSite(site = siteDir()) {
  return new Promise((resolve, reject) => {
    const server = spawn('python3', [path.join(here, '..', 'serve.py'), site, '--port', '0'],
                         { stdio: ['ignore', 'pipe', 'inherit'] });
    let output = '';
    const timer = setTimeout(() => { server.kill(); reject(new Error('the site server did not start')); }, 15000);
    server.on('exit', (code) => reject(new Error(`the site server ended (${code})`)));
    server.stdout.on('data', (chunk) => {
      output += chunk;
      const m = output.match(/http:\/\/127\.0\.0\.1:(\d+)\//);
      if (m) {
        clearTimeout(timer);
        resolve({ url: m[0], stop: () => server.kill() });
      }
    });
  });
}

// A browser with a profile of its own (its IndexedDB is the game's saved store).
export async function launchBrowser(profileDir) {
  const args = [
    '--use-gl=angle', '--use-angle=swiftshader', '--enable-unsafe-swiftshader',
    '--disable-background-networking', '--disable-component-update', '--disable-sync', '--no-first-run',
    '--disable-default-apps', '--disable-extensions', '--metrics-recording-only', '--no-default-browser-check',
    '--autoplay-policy=no-user-gesture-required',
  ];
  if (process.getuid && process.getuid() === 0) args.push('--no-sandbox');
  return puppeteer.launch({ executablePath: chromiumPath(), headless: true, userDataDir: profileDir, args });
}

export function temporaryProfile() {
  const dir = mkdtempSync(path.join(tmpdir(), 'ironcog-browser-'));
  return { dir, remove: () => rmSync(dir, { recursive: true, force: true }) };
}

// The game's page: opens it, collects its console lines, and runs console words in it.
export class GamePage {
  constructor(page) {
    this.page = page;
    this.lines = [];
    page.on('console', (m) => this.lines.push(m.text()));
    page.on('pageerror', (e) => this.lines.push('page error: ' + e.message));
  }

  static async open(browser, url, { width = 960, height = 540, touch = false } = {}) {
    const page = await browser.newPage();
    await page.setViewport({ width, height, hasTouch: touch, isMobile: false });
    const game = new GamePage(page);
    // Under the loopback-only switch, as every test's sends are.
    await page.goto(url + (url.includes('?') ? '&' : '?') + 'loopback-only');
    await page.waitForFunction(() => document.body.dataset.state === 'running', { timeout: 60000 });
    return game;
  }

  // One console line; throws when it fails (its reply ends with "error: ...").
  async console(line) {
    const reply = await this.page.evaluate((l) => Module.ccall('ironcog_console', 'string', ['string'], [l]), line);
    if (/(^|\n)error: /.test(reply)) throw new Error(`console "${line}": ${reply.trim()}\n${this.lines.slice(-20).join('\n')}`);
    return reply.trim();
  }

  async field(object, field) {
    return this.console(`get "${object}" ${field}`);
  }

  // Waits (polling on the wall clock) until `probe` returns something truthy; a probe that
  // throws (the object is not there yet: another scene, a load) counts as not yet.
  async until(what, probe, seconds = 60) {
    const end = Date.now() + seconds * 1000;
    let lastError = null;
    for (;;) {
      try {
        const value = await probe();
        if (value) return value;
      } catch (e) {
        lastError = e;
      }
      if (Date.now() > end) {
        const why = lastError ? `\nlast: ${lastError.message}` : '';
        throw new Error(`gave up waiting for ${what}${why}\n${this.lines.slice(-20).join('\n')}`);
      }
      await new Promise((r) => setTimeout(r, 100));
    }
  }

  // The widget's rectangle on the page, in CSS pixels from the top-left.
  async rect(widgetPath) {
    const [x, y, w, h] = (await this.console(`page-rect "${widgetPath}"`)).split(' ').map(Number);
    return { x, y, w, h, cx: x + w / 2, cy: y + h / 2 };
  }

  async tap(widgetPath) {
    const r = await this.rect(widgetPath);
    await this.page.touchscreen.tap(r.cx, r.cy);
  }

  async click(widgetPath) {
    const r = await this.rect(widgetPath);
    await this.page.mouse.click(r.cx, r.cy);
  }

  async screenshot(file) {
    await this.page.screenshot({ path: file });
  }
}

export function parseVec3(text) {
  const m = text.match(/\(([^,]+), ([^,]+), ([^)]+)\)/);
  if (!m) throw new Error(`not a vector: "${text}"`);
  return { x: Number(m[1]), y: Number(m[2]), z: Number(m[3]) };
}
