// The browser build in Debian's Chromium, headless, driven by puppeteer-core
// (which drives the installed browser and downloads none). The page is served
// from build-web/game/site on 127.0.0.1; tests/web/run builds it first.
//
// - The page's headless mode plays an outcome to "The End": its trace and a
//   dozen screenshots are byte for byte those of the native headless run;
//   without data it takes the load-failure quit, its box's text in UTF-8.
// - The real page, with its session recorded: the title shows, Space goes
//   on to the prologue, the sound runs, a hidden tab stops the frames,
//   Escape ends the game; the native game replaying the recorded session
//   draws the very frames the page showed.
// - A game controller (a standard gamepad the page is made to see) goes on
//   from the title with its A button, through SDL's gamepad support.
// - The sharp scale at a phone's, a laptop's and a wide screen's sizes: the
//   largest 4:3 rectangle, centred on whole display pixels, the frame's
//   pixels even blocks smoothed only at their edges; ?scale=integer and the
//   page's storage.
// - Return, keypad Enter, the mouse's buttons and wheel reach the game as
//   the keys they stand for (as the recorded session shows).
// - The volume keys: the indicator over the frame, the mixer's gains, the
//   page's storage; at 100 % the sound is bit for bit the native run's.
// - Continue: a session ended at a frame is caught up with and played on
//   from there, frame for frame; one made with other data is refused.
// - The history (the wheel at a page end, Page Up, Page Down, Escape) and
//   the keys (H) as the native replay draws them, the game's clock still
//   while they are up; reading aloud (?speak, S, the page's storage) says
//   what the native run traces, in order; without speech synthesis one
//   line, and play goes on.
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
async function openPage(url, viewport = { width: 1400, height: 1100 }, context = null) {
  context = context || (await browser.createBrowserContext());
  const page = await context.newPage();
  const errors = [];
  const warnings = [];
  page.on("pageerror", (error) => errors.push(error.message));
  page.on("console", (message) => {
    if (message.type() === "error") errors.push(message.text());
    if (message.type() === "warn" || message.type() === "warning") warnings.push(message.text());
  });
  await page.setViewport(viewport);
  await page.goto(origin + url);
  return { page, errors, warnings };
}

// A width x height RGB image sampled bilinearly (pixel centres, edges
// clamped) at toWidth x toHeight: what a browser's smooth scaling gives.
function bilinear(rgb, width, height, toWidth, toHeight) {
  const out = new Float64Array(toWidth * toHeight * 3);
  const axis = (size, toSize) =>
    Array.from({ length: toSize }, (_, i) => {
      const at = Math.min(size - 1, Math.max(0, ((i + 0.5) * size) / toSize - 0.5));
      const low = Math.floor(at);
      return { low, high: Math.min(size - 1, low + 1), part: at - low };
    });
  const xs = axis(width, toWidth);
  const ys = axis(height, toHeight);
  for (let j = 0; j < toHeight; ++j) {
    const { low: y0, high: y1, part: fy } = ys[j];
    for (let i = 0; i < toWidth; ++i) {
      const { low: x0, high: x1, part: fx } = xs[i];
      for (let c = 0; c < 3; ++c) {
        const at = (x, y) => rgb[(y * width + x) * 3 + c];
        const top = at(x0, y0) * (1 - fx) + at(x1, y0) * fx;
        const bottom = at(x0, y1) * (1 - fx) + at(x1, y1) * fx;
        out[(j * toWidth + i) * 3 + c] = top * (1 - fy) + bottom * fy;
      }
    }
  }
  return out;
}

// The largest and the mean difference of a part of an RGB image from an
// image of that part's size.
function difference(image, left, top, expected, width, height) {
  let largest = 0;
  let sum = 0;
  for (let y = 0; y < height; ++y) {
    for (let x = 0; x < width * 3; ++x) {
      const d = Math.abs(image.rgb[((top + y) * image.width + left) * 3 + x] - expected[y * width * 3 + x]);
      largest = Math.max(largest, d);
      sum += d;
    }
  }
  return { largest, mean: sum / (width * height * 3) };
}

// The RMS, the peak and the samples at full scale of a 16-bit WAV's data.
function levels(wav) {
  let at = 12;
  while (wav.toString("latin1", at, at + 4) !== "data") at += 8 + wav.readUInt32LE(at + 4);
  const end = at + 8 + wav.readUInt32LE(at + 4);
  let sum = 0;
  let peak = 0;
  let clipped = 0;
  for (let i = at + 8; i < end; i += 2) {
    const v = wav.readInt16LE(i);
    sum += v * v;
    peak = Math.max(peak, Math.abs(v));
    if (v === 32767 || v === -32768) ++clipped;
  }
  return { rms: Math.sqrt(sum / ((end - at - 8) / 2)), peak, clipped };
}

// The lines of a recorded session that set keys: [frame, [key names]].
function keyLines(session) {
  return session
    .split("\n")
    .map((line) => /^(\d+)((?: [A-Z0-9]+)*)$/.exec(line.trim()))
    .filter(Boolean)
    .map((m) => [Number(m[1]), m[2].trim() ? m[2].trim().split(" ") : []]);
}

