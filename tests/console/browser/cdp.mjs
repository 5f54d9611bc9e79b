// A small client of the Chrome DevTools protocol over a pipe
// (--remote-debugging-pipe: the browser reads commands on its fd 3 and
// writes answers and events on its fd 4, each message JSON ended by a NUL):
// enough to open pages in contexts of their own, evaluate in them, press
// the mouse and take screenshots. The browser is Debian's chromium, found on
// PATH (or named by CHROMIUM); nothing is downloaded.
import {spawn} from "node:child_process";
import {accessSync, constants, mkdtempSync, rmSync, writeFileSync} from "node:fs";
import {tmpdir} from "node:os";
import {delimiter, join} from "node:path";

export function findChromium() {
  if (process.env.CHROMIUM) return process.env.CHROMIUM;
  for (const folder of (process.env.PATH || "").split(delimiter)) {
    for (const name of ["chromium", "chromium-browser"]) {
      try {
        accessSync(join(folder, name), constants.X_OK);
        return join(folder, name);
      } catch {
        // not here
      }
    }
  }
  return null;
}

class Connection {
  constructor(input, output) {
    this.input = input;
    this.nextId = 1;
    this.pending = new Map();
    this.listeners = new Set();
    let buffered = Buffer.alloc(0);
    output.on("data", (chunk) => {
      buffered = Buffer.concat([buffered, chunk]);
      for (let end = buffered.indexOf(0); end >= 0; end = buffered.indexOf(0)) {
        const message = JSON.parse(buffered.subarray(0, end).toString("utf8"));
        buffered = buffered.subarray(end + 1);
        this.dispatch(message);
      }
    });
  }

  dispatch(message) {
    if (message.id !== undefined) {
      const waiting = this.pending.get(message.id);
      this.pending.delete(message.id);
      if (!waiting) return;
      if (message.error) {
        waiting.reject(new Error(`${waiting.method}: ${message.error.message}`));
      } else {
        waiting.resolve(message.result);
      }
      return;
    }
    for (const listener of this.listeners) listener(message);
  }

  send(method, params = {}, sessionId = undefined) {
    const id = this.nextId++;
    const message = {id, method, params};
    if (sessionId) message.sessionId = sessionId;
    return new Promise((resolve, reject) => {
      this.pending.set(id, {resolve, reject, method});
      this.input.write(JSON.stringify(message) + "\0");
    });
  }

  // Waits for the event `method` of `sessionId` for which `accept` is true.
  waitForEvent(method, sessionId, accept = () => true, timeoutMs = 30000) {
    return new Promise((resolve, reject) => {
      const timer = setTimeout(() => {
        this.listeners.delete(listener);
        reject(new Error(`no ${method} within ${timeoutMs} ms`));
      }, timeoutMs);
      const listener = (message) => {
        if (message.method === method && message.sessionId === sessionId &&
            accept(message.params)) {
          clearTimeout(timer);
          this.listeners.delete(listener);
          resolve(message.params);
        }
      };
      this.listeners.add(listener);
    });
  }
}

export class Page {
  constructor(connection, targetId, sessionId, contextId) {
    this.connection = connection;
    this.targetId = targetId;
    this.sessionId = sessionId;
    this.contextId = contextId;
  }

  send(method, params = {}) {
    return this.connection.send(method, params, this.sessionId);
  }

  async goto(url) {
    const loaded = this.connection.waitForEvent("Page.domContentEventFired", this.sessionId);
    const answer = await this.send("Page.navigate", {url});
    if (answer.errorText) throw new Error(`cannot open ${url}: ${answer.errorText}`);
    await loaded;
  }

  // The value of a JavaScript expression in the page (promises awaited).
  async evaluate(expression) {
    const answer = await this.send("Runtime.evaluate",
                                   {expression, awaitPromise: true, returnByValue: true});
    if (answer.exceptionDetails) {
      const details = answer.exceptionDetails;
      throw new Error(`${expression}: ${details.exception?.description || details.text}`);
    }
    return answer.result.value;
  }

