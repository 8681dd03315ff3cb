// What the browser tests and page-screenshot.mjs share: a static file
// server for the site folder and Debian's Chromium, headless.
import fs from "node:fs";
import http from "node:http";
import path from "node:path";

import puppeteer from "puppeteer-core";

const TYPES = {
  ".html": "text/html; charset=utf-8",
  ".js": "text/javascript",
  ".css": "text/css",
  ".wasm": "application/wasm",
  ".png": "image/png",
  ".data": "application/octet-stream",
};

// A static file server for the site folder, as any web server would be.
export function serve(root) {
  return new Promise((resolve) => {
    const files = http.createServer((request, response) => {
      const name = decodeURIComponent(new URL(request.url, "http://x").pathname);
      const file = path.join(root, name.endsWith("/") ? name + "index.html" : name);
      if (!file.startsWith(root) || !fs.existsSync(file) || !fs.statSync(file).isFile()) {
        response.writeHead(404).end();
        return;
      }
      response.writeHead(200, {
        "Content-Type": TYPES[path.extname(file)] || "application/octet-stream",
      });
      fs.createReadStream(file).pipe(response);
    });
    files.listen(0, "127.0.0.1", () => resolve(files));
  });
}

// Debian's Chromium, headless, with a fresh profile in profileDir; no
// sandbox only when running as root, where Chromium has none.
export function launchChromium(executable, profileDir) {
  const args = [
    "--headless",
    "--disable-gpu",
    "--no-first-run",
    "--disable-background-networking",
    "--disable-component-update",
    "--disable-sync",
    `--user-data-dir=${profileDir}`,
    // As desktop browsers do: the page's sound waits for a key or a click.
    "--autoplay-policy=document-user-activation-required",
  ];
  if (process.getuid && process.getuid() === 0) args.push("--no-sandbox");
  return puppeteer.launch({
    executablePath: executable,
    ignoreDefaultArgs: true,
    args: [...args, "about:blank"],
    timeout: 30000,
  });
}

// Runs fn(...args) in the page and gives its value. Not puppeteer's
// evaluate, which counts as a user gesture: a gesture lets the page's sound
// start without a key or a click.
export async function evaluate(page, fn, ...args) {
  if (!page.tovalySession) page.tovalySession = await page.createCDPSession();
  const { result, exceptionDetails } = await page.tovalySession.send("Runtime.evaluate", {
    expression: `(${fn})(...${JSON.stringify(args)})`,
    returnByValue: true,
    awaitPromise: true,
  });
  if (exceptionDetails) {
    throw new Error(`in the page: ${exceptionDetails.exception?.description || exceptionDetails.text}`);
  }
  return result.value;
}

