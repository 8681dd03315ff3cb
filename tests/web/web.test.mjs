// The browser build in Debian's Chromium, headless, driven by puppeteer-core
// (which drives the installed browser and downloads none). The page is served
// from build-web/game/site on 127.0.0.1; tests/web/run builds it first.
//
// - The page's headless mode plays an outcome to "The End": its trace and a
//   dozen screenshots are byte for byte those of the native headless run.
// - The real page, with its session recorded: the title shows, Space goes
//   on to the prologue, the sound runs, a hidden tab stops the frames,
//   Escape ends the game; the native game replaying the recorded session
//   draws the very frames the page showed.
// - A game controller (a standard gamepad the page is made to see) goes on
//   from the title with its A button, through SDL's gamepad support.
//
// Where Chromium cannot start, every test is skipped with one line saying why.
import assert from "node:assert/strict";
import { execFileSync, spawnSync } from "node:child_process";
import fs from "node:fs";
import os from "node:os";
import path from "node:path";
import { after, before, describe, test } from "node:test";
import { fileURLToPath } from "node:url";
import zlib from "node:zlib";

import { evaluate, launchChromium, serve } from "./browser.mjs";

const ROOT = path.resolve(path.dirname(fileURLToPath(import.meta.url)), "../..");
const SITE = process.env.TOVALY_WEB_SITE || path.join(ROOT, "build-web/game/site");
const NATIVE = process.env.TOVALY_NATIVE_EXE || path.join(ROOT, "build/tovaly");
const CHROMIUM = process.env.TOVALY_CHROMIUM || "/usr/bin/chromium";
const WIDTH = 640;
const HEIGHT = 480;

const work = fs.mkdtempSync(path.join(os.tmpdir(), "tovaly-web-test-"));
let server;
let origin;
let browser;
let skipWhy = "";

// --- helpers ------------------------------------------------------------

// The native game, headless.
function runNative(args) {
  const run = spawnSync(NATIVE, ["--headless", ...args], { stdio: ["ignore", "ignore", "pipe"] });
  if (run.status !== 0) {
    throw new Error(`${NATIVE} --headless ${args.join(" ")} failed: ${run.error || run.stderr}`);
  }
}

// The RGB pixels of a PNG as the game writes them (8-bit RGB or RGBA, not
// interlaced), as width * height * 3 bytes.
function decodePng(bytes) {
  let at = 8;
  let width = 0;
  let height = 0;
  let channels = 3;
  const data = [];
  while (at < bytes.length) {
    const length = bytes.readUInt32BE(at);
    const type = bytes.toString("latin1", at + 4, at + 8);
    const body = bytes.subarray(at + 8, at + 8 + length);
    if (type === "IHDR") {
      width = body.readUInt32BE(0);
      height = body.readUInt32BE(4);
      assert.equal(body[8], 8, "8 bits a channel");
      assert.equal(body[12], 0, "not interlaced");
      channels = { 2: 3, 6: 4 }[body[9]];
      assert.ok(channels, `colour type ${body[9]}`);
    } else if (type === "IDAT") {
      data.push(body);
    }
    at += 12 + length;
  }
  const raw = zlib.inflateSync(Buffer.concat(data));
  const stride = width * channels;
  const rows = Buffer.alloc(stride * height);
  for (let y = 0; y < height; ++y) {
    const filter = raw[y * (stride + 1)];
    const line = raw.subarray(y * (stride + 1) + 1, (y + 1) * (stride + 1));
    const out = rows.subarray(y * stride, (y + 1) * stride);
    const up = y > 0 ? rows.subarray((y - 1) * stride, y * stride) : Buffer.alloc(stride);
    for (let x = 0; x < stride; ++x) {
      const a = x >= channels ? out[x - channels] : 0;
      const b = up[x];
      const c = x >= channels ? up[x - channels] : 0;
      let predictor = 0;
      if (filter === 1) predictor = a;
      else if (filter === 2) predictor = b;
      else if (filter === 3) predictor = (a + b) >> 1;
      else if (filter === 4) {
        const p = a + b - c;
        const pa = Math.abs(p - a);
        const pb = Math.abs(p - b);
        const pc = Math.abs(p - c);
        predictor = pa <= pb && pa <= pc ? a : pb <= pc ? b : c;
      }
      out[x] = (line[x] + predictor) & 255;
    }
  }
  const rgb = Buffer.alloc(width * height * 3);
  for (let i = 0; i < width * height; ++i) {
    rows.copy(rgb, i * 3, i * channels, i * channels + 3);
  }
  return { width, height, rgb };
}

