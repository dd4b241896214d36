// The browser build played as a player on a phone or a desktop would: the page opens on
// the menu, a finger takes the tank to level 1, the tank drives by the keys (and a while
// by the on-screen joystick) to the end pad, the finish stores the records, and a reload
// of the page finds them kept. With IRONCOG_GALLERY set, the menu, the level and the
// finish are saved there as pictures.
import assert from 'node:assert/strict';
import path from 'node:path';
import { test } from 'node:test';
import { GamePage, launchBrowser, parseVec3, serveSite, temporaryProfile } from './harness.mjs';

const gallery = process.env.IRONCOG_GALLERY;
const picture = (game, name) => (gallery ? game.screenshot(path.join(gallery, name)) : null);

// The console answers "int N", "string "S"" or "absent".
async function pref(game, key) {
  return game.console(`pref get ${key}`);
}

// Holds one key down (or none) of each pair, as a player steering with the arrows.
class Keys {
  constructor(page) {
    this.page = page;
    this.down = new Set();
  }
  async hold(wanted) {
    for (const k of [...this.down]) if (!wanted.includes(k)) { await this.page.keyboard.up(k); this.down.delete(k); }
    for (const k of wanted) if (!this.down.has(k)) { await this.page.keyboard.down(k); this.down.add(k); }
  }
}

const wrap = (deg) => ((deg % 360) + 540) % 360 - 180;

// Steers "Player" along the ground's way to `goal` with the arrow keys until the level
// takes the tank over (the end pad) or `seconds` pass. The way is asked for again every
// few seconds and whenever the tank has not moved for a while (it backs off then).
async function driveByKeys(game, goal, seconds) {
  const keys = new Keys(game.page);
  const end = Date.now() + seconds * 1000;
  let corners = [];
  let planned = 0;
  let last = null;
  let stuckSince = Date.now();
  try {
    while (Date.now() < end) {
      if ((await game.field('Player', 'Player.Active')) !== 'true') return true;
      const at = parseVec3(await game.field('Player', 'Transform.position'));
      const yaw = parseVec3(await game.field('Player', 'Transform.euler_angles')).y;
      if (!last || Math.hypot(at.x - last.x, at.z - last.z) > 0.5) {
        last = at;
        stuckSince = Date.now();
      } else if (Date.now() - stuckSince > 3000) {
        await keys.hold(['ArrowDown', 'ArrowLeft']);  // back off and round what blocks the way
        await new Promise((r) => setTimeout(r, 1200));
        stuckSince = Date.now();
        planned = 0;
        continue;
      }
      if (Date.now() - planned > 3000 || corners.length === 0) {
        const route = await game.console(`route "(${at.x}, ${at.y}, ${at.z})" ${goal}`);
        corners = route.split('\n').map(parseVec3);
        planned = Date.now();
      }
      while (corners.length > 1 && Math.hypot(corners[0].x - at.x, corners[0].z - at.z) < 2.5) corners.shift();
      const next = corners[0];
      // Yaw 0 faces +z, 90 faces +x.
      const want = (Math.atan2(next.x - at.x, next.z - at.z) * 180) / Math.PI;
      const off = wrap(want - yaw);
      const turn = off > 6 ? ['ArrowRight'] : off < -6 ? ['ArrowLeft'] : [];
      const go = Math.abs(off) < 40 ? ['ArrowUp'] : [];
      await keys.hold([...go, ...turn]);
      await new Promise((r) => setTimeout(r, 40));
    }
    return false;
  } finally {
    await keys.hold([]);
  }
}

