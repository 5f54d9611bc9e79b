// The console's page in a real browser (Debian's chromium, headless, driven
// through the DevTools protocol) against the camera simulator program: one
// browser for all cases, each case with a camera, a console and a browser
// context of its own, run side by side. Screenshots of the page go to
// NEWORISTRA_SCREENSHOTS.
import assert from "node:assert/strict";
import {createServer} from "node:http";
import {existsSync, mkdirSync, readFileSync, rmSync} from "node:fs";
import {join} from "node:path";
import {after, before, describe, it} from "node:test";

import {Browser, findChromium} from "./cdp.mjs";
import {scratchFolder, startCamera, startConsole} from "./harness.mjs";

const chromium = findChromium();
const required = process.env.REQUIRE_PEERS === "1";
const screenshots = process.env.NEWORISTRA_SCREENSHOTS || "console-screenshots";
mkdirSync(screenshots, {recursive: true});

// The simulated camera's MAC setting names the preset file.
const kPresetFile = "Pixord_000A1B2C3D4E.preset";

let browser;
let caseNumber = 0;

// A camera, a console on it and the page open in a fresh browser context.
async function setUp(t) {
  const n = ++caseNumber;
  const cameraAddress = `127.0.1.${n}`;
  const {folder, password} = scratchFolder();
  const state = {folder, cameraAddress, password, programs: []};
  t.after(async () => {
    if (state.page) await state.page.close().catch(() => {});
    const consoleEnded = state.console && !state.console.running;
    for (const program of state.programs) await program.stop();
    rmSync(folder, {recursive: true, force: true});
    // A console that ended by itself or not cleanly (a sanitizer's report)
    // fails the case.
    if (state.console && (consoleEnded || state.console.exitCode !== 0)) {
      throw new Error(`the console did not end cleanly (${state.console.exitCode}, ` +
                      `${state.console.exitSignal}):\n${state.console.output}`);
    }
  });
  state.camera = await startCamera(cameraAddress, password);
  state.programs.push(state.camera);
  state.console = await startConsole(folder, cameraAddress, password, `127.0.2.${n}:8080`);
  state.programs.unshift(state.console);
  state.page = await browser.newPage();
  await state.page.goto(state.console.url);
  await state.page.waitFor(`document.querySelector(".camera .phase")?.textContent === "streaming"`,
                           30000, "the camera streams");
  return state;
}

// A checksum of the live picture as the page shows it now (null before the
// first picture).
const kPictureSum = `(() => {
  const img = document.querySelector(".camera img.live");
  if (!img || !img.naturalWidth) return null;
  const canvas = document.createElement("canvas");
  canvas.width = img.naturalWidth;
  canvas.height = img.naturalHeight;
  const context = canvas.getContext("2d");
  context.drawImage(img, 0, 0);
  const pixels = context.getImageData(0, 0, canvas.width, canvas.height).data;
  let sum = 0;
  for (let i = 0; i < pixels.length; i += 4) sum = (sum * 31 + pixels[i] + pixels[i + 1]) >>> 0;
  return canvas.width + "x" + canvas.height + ":" + sum;
})()`;

async function shoot(page, name) {
  await page.screenshot(join(screenshots, name + ".png"));
}

async function consoleState(url) {
  const response = await fetch(new URL("/api/state", url));
  return response.json();
}

