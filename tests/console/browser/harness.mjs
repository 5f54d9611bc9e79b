// The programs the browser tests run: the camera simulator program (its
// standard input takes commands, its output is the camera's log) and the
// console, each a child process whose lines are collected and waited on.
import {spawn} from "node:child_process";
import {chmodSync, copyFileSync, mkdtempSync, writeFileSync} from "node:fs";
import {tmpdir} from "node:os";
import {join} from "node:path";

export const programs = {
  console: process.env.NEWORISTRA_CONSOLE,
  simulator: process.env.NEWORISTRA_CAMERA_SIM,
  library: process.env.NEWORISTRA_LIBRARY,
};

export class Program {
  constructor(argv, name) {
    this.name = name;
    this.output = "";
    this.waiters = new Set();
    this.child = spawn(argv[0], argv.slice(1), {stdio: ["pipe", "pipe", "pipe"]});
    const take = (chunk) => {
      this.output += chunk;
      for (const waiter of this.waiters) waiter();
    };
    this.child.stdout.setEncoding("utf8").on("data", take);
    this.child.stderr.setEncoding("utf8").on("data", take);
    this.ended = new Promise((resolve) => this.child.once("exit", (code, signal) => {
      this.exitCode = code;
      this.exitSignal = signal;
      for (const waiter of this.waiters) waiter();
      resolve();
    }));
  }

  get running() {
    return this.exitCode === undefined && this.exitSignal === undefined;
  }

  // Waits until the output from `from` on matches `pattern`; the match.
  waitForOutput(pattern, timeoutMs = 20000, from = 0) {
    return new Promise((resolve, reject) => {
      const check = () => {
        const match = this.output.slice(from).match(pattern);
        if (match) {
          done();
          resolve(match);
        } else if (!this.running) {
          done();
          reject(new Error(`${this.name} ended before ${pattern}:\n${this.output}`));
        }
      };
      const timer = setTimeout(() => {
        done();
        reject(new Error(`${this.name} did not say ${pattern} within ${timeoutMs} ms:\n` +
                         this.output));
      }, timeoutMs);
      const done = () => {
        clearTimeout(timer);
        this.waiters.delete(check);
      };
      this.waiters.add(check);
      check();
    });
  }

  command(line) {
    this.child.stdin.write(line + "\n");
  }

  async stop() {
    if (this.running) this.child.kill("SIGTERM");
    await this.ended;
  }
}

// A folder of a test's own, with a camera password in it.
export function scratchFolder() {
  const folder = mkdtempSync(join(tmpdir(), "neworistra-console-test-"));
  const password = join(folder, "password");
  writeFileSync(password, "p4ss-" + Math.random().toString(36).slice(2) + "\n");
  chmodSync(password, 0o600);
  return {folder, password};
}

export async function startCamera(address, passwordFile, more = []) {
  const camera = new Program([programs.simulator, "--address", address, "--password-file",
                              passwordFile, "--serial-device", "2", ...more], "the simulator");
  await camera.waitForOutput(/^ready:/m, 30000);
  return camera;
}

// The console from a copy of its own in `folder`: the driver keeps the
// preset file beside the program.
export async function startConsole(folder, cameraAddress, passwordFile, listen, more = []) {
  const program = join(folder, "neworistra-console");
  copyFileSync(programs.console, program);
  chmodSync(program, 0o755);
  const console = new Program([program, "--library", programs.library, "--address", cameraAddress,
                               "--password-file", passwordFile, "--listen", listen, ...more],
                              "the console");
  const [, url] = await console.waitForOutput(/^console: open (\S+)$/m, 30000);
  console.url = url;
  return console;
}