// The frame on the page's canvas and its number, taken at one moment.
async function grabCanvas(page) {
  const grab = await evaluate(page, () => {
    const canvas = document.getElementById("screen");
    const rgba = canvas.getContext("2d").getImageData(0, 0, canvas.width, canvas.height).data;
    let text = "";
    for (let i = 0; i < rgba.length; i += 4) {
      text += String.fromCharCode(rgba[i], rgba[i + 1], rgba[i + 2]);
    }
    return { frame: window.tovalyPage.game.tovaly.shownFrame, rgb: btoa(text) };
  });
  return { frame: grab.frame, rgb: Buffer.from(grab.rgb, "base64") };
}

function pixelsDiffer(a, b) {
  let count = 0;
  for (let i = 0; i < a.length; i += 3) {
    if (a[i] !== b[i] || a[i + 1] !== b[i + 1] || a[i + 2] !== b[i + 2]) ++count;
  }
  return count;
}

const state = (page) =>
  evaluate(page, () => {
    const game = window.tovalyPage.game;
    const context = game.SDL2 && game.SDL2.audioContext;
    return {
      ...(game.tovaly || { frame: 0 }),
      ended: game.ended,
      endedShown: !document.getElementById("ended").hidden,
      audio: context ? context.state : "none",
      visibility: document.visibilityState,
      status: document.getElementById("status").textContent,
      canvasWidth: document.getElementById("screen").style.width,
    };
  });

// Polls the page's state until ready(state) holds; fails after seconds.
async function waitFor(page, what, ready, seconds = 20) {
  const until = Date.now() + seconds * 1000;
  let last;
  while (Date.now() < until) {
    last = await state(page);
    if (ready(last)) return last;
    await new Promise((resolve) => setTimeout(resolve, 50));
  }
  throw new Error(`${what}: not within ${seconds} s; the page: ${JSON.stringify(last)}`);
}

// Each test has a browser context of its own: the browser would let the
// sound of a page start at once on a site where a page had a user gesture
// before (and puppeteer's evaluate counts as one).
async function openPage(url) {
  const context = await browser.createBrowserContext();
  const page = await context.newPage();
  const errors = [];
  page.on("pageerror", (error) => errors.push(error.message));
  page.on("console", (message) => {
    if (message.type() === "error") errors.push(message.text());
  });
  await page.setViewport({ width: 1400, height: 1100 });
  await page.goto(origin + url);
  return { page, errors };
}

// --- the run ------------------------------------------------------------

before(async () => {
  for (const needed of [path.join(SITE, "index.html"), path.join(SITE, "tovaly.wasm"), NATIVE]) {
    assert.ok(fs.existsSync(needed), `${needed}: not built (tests/web/run builds it)`);
  }
  server = await serve(SITE);
  origin = `http://127.0.0.1:${server.address().port}`;
  try {
    browser = await launchChromium(CHROMIUM, path.join(work, "profile"));
  } catch (error) {
    skipWhy = `Chromium cannot start (${CHROMIUM}): ${error.message.split("\n")[0]}`;
    console.log(`web tests skipped: ${skipWhy}`);
  }
});

after(async () => {
  if (browser) await browser.close();
  if (server) server.close();
  fs.rmSync(work, { recursive: true, force: true });
});