test('level 1 in the browser: menu, keys and touch to the end pad, records kept after a reload', async (t) => {
  const site = await serveSite();
  const profile = temporaryProfile();
  const browser = await launchBrowser(profile.dir);
  t.after(async () => {
    await browser.close();
    site.stop();
    profile.remove();
  });

  // The page opens on the menu, which takes input once its opening fade is over.
  const game = await GamePage.open(browser, site.url, { touch: true });
  await game.until('the menu', async () => (await game.field('Canvas', 'StartMenu.TStatus')) === 'Off');
  assert.equal(await game.console('text Canvas/Move/Main/Score/Field/Display'), '0');
  assert.equal(await pref(game, '1Unlock'), 'int 1');
  assert.equal(await game.field('Canvas/Levels/Scroll/Viewport/Content/LevelTile2', 'Button.interactable'), 'false');
  await picture(game, 'web_menu.png');

  // A finger on "Single Player", then on the first tile.
  await game.tap('Canvas/Move/Main/Menu/Single Player');
  await game.until('the level select', async () => (await game.field('Canvas', 'StartMenu.UseScroll')) === 'true');
  await game.tap('Canvas/Levels/Scroll/Viewport/Content/LevelTile1');
  await game.until('level 1', async () => (await game.field('_Game Setup', 'GameControl.level_code')) === '11');
  await game.until('the intro to end', async () => (await game.field('Player', 'Player.Active')) === 'true', 90);

  // The enemies hold their fire and their ground, so that the run is the same every time.
  for (const enemy of ['Enemy 1', 'Enemy 2', 'Enemy 3']) {
    await game.console(`call "${enemy}" Enemy.Disable`);
    await game.console(`set "${enemy}" NavMeshAgent.is_stopped true`);
  }

  // The on-screen controls: a touch shows them; the joystick pushed forward drives, the
  // fire button fires.
  const start = parseVec3(await game.field('Player', 'Transform.position'));
  const stick = await game.rect('Canvas/CN/CNJoystick');
  await game.page.touchscreen.touchStart(stick.cx, stick.cy);
  for (let i = 1; i <= 10; ++i) await game.page.touchscreen.touchMove(stick.cx, stick.cy - i * 8);
  await game.until('the joystick to drive the tank', async () => {
    const at = parseVec3(await game.field('Player', 'Transform.position'));
    return Math.hypot(at.x - start.x, at.z - start.z) > 1.5;
  }, 30);
  await game.page.touchscreen.touchEnd();
  await game.tap('Canvas/CN/Fire');
  await game.until('a shot from the fire button', async () => Number(await game.field('Player', 'Player.ShootCooldown')) > 0, 10);
  assert.equal(await game.console('active Canvas/CN'), 'true');
  await picture(game, 'web_level.png');

  // The keys take it the rest of the way; Space fires as well.
  await game.page.keyboard.press('Space');
  assert.ok(await driveByKeys(game, 'EndPad', 240), 'the tank did not reach the end pad');

  // The outro, then the finish screen with the records stored.
  await game.until('the finish screen', async () => (await game.field('Canvas', 'UI.UIStatus')) === 'End', 60);
  await game.until('the finish screen shown', async () => (await game.console('active Canvas/Finish_Screen')) === 'true', 20);
  assert.equal(await pref(game, '1Unlock'), 'int 2');
  const time = await pref(game, '11Time');
  assert.match(time, /^int [1-9]\d*$/);
  const points = await pref(game, 'Points');
  assert.match(points, /^int [1-9]\d*$/);
  await new Promise((r) => setTimeout(r, 1500));  // the finish screen's sliders fill
  await picture(game, 'web_finish.png');

  // The store was saved with the finish: a reload (a new visit) finds the records.
  await game.page.reload();
  await game.page.waitForFunction(() => document.body.dataset.state === 'running', { timeout: 60000 });
  await game.until('the menu again', async () => (await game.field('Canvas', 'StartMenu.TStatus')) === 'Off');
  assert.equal(await pref(game, '1Unlock'), 'int 2');
  assert.equal(await pref(game, '11Time'), time);
  assert.equal(await pref(game, 'Points'), points);
  assert.equal(await game.console('text Canvas/Move/Main/Score/Field/Display'), points.replace('int ', ''));
  assert.equal(await game.field('Canvas/Levels/Scroll/Viewport/Content/LevelTile2', 'Button.interactable'), 'true');
});