describe("the console's page", {concurrency: true}, () => {
  before(async () => {
    if (!chromium) {
      if (required) throw new Error("chromium is not on PATH (apt-get install chromium)");
      return;
    }
    browser = await Browser.launch(chromium);
  });
  after(async () => {
    if (browser) await browser.close();
  });
  const test = (name, body) => it(name, (t) => {
    if (!browser) return t.skip("no chromium on PATH");
    return body(t);
  });

  test("loads, tells what the camera offers and shows a live picture that moves", async (t) => {
    const {page, camera} = await setUp(t);
    const offer = await page.evaluate(`document.querySelector(".offer").textContent`);
    assert.match(offer, /^Pixord .*: channels 1, inputs 2, outputs 1, serial port yes/);
    const first = await page.waitFor(kPictureSum, 20000, "a live picture");
    const size = await page.waitFor(
      `(() => { const s = document.querySelector('[data-figure="size"]').textContent;
                return s === "-" ? null : s; })()`);
    assert.equal(first.split(":")[0], size, "the picture is of the size the stream reports");
    await page.waitFor(`${kPictureSum} !== ${JSON.stringify(first)}`, 10000,
                       "a second, different picture");
    await page.waitFor(`document.querySelector('[data-figure="rate"]').textContent !== "-"`);
    await shoot(page, "streaming");
    // It asked the camera for the stream it was sending (what the camera
    // sees of that: tests/console/ConsoleHttpTest.cpp).
    assert.match(await page.evaluate(`document.querySelector(".asked").textContent`),
                 /^asked for 720x480, at the camera's own rate, quality \d+ \(the camera's own settings\)$/);
    assert.match(camera.output, /configuration request \S+ -> Motion JPEG 720x480, 10 pictures\/s/);
    // The card alone, smaller: the documentation's picture of the page.
    const card = await page.evaluate(`(() => {
      const r = document.querySelector(".camera").getBoundingClientRect();
      return {x: 0, y: 0, width: r.right + r.left, height: r.bottom + r.left};
    })()`);
    await page.screenshot(join(screenshots, "page.png"), {...card, scale: 0.75});
  });

  test("lights an input's lamp when the input changes at the camera", async (t) => {
    const {page, camera} = await setUp(t);
    const lamp = `document.querySelector('[data-input="0"] .lamp')?.dataset.state`;
    await page.waitFor(`${lamp} === "1"`, 10000, "input 0 reads off");
    camera.command("input 1 1");
    await camera.waitForOutput(/input 1 is now 1/);
    // One poll of the camera is 2 s.
    await page.waitFor(`${lamp} === "2"`, 5000, "input 0 lights");
    await shoot(page, "input-on");
  });

  test("switches a relay at the camera only when told, and never on a request without the token",
       async (t) => {
    const {page, camera, console} = await setUp(t);
    // A page of another site, in the same browser, that tries both ways a
    // cross-site request can go: a form posted into a frame, and fetch.
    const target = new URL("/camera/0/relay", console.url).href;
    const attacker = createServer((request, response) => {
      response.setHeader("Content-Type", "text/html");
      response.end(`<!DOCTYPE html><iframe name="sink"></iframe>
        <form method="post" action="${target}" target="sink">
          <input name="index" value="0"><input name="on" value="1"></form>
        <script>
          const framed = new Promise((done) => document.querySelector("iframe").onload = done);
          document.forms[0].submit();
          Promise.all([framed, fetch(${JSON.stringify(target)}, {method: "POST", mode: "no-cors",
            credentials: "include", body: new URLSearchParams({index: 0, on: 1})})])
            .then(() => document.title = "sent", () => document.title = "sent");
        </script>`);
    });
    await new Promise((resolve) => attacker.listen(8000, "127.0.3.1", resolve));
    t.after(() => attacker.close());
    const other = await browser.connection.send("Target.createTarget",
                                                {url: "about:blank",
                                                 browserContextId: page.contextId});
    const {sessionId} = await browser.connection.send("Target.attachToTarget",
                                                      {targetId: other.targetId, flatten: true});
    const attack = new (page.constructor)(browser.connection, other.targetId, sessionId,
                                          page.contextId);
    await attack.send("Page.enable");
    await attack.send("Runtime.enable");
    await attack.goto("http://127.0.3.1:8000/");
    await attack.waitFor(`document.title === "sent"`, 10000, "the attacking page sent its requests");
    await browser.connection.send("Target.closeTarget", {targetId: other.targetId});
    // The console's own page without its token.
    const refused = await page.evaluate(`fetch("/camera/0/relay", {method: "POST",
      body: new URLSearchParams({index: 0, on: 1})}).then((r) => r.status)`);
    assert.equal(refused, 403);

    const relay = `document.querySelector('button.relay[data-relay="0"]')`;
    assert.equal(await page.evaluate(`${relay}.textContent`), "relay 0: not told");
    await page.click('button.relay[data-relay="0"]');
    await camera.waitForOutput(/relay 1 set to 1 \(\/gpio\.cgi\?action=apply&relayid=1&value=1\)/);
    await page.waitFor(`${relay}.getAttribute("aria-pressed") === "true"`);
    // The driver writes relays in the order it is told and nothing at its
    // start: the page's own switch is the only write the camera ever got.
    assert.equal(camera.output.match(/relay \d+ set to/g).length, 1, camera.output);
    await shoot(page, "relay-on");
  });

  test("moves the head while a PTZ button is held and stops it when let go, or the tab goes",
       async (t) => {
    const state = await setUp(t);
    const {page, camera} = state;
    await page.waitFor(`!document.querySelector(".ptz").hidden`, 10000, "the PTZ pad shows");
    await page.mouse("mousePressed", '[data-ptz="right"]');
    const moved = await camera.waitForOutput(/serial port \S+ write \S+: Pelco-D pan right speed/);
    await shoot(page, "ptz-held");
    await page.mouse("mouseReleased", '[data-ptz="right"]');
    const stopped = await camera.waitForOutput(/serial port \S+ write \S+: Pelco-D stop/, 10000,
                                               camera.output.indexOf(moved[0]));
    // A tab closed while its button is held stops the head too.
    await page.mouse("mousePressed", '[data-ptz="up"]');
    const up = await camera.waitForOutput(/write \S+: Pelco-D tilt up speed/, 10000,
                                          camera.output.indexOf(stopped[0]));
    await page.close();
    state.page = null;
    await camera.waitForOutput(/write \S+: Pelco-D stop/, 10000, camera.output.indexOf(up[0]));
  });

  test("stores a preset into the list and the preset file", async (t) => {
    const {page, camera, folder} = await setUp(t);
    await page.waitFor(`!document.querySelector(".ptz").hidden`, 10000, "the PTZ pad shows");
    await page.evaluate(`document.querySelector("form.store input").value = "Door"`);
    await page.click("form.store button");
    await page.waitFor(`document.querySelector('.presets li[data-preset="Door"]')`, 10000,
                       "Door in the list");
    await camera.waitForOutput(/Pelco-D store preset 1/);
    const file = readFileSync(join(folder, kPresetFile), "utf8");
    assert.match(file, /Door/);
    await shoot(page, "preset-stored");
  });

  test("shows the diagnosis of a camera that vanished, and its pictures when it is back",
       async (t) => {
    const state = await setUp(t);
    const {page, cameraAddress, password} = state;
    await page.waitFor(kPictureSum, 20000, "a live picture");
    await state.camera.stop();
    const diagnosis = `(() => { const d = document.querySelector(".diagnosis");
                                return d.hidden ? null : d.textContent; })()`;
    const said = await page.waitFor(diagnosis, 30000, "a diagnosis");
    // The reference host's words.
    assert.match(said, new RegExp(`nothing listens on ${cameraAddress.replace(/\./g, "\\.")}:80 ` +
                                  `\\(connection refused\\)`));
    await shoot(page, "camera-vanished");
    state.camera = await startCamera(cameraAddress, password);
    state.programs.push(state.camera);
    await page.waitFor(`document.querySelector(".diagnosis").hidden`, 40000,
                       "the diagnosis goes once pictures come again");
    const back = await page.waitFor(kPictureSum, 10000, "a picture");
    await page.waitFor(`${kPictureSum} !== ${JSON.stringify(back)}`, 10000, "pictures move again");
    await shoot(page, "camera-back");
  });

  test("ends a page's streams when its tab is closed", async (t) => {
    const state = await setUp(t);
    await state.page.waitFor(kPictureSum, 20000, "a live picture");
    const open = await consoleState(state.console.url);
    assert.deepEqual([open.viewers.pages, open.viewers.pictures[0]], [1, 1]);
    await state.page.close();
    state.page = null;
    const end = Date.now() + 10000;
    for (;;) {
      const {viewers} = await consoleState(state.console.url);
      if (viewers.pages === 0 && viewers.pictures[0] === 0) break;
      assert.ok(Date.now() < end, `the streams still run: ${JSON.stringify(viewers)}`);
      await new Promise((resolve) => setTimeout(resolve, 100));
    }
  });
});

if (!existsSync(screenshots)) mkdirSync(screenshots, {recursive: true});