  // Evaluates `expression` until it gives a true value, which is returned.
  async waitFor(expression, timeoutMs = 20000, what = expression) {
    const end = Date.now() + timeoutMs;
    for (;;) {
      const value = await this.evaluate(expression);
      if (value) return value;
      if (Date.now() > end) throw new Error(`not within ${timeoutMs} ms: ${what}`);
      await new Promise((resolve) => setTimeout(resolve, 100));
    }
  }

  // The centre of the element `selector` in the page's coordinates.
  async centreOf(selector) {
    const box = await this.evaluate(`(() => {
      const element = document.querySelector(${JSON.stringify(selector)});
      if (!element) return null;
      element.scrollIntoView({block: "center"});
      const r = element.getBoundingClientRect();
      return {x: r.left + r.width / 2, y: r.top + r.height / 2};
    })()`);
    if (!box) throw new Error(`no element ${selector}`);
    return box;
  }

  async mouse(type, selector) {
    const {x, y} = await this.centreOf(selector);
    await this.send("Input.dispatchMouseEvent", {type: "mouseMoved", x, y});
    await this.send("Input.dispatchMouseEvent",
                    {type, x, y, button: "left", buttons: type === "mousePressed" ? 1 : 0,
                     clickCount: 1});
  }

  async click(selector) {
    await this.mouse("mousePressed", selector);
    await this.mouse("mouseReleased", selector);
  }

  // The page as a PNG file; `clip` ({x, y, width, height, scale}) takes a
  // part of it, scaled.
  async screenshot(path, clip = undefined) {
    const {data} = await this.send("Page.captureScreenshot", clip ? {format: "png", clip}
                                                                  : {format: "png"});
    writeFileSync(path, Buffer.from(data, "base64"));
  }

  async close() {
    await this.connection.send("Target.closeTarget", {targetId: this.targetId});
    await this.connection.send("Target.disposeBrowserContext", {browserContextId: this.contextId});
  }
}

export class Browser {
  static async launch(executable) {
    const profile = mkdtempSync(join(tmpdir(), "neworistra-chromium-"));
    const args = [
      "--headless", "--disable-gpu", "--disable-quic", "--no-first-run",
      "--disable-background-networking", "--disable-component-update", "--disable-sync",
      `--user-data-dir=${profile}`, "--remote-debugging-pipe", "--window-size=1280,1000",
      "--hide-scrollbars", "--mute-audio",
    ];
    // Chromium's sandbox will not start as root; a user's never runs as root.
    if (process.getuid?.() === 0) args.push("--no-sandbox");
    args.push("about:blank");
    const child = spawn(executable, args, {stdio: ["ignore", "ignore", "pipe", "pipe", "pipe"]});
    let said = "";
    child.stderr.on("data", (chunk) => {
      said = (said + chunk).slice(-4000);
    });
    const browser = new Browser(child, new Connection(child.stdio[3], child.stdio[4]), profile);
    browser.said = () => said;
    const started = new Promise((resolve, reject) => {
      child.on("error", reject);
      child.on("exit", (code) => reject(new Error(`chromium ended (${code}): ${said}`)));
      browser.connection.send("Browser.getVersion").then(resolve, reject);
    });
    await started;
    return browser;
  }

  constructor(child, connection, profile) {
    this.child = child;
    this.connection = connection;
    this.profile = profile;
  }

  // A new page in a browser context of its own: no cookie or cache shared.
  async newPage(width = 1280, height = 1000) {
    const {browserContextId} = await this.connection.send("Target.createBrowserContext");
    const {targetId} = await this.connection.send("Target.createTarget",
                                                  {url: "about:blank", browserContextId});
    const {sessionId} = await this.connection.send("Target.attachToTarget",
                                                   {targetId, flatten: true});
    const page = new Page(this.connection, targetId, sessionId, browserContextId);
    await page.send("Page.enable");
    await page.send("Runtime.enable");
    await page.send("Emulation.setDeviceMetricsOverride",
                    {width, height, deviceScaleFactor: 1, mobile: false});
    return page;
  }

  async close() {
    const ended = new Promise((resolve) => this.child.once("exit", resolve));
    try {
      await this.connection.send("Browser.close");
    } catch {
      this.child.kill("SIGKILL");
    }
    await ended;
    rmSync(this.profile, {recursive: true, force: true});
  }
}