describe("the page's headless mode", () => {
  test("plays an outcome to The End with the native run's trace and screenshots", async (t) => {
    if (skipWhy) return t.skip(skipWhy);
    const keys = execFileSync(path.join(ROOT, "tools/outcome-keys"), ["hiyori", "happy"]).toString();
    const time = /^\s*\d+\s+!time\s+(\d+)/m.exec(keys)[1];
    const frames = [1, 300, 421, 700, 1100, 1600, 2200, 2800, 3400, 4200, 5200, 6499];
    const shots = (dir) => frames.flatMap((f) => ["--screenshot", `${f}:${dir}/${f}.png`]);

    fs.writeFileSync(path.join(work, "keys"), keys);
    runNative(["--keys", path.join(work, "keys"), "--time", time,
      "--trace", path.join(work, "trace.jsonl"), ...shots(work)]);

    const { page, errors } = await openPage("/?test");
    await page.waitForFunction(() => window.tovalyTest);
    const run = await evaluate(page,
      (keys, time, frames) =>
        window.tovalyTest.run(
          ["--headless", "--data", "/data", "--keys", "/in/keys", "--time", time,
            "--trace", "/out/trace.jsonl",
            ...frames.flatMap((f) => ["--screenshot", `${f}:/out/${f}.png`])],
          { "/in/keys": keys }),
      keys, time, frames);
    assert.equal(run.code, 0, run.stderr.join("\n"));
    assert.deepEqual(errors, []);

    const pageTrace = Buffer.from(run.files["/out/trace.jsonl"], "base64").toString().split("\n");
    const nativeTrace = fs.readFileSync(path.join(work, "trace.jsonl"), "utf8").split("\n");
    const first = pageTrace.findIndex((line, i) => line !== nativeTrace[i]);
    assert.equal(first === -1 && pageTrace.length === nativeTrace.length, true,
      `the traces part at line ${first + 1}:\n page:   ${String(pageTrace[first]).slice(0, 300)}` +
        `\n native: ${String(nativeTrace[first]).slice(0, 300)}`);
    const last = JSON.parse(pageTrace[pageTrace.length - 2]);
    assert.equal(last.scenes[5], 2, "the run ends at The End");
    for (const f of frames) {
      const ours = Buffer.from(run.files[`/out/${f}.png`] || "", "base64");
      assert.ok(ours.equals(fs.readFileSync(path.join(work, `${f}.png`))), `screenshot of frame ${f}`);
    }
    t.diagnostic(`${pageTrace.length - 1} frames in the page in ${Math.round(run.ms)} ms ` +
      `(${(run.ms / (pageTrace.length - 1)).toFixed(3)} ms a frame, with the trace)`);
    await page.browserContext().close();
  });
});

describe("the page", () => {
  test("plays as natively: title, Space, sound, a hidden tab pauses, Escape ends", async (t) => {
    if (skipWhy) return t.skip(skipWhy);
    const { page, errors } = await openPage("/?record");

    // The title, scaled by a whole number: 1280x960 in a 1400x1100 window.
    const shown = await waitFor(page, "the title", (s) => s.frame >= 250);
    assert.equal(shown.canvasWidth, "1280px");
    // The page's work a frame over a stretch of frames from a state on.
    const workFrom = async (from, what) => {
      const to = await waitFor(page, what, (s) => s.frames >= from.frames + 120);
      return ((to.workMs - from.workMs) / (to.frames - from.frames)).toFixed(3);
    };
    const stillWork = await workFrom(shown, "the title standing");
    assert.equal(shown.status, "Sound starts with the first key or click.");
    const title = await grabCanvas(page);

    // Space: the sound starts and the prologue follows.
    const beforeSpace = (await state(page)).frame;
    await page.keyboard.press("Space", { delay: 40 });
    await waitFor(page, "the sound",
      (s) => s.audio === "running" && s.samples > 0 && s.peak > 0 && s.status === "Sound on.");
    const typing = await waitFor(page, "the prologue", (s) => s.frame >= beforeSpace + 150);
    const typingWork = await workFrom(typing, "a message typed");
    const prologue = await grabCanvas(page);

    // Another tab in front: the frames stop until the page is shown again.
    const other = await page.browserContext().newPage();
    await other.bringToFront();
    const hidden = await waitFor(page, "the hidden tab", (s) => s.visibility === "hidden");
    await new Promise((resolve) => setTimeout(resolve, 1000));
    const stillHidden = await state(page);
    assert.ok(stillHidden.frame <= hidden.frame + 1, `frames went on: ${hidden.frame} -> ${stillHidden.frame}`);
    // The sound too: at most the buffer in flight when the tab was hidden.
    assert.ok(stillHidden.samples <= hidden.samples + 2048,
      `the sound went on: ${hidden.samples} -> ${stillHidden.samples} sample frames`);
    await page.bringToFront();
    await other.close();
    const back = await waitFor(page, "frames again", (s) => s.frame >= stillHidden.frame + 30);

    // Escape ends the game; the page offers to play again.
    await page.keyboard.press("Escape", { delay: 40 });
    const ended = await waitFor(page, "the end", (s) => s.ended && s.endedShown);
    assert.deepEqual(errors, []);
    // The game's sound never reaches full scale; it would if the notes of
    // the wait for the first key all started with it.
    assert.ok(ended.peak < 32767, `the sound reached full scale (${ended.peak})`);
    t.diagnostic(`frames took ${(ended.workMs / ended.frames).toFixed(2)} ms of work on average, ` +
      `${ended.maxWorkMs.toFixed(1)} ms at most, over ${ended.frames} frames; ` +
      `${stillWork} ms a frame while the title stands, ${typingWork} ms while a message is typed`);

    // The native game replays the session the page recorded: the frames the
    // page showed, and the same last frame.
    const session = await evaluate(page, () =>
      window.tovalyPage.game.FS.readFile("/session.keys", { encoding: "utf8" }));
    assert.match(session, /!pause \d+/);
    fs.writeFileSync(path.join(work, "session.keys"), session);
    runNative(["--keys", path.join(work, "session.keys"),
      "--trace", path.join(work, "session.jsonl"),
      "--screenshot", `${title.frame}:${work}/title.png`,
      "--screenshot", `${prologue.frame}:${work}/prologue.png`]);
    for (const [name, grab] of [["title", title], ["prologue", prologue]]) {
      const native = decodePng(fs.readFileSync(path.join(work, `${name}.png`)));
      assert.equal(native.width * native.height, WIDTH * HEIGHT);
      assert.equal(pixelsDiffer(grab.rgb, native.rgb), 0, `${name}: frame ${grab.frame}`);
    }
    const replay = fs.readFileSync(path.join(work, "session.jsonl"), "utf8").trim().split("\n");
    const lastReplayed = JSON.parse(replay[replay.length - 1]);
    assert.equal(lastReplayed.frame, ended.frame, "the replay ends where the page did");
    assert.equal(JSON.parse(replay[prologue.frame - 1]).chapter, 1, "the prologue's chapter");
    assert.ok(back.frame > hidden.frame);
    await page.browserContext().close();
  });
});