// The title is on the screen (so the sound has started), then Escape ends
// the game: the session it recorded.
async function endAndReadSession(page) {
  await page.keyboard.press("Escape", { delay: 40 });
  await waitFor(page, "the end", (s) => s.ended);
  return evaluate(page, () => window.tovalyPage.game.FS.readFile("/session.keys", { encoding: "utf8" }));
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

  test("takes the load-failure quit with the box's text in UTF-8, as natively", async (t) => {
    if (skipWhy) return t.skip(skipWhy);
    const { page, errors } = await openPage("/?test");
    await page.waitForFunction(() => window.tovalyTest);
    const run = await evaluate(page,
      () => window.tovalyTest.run(["--headless", "--data", "/in", "--frames", "5"],
        { "/in/readme.txt": "no data here" }));
    assert.equal(run.code, 1, run.stderr.join("\n"));
    assert.ok(run.stderr.includes("tovaly: [Push return] \u30ed\u30fc\u30c9\u5931\u6557 " +
      "(load failed: data.txt cannot be read)"), run.stderr.join("\n"));
    assert.deepEqual(errors, []);
    await page.browserContext().close();
  });
});

describe("the page", () => {
  test("plays as natively: title, Space, sound, a hidden tab pauses, Escape ends", async (t) => {
    if (skipWhy) return t.skip(skipWhy);
    const { page, errors } = await openPage("/?record&scale=integer");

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

describe("the sharp scale", () => {
  // Viewports in CSS pixels and display pixels to each.
  const VIEWPORTS = [
    { name: "a phone", width: 390, height: 844, deviceScaleFactor: 3 },
    { name: "a laptop", width: 1366, height: 768, deviceScaleFactor: 1 },
    { name: "a laptop at 125 %", width: 1280, height: 720, deviceScaleFactor: 1.25 },
    { name: "a wide screen", width: 2560, height: 1080, deviceScaleFactor: 1 },
    { name: "a small window at 2x", width: 800, height: 600, deviceScaleFactor: 2 },
    { name: "a laptop's full screen", width: 1366, height: 768, deviceScaleFactor: 1, full: true },
  ];
  for (const viewport of VIEWPORTS) {
    test(`fills ${viewport.name} (${viewport.width}x${viewport.height}) with even pixels`, async (t) => {
      if (skipWhy) return t.skip(skipWhy);
      const { page, errors } = await openPage("/", viewport);
      await waitFor(page, "the title", (s) => s.frame >= 250);
      if (viewport.full) {
        await page.click("#fullscreen");
        await page.waitForFunction(() =>
          document.fullscreenElement && document.getElementById("stage").clientHeight === innerHeight);
        await evaluate(page, () => new Promise((r) => requestAnimationFrame(r)));
      }
      // The view stops taking frames, and its pixels and place are read at
      // the moment of its last one.
      const seen = await evaluate(page, () => {
        window.tovalyPage.game.tovalyShown = () => {};
        const pixels = (canvas) =>
          canvas.getContext("2d").getImageData(0, 0, canvas.width, canvas.height).data;
        const view = document.getElementById("view");
        const frame = pixels(document.getElementById("screen"));
        const shown = pixels(view);
        const multiple = view.width / 640;
        let notBlocks = 0;
        for (let y = 0; y < view.height; ++y) {
          for (let x = 0; x < view.width; ++x) {
            const a = (y * view.width + x) * 4;
            const b = (Math.floor(y / multiple) * 640 + Math.floor(x / multiple)) * 4;
            const same =
              shown[a] === frame[b] && shown[a + 1] === frame[b + 1] && shown[a + 2] === frame[b + 2];
            if (!same) ++notBlocks;
          }
        }
        let rgb = "";
        for (let i = 0; i < shown.length; i += 4) {
          rgb += String.fromCharCode(shown[i], shown[i + 1], shown[i + 2]);
        }
        const box = view.getBoundingClientRect();
        // In full screen the room is the screen.
        const under = document.fullscreenElement
          ? { height: 0 }
          : document.getElementById("under").getBoundingClientRect();
        return {
          box: [box.left, box.top, box.width, box.height].map((v) => v * devicePixelRatio),
          room: [innerWidth * devicePixelRatio, (innerHeight - under.height) * devicePixelRatio],
          viewSize: [view.width, view.height], notBlocks, rgb: btoa(rgb),
          hidden: document.getElementById("screen").hidden, scale: window.tovalyPage.scale,
        };
      });
      await evaluate(page, () => new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r))));
      const shot = decodePng(await page.screenshot());
      assert.deepEqual(errors, []);
      assert.equal(seen.scale, "sharp");
      assert.equal(seen.hidden, true, "the game's canvas gives way to the view");

      // Whole display pixels, 4:3 within the few pixels that keep them whole.
      const [left, top, width, height] = seen.box;
      for (const v of seen.box) assert.ok(Math.abs(v - Math.round(v)) < 0.01, `${seen.box}: not whole pixels`);
      const step = { 1: 1, 1.25: 5, 2: 2, 3: 3 }[viewport.deviceScaleFactor];
      assert.ok(Math.abs(width - (height * 4) / 3) <= step, `${width}x${height} is not 4:3`);
      // The largest that fits: as wide or as high as the room, and centred.
      const [roomWidth, roomHeight] = seen.room;
      assert.ok(left >= 0 && top >= 0 && left + width <= roomWidth && top + height <= roomHeight,
        `${seen.box} outside the room ${seen.room}`);
      assert.ok(roomWidth - width < 2 * step || roomHeight - height < 2 * step,
        `${width}x${height} does not fill the room ${roomWidth}x${roomHeight}`);
      assert.ok(Math.abs(left - (roomWidth - width - left)) <= step, `not centred across: ${seen.box}`);
      // (The room's height is a part of a pixel more than the page counts.)
      assert.ok(Math.abs(top - (roomHeight - height - top)) <= 2 * step + 1, `not centred down: ${seen.box}`);

      // The view holds the frame at the next whole multiple up, each of the
      // frame's pixels a block of that many.
      const multiple = Math.ceil(Math.max(width / WIDTH, height / HEIGHT));
      assert.deepEqual(seen.viewSize, [WIDTH * multiple, HEIGHT * multiple]);
      assert.equal(seen.notBlocks, 0, "pixels of the view that are not the frame's");

      // On the display the blocks are smoothed down to the rectangle: the
      // screenshot is the view sampled bilinearly (within rounding), far
      // from the frame itself smoothed (blurred) and from nearest-neighbour.
      const blocks = Buffer.from(seen.rgb, "base64");
      const sharpScaled = bilinear(blocks, ...seen.viewSize, width, height);
      const sharp = difference(shot, left, top, sharpScaled, width, height);
      assert.ok(sharp.largest <= 1, `the display differs from sharp scaling by up to ${sharp.largest}`);
      const frame = Buffer.alloc(WIDTH * HEIGHT * 3);
      for (let i = 0; i < WIDTH * HEIGHT; ++i) {
        const x = (i % WIDTH) * multiple;
        const y = Math.floor(i / WIDTH) * multiple;
        blocks.copy(frame, i * 3, (y * seen.viewSize[0] + x) * 3, (y * seen.viewSize[0] + x) * 3 + 3);
      }
      const smoothed = bilinear(frame, WIDTH, HEIGHT, width, height);
      const blurred = difference(shot, left, top, smoothed, width, height);
      t.diagnostic(`${width}x${height} at (${left}, ${top}) from ${seen.viewSize.join("x")}: ` +
        `mean difference ${sharp.mean.toFixed(3)} from sharp scaling, ` +
        `${blurred.mean.toFixed(3)} from plain smoothing`);
      if (width !== WIDTH * multiple) {
        assert.ok(blurred.mean > 5 * sharp.mean + 0.2, `as blurred as plain smoothing (${blurred.mean})`);
      }
      await page.browserContext().close();
    });
  }

  test("?scale=integer shows whole multiples, and the page keeps the choice", async (t) => {
    if (skipWhy) return t.skip(skipWhy);
    const context = await browser.createBrowserContext();
    const scaleOf = (page) =>
      evaluate(page, () => ({
        scale: window.tovalyPage.scale,
        canvasShown: !document.getElementById("screen").hidden,
        viewShown: !document.getElementById("view").hidden,
        canvasWidth: document.getElementById("screen").style.width,
      }));
    const visits = [
      { url: "/?test&scale=integer", scale: "integer", warning: null },
      { url: "/?test", scale: "integer", warning: null },
      { url: "/?test&scale=crisp", scale: "integer", warning: /\?scale=crisp: neither sharp nor integer/ },
      { url: "/?test&scale=sharp", scale: "sharp", warning: null },
      { url: "/?test", scale: "sharp", warning: null },
    ];
    for (const visit of visits) {
      const { page, errors, warnings } = await openPage(visit.url, { width: 1400, height: 1100 }, context);
      const seen = await scaleOf(page);
      assert.equal(seen.scale, visit.scale, visit.url);
      assert.equal(seen.canvasShown, visit.scale === "integer", visit.url);
      assert.equal(seen.viewShown, visit.scale === "sharp", visit.url);
      if (visit.scale === "integer") assert.equal(seen.canvasWidth, "1280px", visit.url);
      const told = warnings.filter((line) => line.startsWith("tovaly:"));
      if (visit.warning) assert.match(told.join("\n"), visit.warning);
      else assert.deepEqual(told, [], visit.url);
      assert.deepEqual(errors, []);
      await page.close();
    }
    // A kept value the page cannot read is named and passed over.
    const { page, warnings } = await openPage("/?test", { width: 1400, height: 1100 }, context);
    await evaluate(page, () => localStorage.setItem("tovaly.scale", "blurry"));
    await page.reload();
    assert.equal((await scaleOf(page)).scale, "sharp");
    assert.ok(warnings.some((line) => line.includes("tovaly.scale=blurry is neither sharp nor integer")),
      warnings.join("\n"));
    await context.close();
  });
});

describe("Return and the mouse", () => {
  test("reach the game as Space, F1, Up and Down, and only as those", async (t) => {
    if (skipWhy) return t.skip(skipWhy);
    const { page, errors } = await openPage("/?record", { width: 1024, height: 900 });
    await waitFor(page, "the title", (s) => s.frame >= 250);
    const box = await evaluate(page, () => {
      const r = document.getElementById("view").getBoundingClientRect();
      return { x: r.left + r.width / 2, y: r.top + r.height / 2 };
    });
    // Whether the browser's menu was kept off the frame.
    await evaluate(page, () => {
      window.menus = [];
      window.addEventListener("contextmenu", (event) => window.menus.push(event.defaultPrevented));
    });
    await page.mouse.move(box.x, box.y);
    const press = (down, up) => async () => {
      await down();
      await new Promise((resolve) => setTimeout(resolve, 60));
      await up();
    };
    const INPUTS = [
      // The first input on the page: the click lets the sound start too.
      { name: "a left click", keys: ["SPACE"], startsSound: true,
        act: press(() => page.mouse.down(), () => page.mouse.up()) },
      { name: "Return", keys: ["SPACE"],
        act: press(() => page.keyboard.down("Enter"), () => page.keyboard.up("Enter")) },
      { name: "keypad Enter", keys: ["SPACE"],
        act: press(() => page.keyboard.down("NumpadEnter"), () => page.keyboard.up("NumpadEnter")) },
      { name: "a right click", keys: ["F1"],
        act: press(() => page.mouse.down({ button: "right" }), () => page.mouse.up({ button: "right" })) },
      { name: "a notch towards the player", keys: ["DOWN"], notch: true,
        act: () => page.mouse.wheel({ deltaY: 100 }) },
      { name: "a notch away", keys: ["UP"], notch: true, act: () => page.mouse.wheel({ deltaY: -100 }) },
      // Two notches between two frames: two presses, each one read long.
      { name: "two notches", keys: ["DOWN"], notch: true, presses: 2,
        act: () => evaluate(page, () => {
          for (let i = 0; i < 2; ++i) {
            const notch = { deltaY: 100, bubbles: true, cancelable: true };
            document.getElementById("view").dispatchEvent(new WheelEvent("wheel", notch));
          }
        }) },
      // Return let go while the space bar is still down: Space stays down.
      { name: "Return over Space", keys: ["SPACE"], held: true,
        act: async () => {
          await page.keyboard.down("Space");
          await press(() => page.keyboard.down("Enter"), () => page.keyboard.up("Enter"))();
          await new Promise((resolve) => setTimeout(resolve, 100));
          await page.keyboard.up("Space");
        } },
    ];
    const spans = [];
    for (const input of INPUTS) {
      const from = (await state(page)).frame;
      await input.act();
      await waitFor(page, input.name, (s) => s.frame >= from + 20);
      if (input.startsSound) await waitFor(page, "the sound", (s) => s.audio === "running" && s.samples > 0);
      spans.push({ ...input, from, to: (await state(page)).frame });
    }
    const session = await endAndReadSession(page);
    assert.deepEqual(errors, []);
    assert.deepEqual(await evaluate(page, () => window.menus), [true], "the right click's menu");
    const lines = keyLines(session);
    for (const span of spans) {
      const inside = lines.filter(([frame]) => frame > span.from && frame <= span.to);
      const down = inside.filter(([, keys]) => keys.length > 0);
      assert.ok(down.length >= 1, `${span.name}: no key reached the game: ${JSON.stringify(inside)}`);
      for (const [frame, keys] of down) assert.deepEqual(keys, span.keys, `${span.name} at frame ${frame}`);
      // Down, then up: one press (or as many as the input makes).
      const presses = span.presses || 1;
      const ups = inside.filter(([, keys]) => keys.length === 0);
      assert.equal(ups.length, presses, `${span.name}: ${JSON.stringify(inside)}`);
      if (span.notch) {
        // Each notch one read down, the next up.
        assert.equal(down.length, presses, span.name);
        for (const line of down) {
          const next = inside[inside.indexOf(line) + 1];
          assert.ok(next && next[0] === line[0] + 1 && next[1].length === 0,
            `${span.name}: ${JSON.stringify(inside)}`);
        }
      }
      if (span.held) {
        const upAt = inside.find(([, keys]) => keys.length === 0)[0];
        assert.ok(upAt - down[0][0] >= 6, `${span.name}: Space let go with Return: ${JSON.stringify(inside)}`);
      }
    }
    await page.browserContext().close();
  });
});

describe("the volume keys", () => {
  // The mixer's gain at a volume (the cube of its fraction), as a float.
  const gain = (percent) => Math.fround((percent / 100) ** 3);

  test("step, mute, show the indicator over the frame and are kept, out of the game's sight", async (t) => {
    if (skipWhy) return t.skip(skipWhy);
    const context = await browser.createBrowserContext();
    const { page, errors } = await openPage("/?record", { width: 1024, height: 900 }, context);
    await waitFor(page, "the title", (s) => s.frame >= 250);
    const seen = () =>
      evaluate(page, () => {
        const indicator = document.getElementById("indicator");
        const frame = document.getElementById("view").getBoundingClientRect();
        const line = indicator.getBoundingClientRect();
        return {
          gains: window.tovalyPage.game.tovaly.gains,
          lastPeak: window.tovalyPage.game.tovaly.lastPeak,
          samples: window.tovalyPage.game.tovaly.samples,
          shown: !indicator.hidden,
          text: indicator.textContent,
          inside: line.left > frame.left && line.top > frame.top && line.right < frame.right,
          kept: localStorage.getItem("tovaly.volume"),
        };
      });
    assert.deepEqual((await seen()).gains, [1, 1], "nothing kept: the full volume");
    const STEPS = [
      { key: "Minus", text: "Volume 90 %", gains: [gain(90), gain(90)], kept: "[90,100,100,0]" },
      { key: "Minus", text: "Volume 80 %", gains: [gain(80), gain(80)], kept: "[80,100,100,0]" },
      { key: "NumpadSubtract", text: "Volume 70 %", gains: [gain(70), gain(70)], kept: "[70,100,100,0]" },
      { key: "KeyM", text: "Muted", gains: [0, 0], kept: "[70,100,100,1]" },
      { key: "Equal", text: "Volume 80 %", gains: [gain(80), gain(80)], kept: "[80,100,100,0]" },
      { key: "NumpadAdd", text: "Volume 90 %", gains: [gain(90), gain(90)], kept: "[90,100,100,0]" },
      { key: "KeyM", text: "Muted", gains: [0, 0], kept: "[90,100,100,1]" },
    ];
    for (const step of STEPS) {
      await page.keyboard.press(step.key, { delay: 30 });
      const now = await seen();
      assert.deepEqual([now.text, now.shown, now.inside], [step.text, true, true], step.key);
      assert.deepEqual(now.gains, step.gains, step.key);
      assert.equal(now.kept, step.kept, step.key);
    }
    // Muted: the next sound buffers are silent; the line goes after a moment.
    const muted = await seen();
    const silent = await waitFor(page, "silence", (s) => s.samples > muted.samples + 4096);
    assert.equal((await seen()).lastPeak, 0, `muted, yet a peak of ${silent.peak}`);
    await evaluate(page, () => new Promise((resolve) => setTimeout(resolve, 1400)));
    assert.equal((await seen()).shown, false, "the indicator stays");

    // The game saw none of it: the session holds no key but Escape.
    const session = await endAndReadSession(page);
    assert.deepEqual(errors, []);
    const keys = keyLines(session).flatMap(([, names]) => names);
    assert.deepEqual([...new Set(keys)], ["ESC"], session);
    await page.close();

    // The next visit plays at the kept volume, muted, and shows no line.
    const again = await openPage("/", { width: 1024, height: 900 }, context);
    await waitFor(again.page, "the title again", (s) => s.frame >= 30);
    const start = await evaluate(again.page, () => ({
      gains: window.tovalyPage.game.tovaly.gains,
      shown: !document.getElementById("indicator").hidden,
    }));
    assert.deepEqual(start, { gains: [0, 0], shown: false });
    await again.page.keyboard.press("KeyM", { delay: 30 });
    const unmuted = await evaluate(again.page, () => window.tovalyPage.game.tovaly.gains);
    assert.deepEqual(unmuted, [gain(90), gain(90)]);
    await again.page.close();

    // A kept volume that cannot be read is named, and the full volume plays.
    const bad = await openPage("/?test", { width: 1024, height: 900 }, context);
    await evaluate(bad.page, () => localStorage.setItem("tovaly.volume", "[250,100,100,0]"));
    await bad.page.goto(origin + "/");
    await waitFor(bad.page, "the title, third", (s) => s.frame >= 30);
    assert.deepEqual(await evaluate(bad.page, () => window.tovalyPage.game.tovaly.gains), [1, 1]);
    assert.ok(bad.warnings.some((line) => line.includes("tovaly.volume=[250,100,100,0] is not")),
      bad.warnings.join("\n"));
    await context.close();
  });

  test("at 100 % the sound is bit for bit the native run's; at 70 % quieter, as natively", async (t) => {
    if (skipWhy) return t.skip(skipWhy);
    const keys = execFileSync(path.join(ROOT, "tools/outcome-keys"), ["heren", "rainy"]).toString();
    const time = /^\s*\d+\s+!time\s+(\d+)/m.exec(keys)[1];
    fs.writeFileSync(path.join(work, "volume.keys"), keys);
    const RUNS = [
      { name: "no volume given", args: [], like: "native" },
      { name: "100 %", args: ["--volume", "100"], like: "native" },
      { name: "70 %", args: ["--volume", "70"], like: "native at 70 %" },
    ];
    runNative(["--keys", path.join(work, "volume.keys"), "--time", time, "--frames", "1800",
      "--audio", path.join(work, "native.wav")]);
    runNative(["--keys", path.join(work, "volume.keys"), "--time", time, "--frames", "1800",
      "--volume", "70", "--audio", path.join(work, "native70.wav")]);
    const native = { native: fs.readFileSync(path.join(work, "native.wav")),
      "native at 70 %": fs.readFileSync(path.join(work, "native70.wav")) };
    assert.ok(!native.native.equals(native["native at 70 %"]), "70 % sounds as 100 % natively");
    const { page } = await openPage("/?test");
    await page.waitForFunction(() => window.tovalyTest);
    for (const run of RUNS) {
      const done = await evaluate(page,
        (keys, time, args) => window.tovalyTest.run(
          ["--headless", "--data", "/data", "--keys", "/in/keys", "--time", time, "--frames", "1800",
            "--audio", "/out/sound.wav", ...args], { "/in/keys": keys }),
        keys, time, run.args);
      assert.equal(done.code, 0, done.stderr.join("\n"));
      const sound = Buffer.from(done.files["/out/sound.wav"], "base64");
      assert.ok(sound.equals(native[run.like]), `${run.name}: the page's sound is not ${run.like}'s`);
    }
    // 70 % is the cube of 0.7 in amplitude, -9.3 dB.
    const full = levels(native.native);
    const lower = levels(native["native at 70 %"]);
    const ratio = lower.rms / full.rms;
    t.diagnostic(`RMS ${full.rms.toFixed(1)} at 100 %, ${lower.rms.toFixed(1)} at 70 % ` +
      `(${(20 * Math.log10(ratio)).toFixed(2)} dB); peaks ${full.peak} and ${lower.peak}; ` +
      `${full.clipped} and ${lower.clipped} samples at full scale`);
    assert.ok(Math.abs(ratio - 0.343) < 0.01, `70 % plays at ${ratio} of 100 %`);
    await page.browserContext().close();
  });
});

describe("Continue", () => {
  test("catches up with the last session and plays on from where it ended", async (t) => {
    if (skipWhy) return t.skip(skipWhy);
    const context = await browser.createBrowserContext();
    // With nothing to continue, ?continue says so and starts at the title.
    const first = await openPage("/?record&continue", { width: 1024, height: 900 }, context);
    const offered = () => evaluate(first.page, () => !document.getElementById("continue").hidden);
    assert.equal(await offered(), false, "Continue with nothing to continue");
    await waitFor(first.page, "the title", (s) => s.frame >= 250);
    assert.ok(first.warnings.some((line) => line.includes("keeps no session (tovaly.session) to continue")),
      first.warnings.join("\n"));
    const before = (await state(first.page)).frame;
    await first.page.keyboard.press("Space", { delay: 40 });
    await waitFor(first.page, "the prologue", (s) => s.frame >= before + 300);
    const played = await endAndReadSession(first.page);
    const kept = await evaluate(first.page, () => localStorage.getItem("tovaly.session"));
    const ended = Number(/# the session ended after frame (\d+)/.exec(kept)[1]);
    assert.ok(ended > before + 300, `the kept session ends at ${ended}`);
    await first.page.close();

    // Continue: the frames up to the end are run unseen, then the page
    // shows the frames that follow.
    const again = await openPage("/?record", { width: 1024, height: 900 }, context);
    assert.equal(await evaluate(again.page, () => !document.getElementById("continue").hidden), true);
    const start = Date.now();
    await again.page.click("#continue");
    await again.page.waitForFunction(() => location.search.includes("continue") && window.tovalyPage.game);
    const caught = await waitFor(again.page, "the catch-up", (s) => s.shownFrame > 0);
    const catchUpMs = Date.now() - start;
    assert.equal(caught.shownFrame > ended && caught.shownFrame <= ended + 30, true,
      `the first frame shown: ${caught.shownFrame}, the session ended at ${ended}`);
    await waitFor(again.page, "frames after it", (s) => s.frame >= ended + 60);
    const grab = await grabCanvas(again.page);
    const continued = await endAndReadSession(again.page);
    assert.deepEqual(again.errors, []);
    t.diagnostic(`${ended} frames caught up with in ${catchUpMs} ms (page load included)`);

    // The catch-up read the keys the session was played with ...
    const upTo = (session) => keyLines(session).filter(([frame]) => frame <= ended);
    assert.deepEqual(upTo(continued), upTo(played));
    // ... and the page went on with the frame the game draws there when it never stops.
    fs.writeFileSync(path.join(work, "continued.keys"), continued);
    runNative(["--keys", path.join(work, "continued.keys"),
      "--screenshot", `${grab.frame}:${work}/continued.png`]);
    const native = decodePng(fs.readFileSync(path.join(work, "continued.png")));
    assert.equal(pixelsDiffer(grab.rgb, native.rgb), 0, `frame ${grab.frame} after the catch-up`);
    await again.page.close();

    // A session played with other data is named and passed over: the title.
    const other = kept.replace(/^# data .*$/m, "# data 0123456789abcdef");
    const third = await openPage("/?test", { width: 1024, height: 900 }, context);
    await evaluate(third.page, (text) => localStorage.setItem("tovaly.session", text), other);
    await third.page.goto(origin + "/?continue");
    await waitFor(third.page, "the title", (s) => s.frame >= 30);
    assert.ok((await state(third.page)).shownFrame < 200, "the title from its first frame");
    const refused = "it was played with other data; starting at the title";
    assert.ok(third.warnings.some((line) => line.includes(refused)), third.warnings.join("\n"));
    await context.close();
  });
  test("goes on after a session left while the tab was hidden", async (t) => {
    if (skipWhy) return t.skip(skipWhy);
    const context = await browser.createBrowserContext();
    const first = await openPage("/", { width: 1024, height: 900 }, context);
    await waitFor(first.page, "the title", (s) => s.frame >= 250);
    await first.page.keyboard.press("Space", { delay: 40 });
    const pressed = (await state(first.page)).frame;
    await waitFor(first.page, "the prologue", (s) => s.frame >= pressed + 60);
    // Another tab in front, then the page is closed unseen.
    const other = await context.newPage();
    await other.bringToFront();
    await waitFor(first.page, "the hidden tab", (s) => s.visibility === "hidden");
    await new Promise((resolve) => setTimeout(resolve, 300));
    await first.page.close();
    const again = await openPage("/?test", { width: 1024, height: 900 }, context);
    const kept = await evaluate(again.page, () => localStorage.getItem("tovaly.session"));
    assert.match(String(kept), /# the session ended after frame \d+/);

    await again.page.goto(origin + "/?continue");
    const shown = await waitFor(again.page, "the catch-up", (s) => s.shownFrame > 0);
    const later = await waitFor(again.page, "frames after it", (s) => s.frame >= shown.frame + 60);
    assert.ok(later.shownFrame > shown.shownFrame, "the page shows the frames that follow");
    assert.deepEqual(again.errors, []);
    await context.close();
  });
});

describe("the history, the keys and reading aloud", () => {
  // The speech field of each frame of a native trace, in order.
  const spokenIn = (trace) =>
    trace.trim().split("\n").flatMap((line) => JSON.parse(line).speech || []);
  // Reading aloud goes to a stand-in for the browser's speech synthesis
  // (headless Chromium has no voices), which logs what it is given; a cut
  // is logged as null.
  const stubSpeech = (page) =>
    page.evaluateOnNewDocument(() => {
      window.spoken = [];
      Object.defineProperty(window, "speechSynthesis", {
        configurable: true,
        value: { speak: (utterance) => window.spoken.push(utterance.text), cancel: () => window.spoken.push(null) },
      });
    });
  const speechState = (page) =>
    evaluate(page, () => ({ spoken: window.spoken, kept: localStorage.getItem("tovaly.speak") }));

  test("Page Up, the wheel at a page end and H open the overlays as natively, the clock held", async (t) => {
    if (skipWhy) return t.skip(skipWhy);
    const { page, errors } = await openPage("/?record", { width: 1024, height: 900 });
    await waitFor(page, "the title", (s) => s.frame >= 250);
    await page.keyboard.press("Space", { delay: 40 });
    await waitFor(page, "the first page end", (s) => s.pageEnd, 40);
    const box = await evaluate(page, () => {
      const r = document.getElementById("view").getBoundingClientRect();
      return { x: r.left + r.width / 2, y: r.top + r.height / 2 };
    });
    await page.mouse.move(box.x, box.y);

    // The wheel turned up at the page end opens the history; the game's
    // clock stands still while the frames go on.
    const opened = await state(page);
    await page.mouse.wheel({ deltaY: -100 });
    const held = await waitFor(page, "frames of the history", (s) => s.frame >= opened.frame + 10);
    const stillHeld = await waitFor(page, "a second of the history", (s) => s.frame >= held.frame + 60);
    assert.equal(stillHeld.clock, held.clock, "the clock ran on while the history was up");
    const history = await grabCanvas(page);
    await page.keyboard.press("PageDown", { delay: 40 });
    await page.keyboard.press("PageUp", { delay: 40 });
    const scrolled = await waitFor(page, "the scrolled history", (s) => s.frame >= stillHeld.frame + 10);
    assert.equal(scrolled.clock, held.clock, "the clock ran on while the history scrolled");
    // Escape closes it without quitting, and the clock goes on from where it stood.
    const closing = Date.now();
    await page.keyboard.press("Escape", { delay: 40 });
    const goneOn = await waitFor(page, "play again", (s) => s.frame >= scrolled.frame + 40 && s.clock > held.clock);
    const sinceClosing = Date.now() - closing;
    assert.equal(goneOn.ended, false, "Escape in the history quit the game");
    assert.ok(goneOn.clock - held.clock <= sinceClosing + 20,
      `the clock jumped by ${goneOn.clock - held.clock} ms in ${sinceClosing} ms after the history`);
    const after = await grabCanvas(page);

    // H shows the keys until any key; Space closes them and does nothing else.
    await page.keyboard.press("KeyH", { delay: 40 });
    const keysUp = await waitFor(page, "the keys", (s) => s.frame >= goneOn.frame + 30);
    const keysShown = await grabCanvas(page);
    await page.keyboard.press("Space", { delay: 40 });
    const last = await waitFor(page, "play after the keys", (s) => s.frame >= keysUp.frame + 30);
    const session = await endAndReadSession(page);
    assert.deepEqual(errors, []);
    const names = new Set(keyLines(session).flatMap(([, keys]) => keys));
    for (const name of ["PGUP", "PGDN", "H"]) assert.ok(names.has(name), `${name} not recorded: ${session}`);

    // The native replay pauses on the same frames and draws the very frames
    // the page showed: the history, the game after it, the keys.
    fs.writeFileSync(path.join(work, "history.keys"), session);
    const grabs = { history, after, keysShown };
    runNative(["--keys", path.join(work, "history.keys"), "--trace", path.join(work, "history.jsonl"),
      ...Object.entries(grabs).flatMap(([name, grab]) => ["--screenshot", `${grab.frame}:${work}/${name}.png`])]);
    const replay = fs.readFileSync(path.join(work, "history.jsonl"), "utf8").trim().split("\n").map((l) => JSON.parse(l));
    const at = (frame) => replay[frame - 1];
    assert.ok(at(history.frame).history && at(history.frame).history.pages.length >= 1,
      `frame ${history.frame} of the replay shows no history`);
    assert.equal(at(after.frame).paused, undefined, `frame ${after.frame} is still paused`);
    assert.equal(at(keysShown.frame).keys, 1, `frame ${keysShown.frame} of the replay shows no keys`);
    assert.equal(at(last.frame).paused, undefined, "play went on after the keys");
    for (const [name, grab] of Object.entries(grabs)) {
      const native = decodePng(fs.readFileSync(path.join(work, `${name}.png`)));
      assert.equal(pixelsDiffer(grab.rgb, native.rgb), 0, `${name}: frame ${grab.frame}`);
    }
    t.diagnostic(`the history from frame ${opened.frame}, held at ${held.clock} ms; ` +
      `${replay.filter((f) => f.paused).length} paused frames in the replay`);
    await page.browserContext().close();
  });

  test("?speak reads the first pages aloud as the native run says them, each cutting off the last", async (t) => {
    if (skipWhy) return t.skip(skipWhy);
    const context = await browser.createBrowserContext();
    const page = await context.newPage();
    const errors = [];
    page.on("pageerror", (error) => errors.push(error.message));
    await stubSpeech(page);
    await page.setViewport({ width: 1024, height: 900 });
    await page.goto(origin + "/?record&speak");
    await waitFor(page, "the title", (s) => s.frame >= 250);
    // The first two pages of the prologue, each gone on from at its end,
    // what follows them; then S.
    for (let pageNumber = 0; pageNumber < 2; ++pageNumber) {
      await page.keyboard.press("Space", { delay: 40 });
      await waitFor(page, `page ${pageNumber + 1} typing`, (s) => !s.pageEnd);
      await waitFor(page, `the end of page ${pageNumber + 1}`, (s) => s.pageEnd, 40);
    }
    await page.keyboard.press("Space", { delay: 40 });
    const gone = await state(page);
    await waitFor(page, "what follows", (s) => s.frame >= gone.frame + 240);
    await page.keyboard.press("KeyS", { delay: 40 });
    const switched = await state(page);
    await waitFor(page, "frames after S", (s) => s.frame >= switched.frame + 10);
    const { spoken, kept } = await speechState(page);
    const session = await endAndReadSession(page);
    assert.deepEqual(errors, []);
    assert.equal(kept, "off", "S off is not kept");

    // What the native replay of the session says, in order, with --speak.
    fs.writeFileSync(path.join(work, "speak.keys"), session);
    runNative(["--keys", path.join(work, "speak.keys"), "--speak", "--trace", path.join(work, "speak.jsonl")]);
    const said = spokenIn(fs.readFileSync(path.join(work, "speak.jsonl"), "utf8"));
    const texts = spoken.filter((text) => text !== null);
    assert.deepEqual(texts, said);
    assert.ok(said.length >= 5 && said[0].startsWith("Tovaly High.") &&
      said[said.length - 1] === "Reading aloud off.", JSON.stringify(said));
    // Every text cuts off what is still being said, but a menu's lines and
    // "The End", which follow what went before.
    for (let i = 0; i < spoken.length; ++i) {
      if (spoken[i] === null) continue;
      const follows = spoken[i].startsWith("Choose:") || spoken[i] === "The End.";
      assert.equal(spoken[i - 1] === null, !follows, `${JSON.stringify(spoken[i])} after ${JSON.stringify(spoken[i - 1])}`);
    }
    t.diagnostic(`${texts.length} texts said: ${texts.map((text) => text.slice(0, 30)).join(" | ")}`);

    // The page keeps S's choice: off, the next visit says nothing; S says
    // so and is kept on, and the visit after reads the title aloud.
    const quiet = await context.newPage();
    await stubSpeech(quiet);
    await quiet.goto(origin + "/");
    await waitFor(quiet, "the title, quiet", (s) => s.frame >= 30);
    assert.deepEqual((await speechState(quiet)).spoken, []);
    await quiet.keyboard.press("KeyS", { delay: 40 });
    const on = await state(quiet);
    await waitFor(quiet, "frames after S on", (s) => s.frame >= on.frame + 10);
    assert.deepEqual(await speechState(quiet), { spoken: [null, "Reading aloud."], kept: "on" });
    await quiet.close();
    const read = await context.newPage();
    await stubSpeech(read);
    await read.goto(origin + "/");
    await waitFor(read, "the title, read", (s) => s.frame >= 30);
    assert.deepEqual((await speechState(read)).spoken, [null, said[0]]);
    // A kept value the page cannot read is named, and nothing is read aloud.
    const warnings = [];
    read.on("console", (message) => warnings.push(message.text()));
    await evaluate(read, () => localStorage.setItem("tovaly.speak", "loud"));
    await read.reload();
    await waitFor(read, "the title, unread", (s) => s.frame >= 30);
    assert.deepEqual((await speechState(read)).spoken, []);
    assert.ok(warnings.some((line) => line.includes("tovaly.speak=loud is neither on nor off")),
      warnings.join("\n"));
    await context.close();
  });

  test("a browser without speech synthesis says so once in the status line and plays on", async (t) => {
    if (skipWhy) return t.skip(skipWhy);
    const context = await browser.createBrowserContext();
    const page = await context.newPage();
    const errors = [];
    const warnings = [];
    page.on("pageerror", (error) => errors.push(error.message));
    page.on("console", (message) => {
      if (message.type() === "warn" || message.type() === "warning") warnings.push(message.text());
    });
    await page.evaluateOnNewDocument(() =>
      Object.defineProperty(window, "speechSynthesis", { configurable: true, value: undefined }));
    await page.setViewport({ width: 1024, height: 900 });
    await page.goto(origin + "/?speak");
    const NOTE = "This browser cannot read aloud; the game plays on.";
    const title = await waitFor(page, "the title", (s) => s.frame >= 250 && s.status.endsWith(NOTE));
    await page.keyboard.press("Space", { delay: 40 });
    await waitFor(page, "the first page", (s) => s.pageEnd, 40);
    for (let i = 0; i < 2; ++i) await page.keyboard.press("KeyS", { delay: 40 });
    const played = await waitFor(page, "the sound and frames on",
      (s) => s.frame >= title.frame + 60 && s.status.startsWith("Sound on."));
    assert.ok(played.status.endsWith(NOTE), played.status);
    assert.equal(played.ended, false);
    assert.deepEqual(errors, []);
    const lines = warnings.filter((line) => line.includes("no speech service"));
    assert.deepEqual(lines, ["tovaly: no speech service: this browser has no speech synthesis " +
      "(speechSynthesis); the game is not read aloud"]);
    await context.close();
  });
});
