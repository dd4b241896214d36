// A first visit to the browser build, measured as a player's browser sees it: the bytes
// that cross the network (compressed, as web/serve.py sends them) until level 1 plays, and
// how long after the page starts opening the menu takes input. Each run uses a fresh
// browser profile (nothing cached, nothing stored).
//   IRONCOG_SITE=build-web/site node web/bench/first_visit.mjs [RUNS] [--json FILE]
// With --json it also writes the figures as a Google Benchmark result (`make bench-web` puts
// it beside the other programs' results, for docs/performance.md).
import { writeFileSync } from 'node:fs';
import { GamePage, launchBrowser, serveSite, temporaryProfile } from '../tests/harness.mjs';

const args = process.argv.slice(2);
const jsonAt = args.indexOf('--json');
const jsonFile = jsonAt >= 0 ? args.splice(jsonAt, 2)[1] : null;
const runs = Number(args[0] || 5);

async function visit(url) {
  const profile = temporaryProfile();
  const browser = await launchBrowser(profile.dir);
  try {
    const page = await browser.newPage();
    await page.setViewport({ width: 960, height: 540 });
    const cdp = await page.createCDPSession();
    await cdp.send('Network.enable');
    await cdp.send('Network.setCacheDisabled', { cacheDisabled: true });
    let transferred = 0;
    const files = new Map();
    const urls = new Map();
    cdp.on('Network.responseReceived', (e) => urls.set(e.requestId, e.response.url));
    cdp.on('Network.loadingFinished', (e) => {
      transferred += e.encodedDataLength;
      const name = (urls.get(e.requestId) || '?').replace(url, '') || 'index.html';
      files.set(name, (files.get(name) || 0) + e.encodedDataLength);
    });
    const opened = Date.now();
    await page.goto(url);
    // The menu takes input once its opening fade has ended (its transition state is "Off").
    const menuMs = await page.evaluate(async () => {
      for (;;) {
        try {
          const reply = Module.ccall('ironcog_console', 'string', ['string'], ['get Canvas StartMenu.TStatus']);
          if (reply.trim() === 'Off') return performance.now();
        } catch {
          // the program is still loading
        }
        await new Promise((r) => setTimeout(r, 10));
      }
    });
    const game = new GamePage(page);
    await game.console('scene 1-Hills');
    await game.until('level 1', async () => (await game.field('_Game Setup', 'GameControl.level_code')) === '11');
    await game.until('level 1 playing', async () => (await game.field('Player', 'Player.Active')) === 'true', 120);
    return { transferred, files, menuMs, wallMs: Date.now() - opened };
  } finally {
    await browser.close();
    profile.remove();
  }
}

const site = await serveSite();
try {
  const results = [];
  for (let i = 0; i < runs; ++i) results.push(await visit(site.url));
  const median = (xs) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];
  const first = results[0];
  for (const [name, bytes] of first.files) console.log(`  ${name}: ${(bytes / 1e6).toFixed(2)} MB`);
  console.log(`transferred until level 1 plays: ${(median(results.map((r) => r.transferred)) / 1e6).toFixed(2)} MB (compressed)`);
  const menuMs = median(results.map((r) => r.menuMs));
  const transferred = median(results.map((r) => r.transferred));
  console.log(`menu takes input after: ${(menuMs / 1000).toFixed(2)} s (median of ${runs}; ` +
              `runs ${results.map((r) => (r.menuMs / 1000).toFixed(2)).join(', ')})`);
  if (jsonFile) {
    const mb = (name) => (first.files.get(name) || 0) / 1e6;
    writeFileSync(jsonFile, JSON.stringify({
      context: {
        ironcog_title: 'The browser build',
        ironcog_about: 'A first visit in headless Chromium with a fresh profile (nothing cached) against web/serve.py on ' +
          '127.0.0.1 (gzip): the time is from the page starting to open until the menu takes input (its opening ' +
          'fade is over), the median of the runs; the counters are what crossed the network, compressed, until ' +
          'level 1 plays, in MB. WebGL 2 runs on SwiftShader (software) here. Goals: at most 8 MB for the first ' +
          'level, the menu within 3 s.',
      },
      benchmarks: [{
        name: 'BM_FirstVisit', run_type: 'iteration', iterations: runs, real_time: menuMs, cpu_time: menuMs,
        time_unit: 'ms', transferred_MB: transferred / 1e6, wasm_MB: mb('ironcog.wasm'), data_MB: mb('ironcog.data'),
        js_MB: mb('ironcog.js'),
      }],
    }, null, 1));
  }
} finally {
  site.stop();
}