describe("a game controller", () => {
  test("its A button goes on from the title as Space", async (t) => {
    if (skipWhy) return t.skip(skipWhy);
    const context = await browser.createBrowserContext();
    const page = await context.newPage();
    // The browser's gamepad list holds one standard gamepad the test presses.
    await page.evaluateOnNewDocument(() => {
      const buttons = Array.from({ length: 17 }, () => ({ pressed: false, touched: false, value: 0 }));
      const pad = { id: "Test pad", index: 0, connected: true, mapping: "standard", timestamp: 0,
        axes: [0, 0, 0, 0], buttons };
      navigator.getGamepads = () => [pad];
      window.testPad = {
        connect() {
          const event = new Event("gamepadconnected");
          event.gamepad = pad;
          window.dispatchEvent(event);
        },
        press(button, down) {
          buttons[button].pressed = down;
          buttons[button].value = down ? 1 : 0;
          pad.timestamp = performance.now();
        },
      };
    });
    const warnings = [];
    page.on("console", (message) => warnings.push(message.text()));
    await page.goto(origin + "/?record");
    await waitFor(page, "the title", (s) => s.frame >= 250);
    await evaluate(page, () => window.testPad.connect());
    const pressed = (await state(page)).frame;
    await evaluate(page, () => window.testPad.press(0, true));
    await waitFor(page, "the press", (s) => s.frame >= pressed + 6);
    await evaluate(page, () => window.testPad.press(0, false));
    const last = await waitFor(page, "the prologue", (s) => s.frame >= pressed + 150);
    assert.ok(warnings.some((line) => line.includes("game controller connected")), warnings.join("\n"));

    const session = await evaluate(page, () =>
      window.tovalyPage.game.FS.readFile("/session.keys", { encoding: "utf8" }));
    assert.match(session, /^\d+ SPACE$/m);
    fs.writeFileSync(path.join(work, "pad.keys"), session);
    runNative(["--keys", path.join(work, "pad.keys"), "--frames", String(last.frame),
      "--trace", path.join(work, "pad.jsonl")]);
    const replay = fs.readFileSync(path.join(work, "pad.jsonl"), "utf8").trim().split("\n");
    assert.equal(JSON.parse(replay[replay.length - 1]).chapter, 1, "the prologue's chapter");
    await context.close();
  });
});
