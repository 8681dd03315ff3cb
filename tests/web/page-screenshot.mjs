// The README's picture of the page: the title in Debian's Chromium, the
// frame at its own size. After tests/web/run (which builds the page and
// installs puppeteer-core):
//   node tests/web/page-screenshot.mjs docs/screenshots/browser.png
import fs from "node:fs";
import os from "node:os";
import path from "node:path";
import { fileURLToPath } from "node:url";

import { evaluate, launchChromium, serve } from "./browser.mjs";

const ROOT = path.resolve(path.dirname(fileURLToPath(import.meta.url)), "../..");
const out = process.argv[2];
if (!out) {
  console.error("usage: node tests/web/page-screenshot.mjs OUT.png");
  process.exit(2);
}
const site = path.join(ROOT, "build-web/game/site");
const work = fs.mkdtempSync(path.join(os.tmpdir(), "tovaly-page-shot-"));
const server = await serve(site);
const browser = await launchChromium("/usr/bin/chromium", path.join(work, "profile"));
try {
  const page = await browser.newPage();
  await page.setViewport({ width: 900, height: 640 });
  await page.goto(`http://127.0.0.1:${server.address().port}/`);
  // The title stands in full from about frame 240.
  while ((await evaluate(page, () => window.tovalyPage.game.tovaly?.shownFrame || 0)) < 300) {
    await new Promise((resolve) => setTimeout(resolve, 100));
  }
  await page.screenshot({ path: out });
  console.log(`page-screenshot: ${out}`);
} finally {
  await browser.close();
  server.close();
  fs.rmSync(work, { recursive: true, force: true });
}
