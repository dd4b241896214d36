// A match on loopback between a player in the browser and a player of the desktop game,
// through a dedicated server that takes the browser over WebSocket: the page's lobby says it
// finds no LAN games, lists the server from a list service on another origin (which lets the
// page read its listing), joins through the entry, and each player sees the other's tank move
// and its shots counted. Needs the desktop game (IRONCOG_BINARY; `make test-web` passes
// the one `make build` made) for the server and the desktop player. With IRONCOG_GALLERY set,
// the browser's view of the match is saved there as a picture.
import assert from 'node:assert/strict';
import { spawn } from 'node:child_process';
import { existsSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { test } from 'node:test';
import { GamePage, launchBrowser, parseVec3, serveSite, temporaryProfile } from './harness.mjs';

const binary = process.env.IRONCOG_BINARY;
const gallery = process.env.IRONCOG_GALLERY;
const pause = (ms) => new Promise((r) => setTimeout(r, ms));

// A process of the desktop game with its own profile; its output lands in files of the work folder.
function startGame(work, name, args) {
  const out = path.join(work, `${name}.out`);
  const err = path.join(work, `${name}.err`);
  writeFileSync(out, '');
  writeFileSync(err, '');
  const child = spawn(binary, ['--headless', '--profile', path.join(work, name), ...args], {
    stdio: ['ignore', 'pipe', 'pipe'],
    env: { ...process.env, IRONCOG_LOOPBACK_ONLY: '1' },
  });
  child.stdout.on('data', (d) => writeFileSync(out, d, { flag: 'a' }));
  child.stderr.on('data', (d) => writeFileSync(err, d, { flag: 'a' }));
  const text = () => readFileSync(out, 'utf8') + readFileSync(err, 'utf8');
  return { child, text, stop: () => child.exitCode === null && child.kill('SIGKILL') };
}

async function waitFor(what, probe, seconds, tell = () => '') {
  const end = Date.now() + seconds * 1000;
  while (Date.now() < end) {
    if (probe()) return;
    await pause(100);
  }
  throw new Error(`gave up waiting for ${what}\n${tell()}`);
}

const moved = (a, b) => Math.hypot(a.x - b.x, a.z - b.z) > 1;

test('a browser player and a desktop player meet in one match on a dedicated server', { skip: !binary || !existsSync(binary) ? 'IRONCOG_BINARY names no desktop game' : false }, async (t) => {
  const work = mkdtempSync(path.join(tmpdir(), 'ironcog-match-'));
  const port = 20000 + Math.floor(Math.random() * 20000);
  const site = await serveSite();
  const profile = temporaryProfile();
  const browser = await launchBrowser(profile.dir);
  const games = [];
  t.after(async () => {
    for (const g of games) g.stop();
    await browser.close();
    site.stop();
    profile.remove();
    rmSync(work, { recursive: true, force: true });
  });

  // A list service, and the server registered with it: ENet on the game port for desktop
  // players, WebSocket on the same number over TCP.
  const listPort = port + 2;
  const list = startGame(work, 'list', ['--list-service', '--http-port', `${listPort}`]);
  games.push(list);
  await waitFor('the list service', () => list.text().includes('List service on http://'), 30, list.text);
  const server = startGame(work, 'server', ['--server', '--port', `${port}`, '--websocket-port', `${port}`,
    '--map', 'hills', '--bots', '0', '--server-name', 'Browsers', '--advertise', `127.0.0.1:${port + 1}`,
    '--register-with', `http://127.0.0.1:${listPort}`]);
  games.push(server);
  await waitFor('the server to take WebSocket connections', () => server.text().includes(`Taking WebSocket connections on port ${port}`), 30, server.text);

  // The desktop player joins by address, drives and fires, and tells where it sees the browser's tank.
  const script = path.join(work, 'desk.txt');
  writeFileSync(script, [
    'pref set Username string Desk', 'scene 3',
    'wait-until HUBControl HubControl.TStatus == Off 10',
    `set Canvas/back/UserBox/IP/TextP Text.text 127.0.0.1:${port}`, 'click Canvas/back/Join',
    'wait-until NetworkManager NetworkManager.connected == true 15', 'echo DESK-CONNECTED',
    'wait-active "/_Game Setup" true 30',
    'wait-until "/Player Web" PlayerMultiplayer.Shots > 0 120', 'echo DESK-SAW-WEB-FIRE',
    'echo WEB-AT', 'get "/Player Web" Transform.position',
    'axis Vertical 1', 'axis Horizontal 0.3', 'axis shoot 1',
    'wait-until "/Player Desk" PlayerMultiplayer.Shots > 0 30', 'axis shoot 0',
    'run 4',
    'echo WEB-AT', 'get "/Player Web" Transform.position',
    'wait-until HUBControl HubControl.TStatus == Off 120', 'echo DESK-BACK',
  ].join('\n') + '\n');

  // The browser's player: the lobby first, then the join by address.
  const game = await GamePage.open(browser, site.url);
  await game.console('pref set Username string Web');
  await game.console('scene 3');
  await game.until('the lobby', async () => (await game.field('HUBControl', 'HubControl.TStatus')) === 'Off', 60);
  assert.match(await game.field('Canvas/Browser/Status', 'Text.text'), /No LAN games in a browser/);

  const desk = startGame(work, 'desk', ['--real-time', '--exec', script]);
  games.push(desk);
  await waitFor('the desktop player to join', () => desk.text().includes('DESK-CONNECTED'), 60, () => desk.text() + server.text());

  await game.console(`call Canvas/Browser NetworkDiscoveryTrigger.AddListService http://127.0.0.1:${listPort}`);
  await game.until('the server listed in the page', async () => (await game.field('Canvas/Browser', 'NetworkDiscoveryTrigger.ListedCount')) === '1', 60);
  const entry = `Canvas/Browser/Scroll/Viewport/Content/Entry 127.0.0.1:${port}`;
  await game.until('the entry to tell the match', async () => /Browsers/.test(await game.console(`text "${entry}/Text"`)), 30);
  await game.console(`click "${entry}"`);
  await game.until('the browser to join', async () => (await game.field('NetworkManager', 'NetworkManager.connected')) === 'true', 30);
  await game.until('the match scene', async () => (await game.console('active "/_Game Setup"')) === 'true', 90);
  await game.until('the desktop player\'s tank', async () => (await game.field('/Player Desk', 'Transform.position')).length > 0, 30);

  // The browser's player drives and fires until the server has counted a shot of its own.
  const deskAt = parseVec3(await game.field('/Player Desk', 'Transform.position'));
  await game.console('axis Vertical 1');
  await game.console('axis Horizontal -0.3');
  await game.console('axis shoot 1');
  await game.until('a counted shot of the browser\'s player', async () => Number(await game.field('/Player Web', 'PlayerMultiplayer.Shots')) > 0, 60);
  await game.console('axis shoot 0');

  // The desktop player answers in kind: the browser sees it move and fire.
  await game.until('the desktop player to move in the browser', async () => moved(parseVec3(await game.field('/Player Desk', 'Transform.position')), deskAt), 60);
  await game.until('a counted shot of the desktop player, in the browser', async () => Number(await game.field('/Player Desk', 'PlayerMultiplayer.Shots')) > 0, 60);

  if (gallery) await game.screenshot(path.join(gallery, 'web_match.png'));

  // And the desktop player saw the browser's tank go somewhere.
  await waitFor('the desktop player to see the browser\'s tank twice', () => (desk.text().match(/WEB-AT/g) || []).length >= 2, 60, desk.text);
  await pause(500);
  const seen = [...desk.text().matchAll(/WEB-AT\n(\([^)]*\))/g)].map((m) => parseVec3(m[1]));
  assert.equal(seen.length, 2, desk.text());
  assert.ok(moved(seen[0], seen[1]), `the desktop player saw the browser's tank stand still: ${JSON.stringify(seen)}`);
  await game.console('axis Vertical 0');
  await game.console('axis Horizontal 0');

  assert.equal((server.text().match(/^Joined: connection/gm) || []).length, 2, server.text());

  // The server stops: both players are back in their lobbies.
  server.child.kill('SIGTERM');
  await waitFor('the desktop player back in its lobby', () => desk.text().includes('DESK-BACK'), 30, desk.text);
  await game.until('the browser back in its lobby', async () => (await game.field('HUBControl', 'HubControl.TStatus')) === 'Off', 30);
});
