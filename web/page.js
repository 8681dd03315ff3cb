// The page of the browser build: it loads the game (tovaly.js, made by
// tools/web), fits the game's 640x480 frame to the window and does for the
// game what belongs to the page: full screen, the screenshot's download, the
// word about the sound, and the offer to play again once the game has ended.
//
// index.html?scale=sharp (the default) fills the room with the largest 4:3
// picture, its pixels kept crisp; ?scale=integer scales by whole numbers
// only. The page's storage keeps the choice for the next visit.
//
// The volume keys' volume is kept in the page's storage too, and shown for
// a moment over the frame. So is the last session, which Continue
// (index.html?continue) catches up with before play goes on.
//
// Page Up (or the wheel turned up at a page end) shows the history, H the
// keys, S reads the game aloud through the browser's speech synthesis or
// stops: the page's storage keeps S's choice, index.html?speak reads aloud
// for the visit. A browser without speech synthesis is named once in the
// status line, and the game plays on.
//
// index.html?test is the page's headless mode for tests: nothing starts, and
// tovalyTest.run(args, files) runs the game with a headless command line.
// index.html?record records the session (see play).
"use strict";

(function () {
  const WIDTH = 640;
  const HEIGHT = 480;
  const stage = document.getElementById("stage");
  const canvas = document.getElementById("screen");
  const under = document.getElementById("under");
  const status = document.getElementById("status");

  // A note that stays after the status line's word (no reading aloud here).
  let statusNote = "";
  let statusText = "";
  function say(text, quiet) {
    statusText = text;
    status.textContent = statusNote ? text + " " + statusNote : text;
    status.classList.toggle("quiet", Boolean(quiet) && !statusNote);
  }

  function noteOnStatus(note) {
    statusNote = note;
    say(statusText, false);
  }

  const view = document.getElementById("view");
  const viewContext = view.getContext("2d", { alpha: false });
  const indicator = document.getElementById("indicator");

  // The page's storage may be closed to the page (a private window, a
  // browser setting): the page then keeps nothing.
  function readStored(key) {
    try {
      return window.localStorage.getItem(key);
    } catch (error) {
      return null;
    }
  }

  // False when the storage will not take it (closed, or full): nothing is
  // kept, and the page plays on.
  function store(key, value) {
    try {
      window.localStorage.setItem(key, value);
      return true;
    } catch (error) {
      return false;
    }
  }

  const SCALE_KEY = "tovaly.scale";
  const SCALES = ["sharp", "integer"];

  // ?scale= chooses and is kept; without it the kept choice holds, else sharp.
  function chooseScale() {
    const asked = new URLSearchParams(location.search).get("scale");
    if (asked !== null) {
      if (SCALES.includes(asked)) {
        store(SCALE_KEY, asked);
        return asked;
      }
      console.warn(`tovaly: index.html?scale=${asked}: neither sharp nor integer; not used`);
    }
    const kept = readStored(SCALE_KEY);
    if (kept === null || SCALES.includes(kept)) {
      return kept || "sharp";
    }
    console.warn(
      `tovaly: the page's storage: ${SCALE_KEY}=${kept} is neither sharp nor integer; sharp is used`);
    return "sharp";
  }
  const scaleMode = chooseScale();

  // The time the page spends putting frames into the view, in ms.
  const viewStats = { frames: 0, ms: 0, maxMs: 0 };

  // Sharp scaling, in two steps: the page puts the frame into the view at
  // the next whole multiple of its size up, nearest-neighbour, so that every
  // pixel of the frame is an even block; the view is shown at the size of
  // the rectangle, smoothly scaled down by the browser, which blends only
  // the edges between blocks.
  function drawView() {
    if (scaleMode !== "sharp") {
      return;
    }
    const start = performance.now();
    viewContext.imageSmoothingEnabled = false;
    viewContext.drawImage(canvas, 0, 0, view.width, view.height);
    const ms = performance.now() - start;
    viewStats.frames++;
    viewStats.ms += ms;
    viewStats.maxMs = Math.max(viewStats.maxMs, ms);
  }

  // The largest whole-number multiple of the frame, in the display's own
  // pixels, that fits the room (the window less the lines under the frame,
  // or the whole screen); where not even one fits, the frame shrinks to fit.
  function fitInteger(ratio) {
    const full = document.fullscreenElement === stage;
    const roomWidth = full ? stage.clientWidth : document.documentElement.clientWidth;
    const roomHeight = full ? stage.clientHeight : window.innerHeight - under.offsetHeight;
    let scale = Math.min((roomWidth * ratio) / WIDTH, (roomHeight * ratio) / HEIGHT);
    if (scale >= 1) {
      scale = Math.floor(scale);
    }
    canvas.style.width = (WIDTH * scale) / ratio + "px";
    canvas.style.height = (HEIGHT * scale) / ratio + "px";
  }

  // The fewest display pixels that make a whole number of CSS pixels: a
  // view whose size and place are whole CSS pixels and whole display pixels
  // at once lies exactly on the display's pixels (otherwise the browser
  // blurs it once more, as it does at 3 display pixels to the CSS pixel with
  // a view of 1169 of them). Ratios that need more than 24 go without.
  function wholePixelStep(ratio) {
    for (let step = 1; step <= 24; ++step) {
      const cssPixels = step / ratio;
      if (Math.abs(cssPixels - Math.round(cssPixels)) < 1e-6) {
        return step;
      }
    }
    return 1;
  }

  // The largest 4:3 rectangle of the display's pixels that fits the room,
  // centred. In full screen the stage is the screen; in the window it starts
  // at the window's top and ends with the view, so that the lines under the
  // frame follow it (on a tall phone, the view and the lines are centred
  // together).
  function fitSharp(ratio) {
    const full = document.fullscreenElement === stage;
    const roomWidth = full ? stage.clientWidth : document.documentElement.clientWidth;
    const roomHeight = full
      ? stage.clientHeight
      : window.innerHeight - under.getBoundingClientRect().height;
    const deviceWidth = Math.max(4, Math.floor(roomWidth * ratio));
    const deviceHeight = Math.max(3, Math.floor(roomHeight * ratio));
    const step = wholePixelStep(ratio);
    const whole = (pixels) => Math.floor(pixels / step) * step;
    const height = Math.max(step, whole(Math.min(deviceHeight, (deviceWidth * 3) / 4)));
    const width = Math.max(step, Math.min(whole(deviceWidth), Math.round((height * 4) / (3 * step)) * step));
    const multiple = Math.max(1, Math.ceil(Math.max(width / WIDTH, height / HEIGHT)));
    if (view.width !== WIDTH * multiple) {
      view.width = WIDTH * multiple;
      view.height = HEIGHT * multiple;
    }
    view.style.width = width / ratio + "px";
    view.style.height = height / ratio + "px";
    const top = whole((deviceHeight - height) / 2);
    view.style.left = whole((deviceWidth - width) / 2) / ratio + "px";
    view.style.top = top / ratio + "px";
    stage.style.width = full ? "" : roomWidth + "px";
    stage.style.height = full ? "" : (top + height) / ratio + "px";
    drawView();
  }

  function fitFrame() {
    const ratio = window.devicePixelRatio || 1;
    canvas.hidden = scaleMode === "sharp";
    view.hidden = scaleMode !== "sharp";
    document.body.classList.toggle("sharp", scaleMode === "sharp");
    if (scaleMode === "sharp") {
      fitSharp(ratio);
    } else {
      fitInteger(ratio);
    }
    if (!indicator.hidden) {
      placeIndicator();
    }
  }

  // The player's volume as the page keeps it: [volume, music, effects,
  // mute], each volume 0-100, mute 0 or 1; a kept value that cannot be read
  // is named and the default (all 100, not muted) is used.
  const VOLUME_KEY = "tovaly.volume";
  function keptVolume() {
    const kept = readStored(VOLUME_KEY);
    if (kept === null) {
      return null;
    }
    let values = null;
    try {
      values = JSON.parse(kept);
    } catch (error) {
      values = null;
    }
    const percent = (v) => Number.isInteger(v) && v >= 0 && v <= 100;
    if (Array.isArray(values) && values.length === 4 && values.slice(0, 3).every(percent) &&
        (values[3] === 0 || values[3] === 1)) {
      return values;
    }
    console.warn(`tovaly: the page's storage: ${VOLUME_KEY}=${kept} is not [volume, music, ` +
      "effects, mute] (0-100, 0-100, 0-100, 0 or 1); the full volume is used");
    return null;
  }

  // The indicator sits in the frame's corner, its letters the size of the
  // frame's text (16 of the frame's pixels, 16 from the corner), as the
  // window shows it; it goes after 1.2 seconds.
  let indicatorTimer = 0;
  function placeIndicator() {
    const shown = scaleMode === "sharp" ? view : canvas;
    const scale = shown.offsetHeight / HEIGHT;
    indicator.style.left = shown.offsetLeft + 16 * scale + "px";
    indicator.style.top = shown.offsetTop + 16 * scale + "px";
    indicator.style.fontSize = Math.max(12, 16 * scale) + "px";
  }

  function volumeChanged(values, line) {
    store(VOLUME_KEY, JSON.stringify(values));
    indicator.textContent = line;
    indicator.hidden = false;
    placeIndicator();
    clearTimeout(indicatorTimer);
    indicatorTimer = setTimeout(() => {
      indicator.hidden = true;
    }, 1200);
  }

  // Full screen holds the frame alone. Where the browser lets the page have
  // Escape in full screen (keyboard lock), Escape ends the game as natively
  // and holding it leaves full screen; elsewhere the browser takes the first
  // Escape to leave full screen.
  function toggleFullScreen() {
    if (document.fullscreenElement) {
      document.exitFullscreen().catch(() => {});
      return;
    }
    stage
      .requestFullscreen()
      .then(() => {
        if (navigator.keyboard && navigator.keyboard.lock) {
          navigator.keyboard.lock(["Escape"]).catch(() => {});
        }
      })
      .catch((error) => say("Full screen is not allowed here: " + error.message));
  }

  function download(name, bytes) {
    const url = URL.createObjectURL(new Blob([bytes], { type: "image/png" }));
    const link = document.createElement("a");
    link.href = url;
    link.download = name;
    document.body.appendChild(link);
    link.click();
    link.remove();
    setTimeout(() => URL.revokeObjectURL(url), 60000);
  }

  // Reading aloud as S left it: "on" or "off"; anything else is named and
  // counts as off.
  const SPEAK_KEY = "tovaly.speak";
  function keptSpeech() {
    const kept = readStored(SPEAK_KEY);
    if (kept === null || kept === "on" || kept === "off") {
      return kept === "on";
    }
    console.warn(`tovaly: the page's storage: ${SPEAK_KEY}=${kept} is neither on nor off; off is used`);
    return false;
  }

  let scriptLoaded = null;
  function loadGameScript() {
    if (!scriptLoaded) {
      scriptLoaded = new Promise((resolve, reject) => {
        const script = document.createElement("script");
        script.src = "tovaly.js";
        script.onload = resolve;
        script.onerror = () => reject(new Error("tovaly.js cannot be loaded"));
        document.body.appendChild(script);
      });
    }
    return scriptLoaded;
  }

  // Browsers let sound start only after a key or a click on the page. Until
  // a Continue's catch-up shows its first frame, the page says so instead.
  function watchSound(game) {
    const continuing = new URLSearchParams(location.search).has("continue");
    const timer = setInterval(() => {
      if (game.ended) {
        clearInterval(timer);
        return;
      }
      if (continuing && !(game.tovaly && game.tovaly.shownFrame > 0)) {
        say("Catching up with the last session\u2026");
        return;
      }
      const context = game.SDL2 && game.SDL2.audioContext;
      if (!context) {
        return;
      }
      if (context.state === "running") {
        say("Sound on.", true);
        clearInterval(timer);
      } else {
        say("Sound starts with the first key or click.");
      }
    }, 250);
  }

  // The record of the session, kept when the page is hidden or left and when
  // the game ends (once the game says it may: not while a catch-up runs).
  // A record the game had no time to close gets the line that closes it.
  const SESSION_KEY = "tovaly.session";
  const SESSION_END = "# the session ended after frame ";
  function keepSession(game) {
    if (!game.tovalySessionKept || !game.FS || !game.tovaly) {
      return;
    }
    let text = "";
    try {
      text = game.FS.readFile("/state/session.keys", { encoding: "utf8" });
    } catch (error) {
      return;
    }
    if (!text.includes(SESSION_END)) {
      text += SESSION_END + game.tovaly.frame + "\n";
    }
    if (!store(SESSION_KEY, text) && !game.tovalySessionRefused) {
      game.tovalySessionRefused = true;
      console.warn(`tovaly: the page's storage does not take the session (${text.length} bytes); ` +
        "Continue will not find it");
    }
  }

  function play() {
    const game = {
      canvas: canvas,
      arguments: ["--data", "/data"],
      ended: false,
      print: (text) => console.log(text),
      printErr: (text) => console.warn(text),
      setStatus: (text) => {
        if (text) {
          say(text.replace(/\(([0-9]+)\/([0-9]+)\)/, (all, done, size) =>
            "(" + Math.round((100 * done) / size) + " %)"));
        }
      },
      onAbort: (what) => say("The game stopped: " + what),
      tovalyFullScreen: toggleFullScreen,
      tovalyShown: drawView,
      tovalyKeptVolume: keptVolume(),
      tovalyVolumeChanged: volumeChanged,
      tovalyDownload: download,
      tovalyMessage: (caption, text) => say(caption + " " + text),
      tovalyKeptSpeech: keptSpeech(),
      tovalySpeechSwitched: (on) => store(SPEAK_KEY, on ? "on" : "off"),
      tovalyNoSpeech: () => noteOnStatus("This browser cannot read aloud; the game plays on."),
      tovalyEnded: () => {
        keepSession(game);
        game.ended = true;
        if (document.fullscreenElement) {
          document.exitFullscreen().catch(() => {});
        }
        say("The game has ended.", true);
        document.getElementById("ended").hidden = false;
        document.getElementById("again").focus();
      },
    };
    // index.html?record: the session is recorded as a key script in the
    // game's file system, /session.keys, which the native game replays
    // (tovaly --headless --keys FILE); the tests compare the two.
    if (new URLSearchParams(location.search).has("record")) {
      game.arguments.push("--record", "/session.keys");
    }
    // ?speak reads aloud for this visit, as --speak does for a run.
    if (new URLSearchParams(location.search).has("speak")) {
      game.arguments.push("--speak");
    }
    // The last session goes into the game's files, where --continue reads it.
    const lastSession = readStored(SESSION_KEY);
    if (new URLSearchParams(location.search).has("continue")) {
      game.arguments.push("--continue");
    }
    game.preRun = [
      () => {
        game.FS.mkdir("/state");
        if (lastSession !== null) {
          game.FS.writeFile("/state/last-session.keys", lastSession);
        }
      },
    ];
    const keep = () => keepSession(game);
    window.addEventListener("pagehide", keep);
    document.addEventListener("visibilitychange", () => {
      if (document.visibilityState === "hidden") {
        keep();
      }
    });
    const offer = document.getElementById("continue");
    offer.hidden = lastSession === null;
    offer.addEventListener("click", () => {
      // The few frames of this visit are not kept over the session to continue.
      game.tovalySessionKept = false;
      const url = new URL(location.href);
      url.searchParams.set("continue", "");
      location.assign(url.href);
    });
    window.tovalyPage.game = game;
    loadGameScript()
      .then(() => createTovaly(game))
      .then(() => watchSound(game))
      .catch((error) => say(error.message));
  }

  function base64(bytes) {
    let text = "";
    for (let at = 0; at < bytes.length; at += 0x8000) {
      text += String.fromCharCode.apply(null, bytes.subarray(at, at + 0x8000));
    }
    return btoa(text);
  }

  // The headless mode: the game runs with args (its command line, e.g.
  // --headless --data /data --keys /in/keys ...) after files (path: text) are
  // written into its file system. Resolves with the exit code, the lines of
  // standard error, the run's milliseconds and every file the run left in
  // /out (path: base64).
  function runHeadless(args, files) {
    return loadGameScript().then(
      () =>
        new Promise((resolve, reject) => {
          const errors = [];
          let start = 0;
          const game = {
            arguments: args,
            print: (text) => console.log(text),
            printErr: (text) => errors.push(text),
            preRun: [
              () => {
                game.FS.mkdir("/in");
                game.FS.mkdir("/out");
                for (const [path, text] of Object.entries(files || {})) {
                  game.FS.writeFile(path, text);
                }
                start = performance.now();
              },
            ],
            onExit: (code) => {
              const ms = performance.now() - start;
              const out = {};
              for (const name of game.FS.readdir("/out")) {
                if (name !== "." && name !== "..") {
                  out["/out/" + name] = base64(game.FS.readFile("/out/" + name));
                }
              }
              resolve({ code: code, stderr: errors, ms: ms, files: out });
            },
            onAbort: (what) => reject(new Error("the game stopped: " + what)),
          };
          createTovaly(game).catch(reject);
        })
    );
  }

  window.tovalyPage = { game: null, scale: scaleMode, view: viewStats };
  document.getElementById("fullscreen").addEventListener("click", (event) => {
    event.currentTarget.blur();
    toggleFullScreen();
  });
  document.getElementById("screenshot").addEventListener("click", (event) => {
    event.currentTarget.blur();
    const game = window.tovalyPage.game;
    if (game && !game.ended && game._tovalyWebSaveScreenshot) {
      game._tovalyWebSaveScreenshot();
    }
  });
  // Play again starts at the title, even after a Continue.
  document.getElementById("again").addEventListener("click", () => {
    const url = new URL(location.href);
    url.searchParams.delete("continue");
    location.assign(url.href);
  });
  // A right click on the frame is the game's F1 (the back end maps it): no
  // menu there.
  stage.addEventListener("contextmenu", (event) => event.preventDefault());
  window.addEventListener("resize", fitFrame);
  // The lines under the frame change height as the status changes (a longer
  // word wraps on a narrow screen): the room changes with them.
  if (window.ResizeObserver) {
    new ResizeObserver(fitFrame).observe(under);
  }
  document.addEventListener("fullscreenchange", fitFrame);
  fitFrame();

  if (new URLSearchParams(location.search).has("test")) {
    window.tovalyTest = { run: runHeadless };
    say("Headless mode for tests: tovalyTest.run(args, files).", true);
  } else {
    play();
  }
})();
