import { describe, test } from "node:test";
import assert from "node:assert/strict";
import { chmodSync, existsSync, mkdirSync, mkdtempSync, readFileSync, readdirSync, rmSync, statSync, writeFileSync } from "node:fs";
import { execFileSync } from "node:child_process";
import { tmpdir } from "node:os";
import path from "node:path";
import { fakeAgentEnv, writeFakeAgents, writeLifelikeAgents } from "./fakeAgents.mjs";
import { launchApp, makeHome, startXvfb } from "./harness.mjs";
import { By, Key, PROMPT, openProject, terminalWindows, typeInto, waitFor, waitForScreen, windowBox, terminalCount } from "./page.mjs";

const KINDS = ["claude", "codex", "gemini"];

const BANNERS = {
  claude: /Claude Code v2\.1\.347/,
  codex: />_ OpenAI Codex \(v0\.177\.3\)/,
  gemini: /Gemini CLI v0\.61\.0/,
};

/**
 * What each lifelike agent shows once it reads keys one at a time. Claude turns on raw mode
 * late and shows its "> " prompt only then; keys typed before would wait in the line buffer.
 */
const READY = {
  claude: /Claude Code v2\.1\.347[\s\S]*^>\s/m,
  codex: BANNERS.codex,
  gemini: BANNERS.gemini,
};

/** The tracker's pass is 1.5 s: an absence is only shown once a few passes went by. */
const QUIET_PASSES_MS = 4000;

/** Makes the index-th terminal active from the sessions list (windows may cover each other's headers). */
async function activate(driver, index) {
  await (await driver.findElements(By.css(".session-row")))[index].click();
}

/** The project's saved layout (the only state file in this home), or null before the first save. */
function savedLayout(home) {
  const dir = path.join(home, ".pinloom", "state");
  const files = existsSync(dir) ? readdirSync(dir).filter((name) => name.endsWith(".json")) : [];
  if (files.length === 0) return null;
  assert.equal(files.length, 1);
  const file = path.join(dir, files[0]);
  return { file, doc: JSON.parse(readFileSync(file, "utf8")) };
}

/** Each saved window as [terminalKind, resumeSessionId], in order. */
function savedAgents(home) {
  return savedLayout(home)?.doc.windows.map((w) => [w.terminalKind, w.resumeSessionId]) ?? null;
}

/** Lines of ~/agents.log written by the fake agents: [event, kind, id, directory]. */
function agentReports(home) {
  const file = path.join(home, "agents.log");
  if (!existsSync(file)) return [];
  return readFileSync(file, "utf8").trim().split("\n").map((line) => line.split(" "));
}

/** Waits until ~/agents.log holds `count` lines of `event`; returns them. */
function reportsOf(home, event, count) {
  return waitFor(() => {
    const found = agentReports(home).filter(([e]) => e === event);
    return found.length === count ? found : null;
  }, 20000, `${count} agents ${event}`);
}

/** What each lifelike agent process read from its terminal, from ~/agent-input/KIND-PID. */
function agentInputs(home) {
  const dir = path.join(home, "agent-input");
  if (!existsSync(dir)) return [];
  return readdirSync(dir).map((name) => {
    const [kind, pid] = name.split("-");
    return { kind, pid: Number(pid), text: readFileSync(path.join(dir, name), "latin1") };
  });
}

function inputBytes(home) {
  return agentInputs(home).reduce((sum, { text }) => sum + text.length, 0);
}

/** Only what the test typed reached the agents: one entry per agent process that read anything. */
function assertOnlyTyped(home, expected) {
  const read = agentInputs(home).map(({ kind, text }) => `${kind}: ${JSON.stringify(text)}`).sort();
  assert.deepEqual(read, expected.map(([kind, text]) => `${kind}: ${JSON.stringify(text)}`).sort());
}

/**
 * Types a prompt into the agent of `win` as a person does: one key per read (several bytes in
 * one read are a paste), each waited for in the agents' input records, then Enter on its own.
 * Returns what the agent read.
 */
async function typePrompt(driver, win, home, text) {
  for (const key of [...text, Key.ENTER]) {
    const before = inputBytes(home);
    await typeInto(driver, win, key);
    await waitFor(() => inputBytes(home) > before, 5000, `the agent to read ${JSON.stringify(key)}`);
  }
  return `${text}\r`;
}

/** Checks `condition` throughout `ms`: for what must not happen while the tracker keeps polling. */
async function holdsFor(ms, condition, what) {
  const end = Date.now() + ms;
  while (Date.now() < end) {
    assert.ok(await condition(), what);
    await new Promise((r) => setTimeout(r, 100));
  }
}

/** The agent label in a window's header: [text, tooltip], or null without one. */
async function agentLabel(driver, win) {
  const labels = await win.findElements(By.css(".terminal-agent"));
  if (labels.length === 0) return null;
  return [await labels[0].getText(), await labels[0].getAttribute("title")];
}

const NOT_SAVED = "conversation not saved yet";

function tempProject() {
  const root = mkdtempSync(path.join(tmpdir(), "orvane-agents-"));
  const project = path.join(root, "proj");
  mkdirSync(project);
  return { root, project };
}

/**
 * Runs `body` with the lifelike agents first on PATH, one display, one home and a project
 * folder kept across the app's restarts; `ctx.launch()` starts the app, `ctx.reopen()` starts
 * it and opens the saved project with `n` windows.
 */
async function withLifelikeAgents(body) {
  const bin = writeLifelikeAgents();
  const env = fakeAgentEnv(bin);
  const xvfb = await startXvfb();
  const home = makeHome();
  const { root, project } = tempProject();
  const apps = [];
  const launch = async () => {
    const app = await launchApp({ xvfb, home, env });
    apps.push(app);
    return app;
  };
  const ctx = {
    home,
    project,
    launch,
    /** A first start: opens the project and makes `n` terminal windows. */
    async open(n) {
      const app = await launch();
      await openProject(app.driver, project);
      await terminalCount(app.driver, 1);
      const plus = await app.driver.findElement(By.xpath("//button[normalize-space()='+ Terminal']"));
      for (let i = 1; i < n; i++) await plus.click();
      return { app, wins: await terminalCount(app.driver, n) };
    },
    async reopen(n) {
      const app = await launch();
      await (await waitFor(() => app.driver.findElement(By.css(".project-item")), 10000, "the saved project")).click();
      return { app, wins: await terminalCount(app.driver, n) };
    },
    /** Quits the app as a person does; the home and display stay for the next start. */
    async quit(app) {
      apps.splice(apps.indexOf(app), 1);
      await app.close({ keepHome: true, keepXvfb: true });
    },
  };
  try {
    await body(ctx);
  } finally {
    for (const app of apps) await app.close({ keepHome: true, keepXvfb: true }).catch(() => {});
    xvfb.process.kill("SIGTERM");
    for (const dir of [home, root, bin]) rmSync(dir, { recursive: true, force: true, maxRetries: 10, retryDelay: 100 });
  }
}

/** Runs `command` in the shell of the index-th window and waits for `kind` to read keys. */
async function startAgent(driver, wins, index, command, kind) {
  await activate(driver, index);
  await waitForScreen(driver, wins[index], PROMPT, `a prompt in window ${index}`);
  await typeInto(driver, wins[index], command, Key.ENTER);
  await waitForScreen(driver, wins[index], READY[kind], `${kind} ready in window ${index}`, 15000);
}

/** Sends a prompt to the agent of the index-th window; returns what the agent read. */
async function prompt(driver, wins, home, index, text) {
  await activate(driver, index);
  return typePrompt(driver, wins[index], home, text);
}

/**
 * The id of the Claude conversation whose transcript holds `text` (each prompt here is unique).
 * The agent may write its transcript a moment after it read the prompt: a busy machine is waited for.
 */
async function claudeIdHolding(home, project, text) {
  const dir = path.join(home, ".claude", "projects", project.replace(/[^A-Za-z0-9]/g, "-"));
  const holding = () => readdirSync(dir).filter((name) => readFileSync(path.join(dir, name), "utf8").includes(JSON.stringify(text)));
  await waitFor(() => holding().length > 0 || null, 10000, `a transcript holding ${text}`);
  const found = holding();
  assert.equal(found.length, 1, `one transcript holding ${text}`);
  return found[0].replace(/\.jsonl$/, "");
}

/** Makes an agent's conversation gone from disk, as a user's clean-up would. */
const FORGET = {
  claude(home, project, id) {
    rmSync(path.join(home, ".claude", "projects", project.replace(/[^A-Za-z0-9]/g, "-"), `${id}.jsonl`));
  },
  codex(home, project, id) {
    const database = path.join(home, ".codex", "state_5.sqlite");
    const rollout = execFileSync("sqlite3", [database, `SELECT rollout_path FROM threads WHERE id = '${id}';`], { encoding: "utf8" }).trim();
    execFileSync("sqlite3", [database, `DELETE FROM threads WHERE id = '${id}';`]);
    rmSync(rollout);
  },
  gemini(home, project, id) {
    const chats = path.join(home, ".gemini", "tmp", path.basename(project), "chats");
    const [chat] = readdirSync(chats).filter((name) => readFileSync(path.join(chats, name), "utf8").includes(id));
    rmSync(path.join(chats, chat));
  },
};

describe("agent sessions, learned without typing into the agent", () => {
  test("each agent's id is learned, saved once its first prompt made the conversation, and resumed after a restart", async () => {
    await withLifelikeAgents(async ({ home, project, open, reopen, quit }) => {
      const typed = [];
      let started;
      {
        const { app, wins } = await open(3);
        for (const [i, kind] of KINDS.entries()) await startAgent(app.driver, wins, i, kind, kind);
        started = Object.fromEntries((await reportsOf(home, "started", 3)).map(([, kind, id]) => [kind, id]));

        // Known by its process, but nothing to resume before a prompt: shown, not saved.
        await waitFor(async () => {
          const labels = await Promise.all(wins.map((w) => agentLabel(app.driver, w)));
          return JSON.stringify(labels) === JSON.stringify(KINDS.map((k) => [k, NOT_SAVED]));
        }, 15000, "each window labelled with its agent, not saved yet");
        await waitFor(() => JSON.stringify(savedAgents(home)) === JSON.stringify(KINDS.map((k) => [k, undefined])), 10000,
                      "the layout to hold each window's agent");
        await holdsFor(QUIET_PASSES_MS, () => savedAgents(home).every(([, id]) => id === undefined), "no id saved before a prompt");

        for (const [i, kind] of KINDS.entries()) typed.push([kind, await prompt(app.driver, wins, home, i, `first ${kind} prompt`)]);
        await waitFor(() => JSON.stringify(savedAgents(home)) === JSON.stringify(KINDS.map((k) => [k, started[k]])), 20000,
                      "the layout to hold each window's agent and id");
        for (const [i, kind] of KINDS.entries()) assert.deepEqual(await agentLabel(app.driver, wins[i]), [kind, started[kind]]);
        assertOnlyTyped(home, typed);
        await quit(app);
      }
      {
        const { app, wins } = await reopen(3);
        const resumed = await reportsOf(home, "resumed", 3);
        assert.deepEqual(resumed.map(([, kind, id, dir]) => [kind, id, dir]).sort(), KINDS.map((k) => [k, started[k], project]));
        assert.equal(agentReports(home).filter(([event]) => event === "started").length, 3, "no agent started afresh");
        for (const [i, kind] of KINDS.entries()) {
          await waitForScreen(app.driver, wins[i], new RegExp(`resumed ${kind} session ${started[kind]}`), `${kind} resumed`, 20000);
          await waitForScreen(app.driver, wins[i], READY[kind], `resumed ${kind} ready`, 15000);
        }
        // The resumed agents go on with their conversations, and read only what the person types.
        for (const [i, kind] of KINDS.entries()) typed.push([kind, await prompt(app.driver, wins, home, i, `more for ${kind}`)]);
        await holdsFor(QUIET_PASSES_MS, () => JSON.stringify(savedAgents(home)) === JSON.stringify(KINDS.map((k) => [k, started[k]])),
                       "the saved ids to stay the resumed ones");
        assertOnlyTyped(home, typed);
        await quit(app);
      }
    });
  });

  test("two Claude windows in one project get their own ids, and each is resumed in its own window", async () => {
    await withLifelikeAgents(async ({ home, project, open, reopen, quit }) => {
      const typed = [];
      const idAt = new Map();  // window position → the id of its conversation
      {
        const { app, wins } = await open(2);
        for (const i of [0, 1]) await startAgent(app.driver, wins, i, "claude", "claude");
        // The second window's prompt goes first: the newest conversation is not the first window's.
        for (const i of [1, 0]) typed.push(["claude", await prompt(app.driver, wins, home, i, `claude in window ${i}`)]);
        const ids = await Promise.all([0, 1].map((i) => claudeIdHolding(home, project, `claude in window ${i}`)));
        assert.notEqual(ids[0], ids[1]);
        await waitFor(async () => {
          const labels = await Promise.all(wins.map((w) => agentLabel(app.driver, w)));
          return JSON.stringify(labels) === JSON.stringify(ids.map((id) => ["claude", id]));
        }, 20000, "each window labelled with its own conversation");
        await waitFor(() => JSON.stringify(savedAgents(home)?.map(([, id]) => id).sort()) === JSON.stringify([...ids].sort()), 10000,
                      "both ids saved");
        for (const i of [0, 1]) idAt.set(JSON.stringify(await windowBox(app.driver, wins[i])), ids[i]);
        assertOnlyTyped(home, typed);
        await quit(app);
      }
      {
        const { app, wins } = await reopen(2);
        await reportsOf(home, "resumed", 2);
        for (const win of wins) {
          const id = idAt.get(JSON.stringify(await windowBox(app.driver, win)));
          assert.ok(id, "a restored window where one was");
          await waitForScreen(app.driver, win, new RegExp(`resumed claude session ${id}`), `${id} resumed in its window`, 20000);
        }
        await quit(app);
      }
    });
  });

  test("after Claude's /clear the id saved and resumed is the new conversation's", async () => {
    await withLifelikeAgents(async ({ home, project, open, reopen, quit }) => {
      const typed = [];
      let cleared;
      {
        const { app, wins } = await open(1);
        await startAgent(app.driver, wins, 0, "claude", "claude");
        typed.push(await prompt(app.driver, wins, home, 0, "before the clear"));
        const before = await claudeIdHolding(home, project, "before the clear");
        await waitFor(() => savedAgents(home)?.[0][1] === before, 20000, "the first conversation saved");

        typed.push(await prompt(app.driver, wins, home, 0, "/clear"));
        const sessions = path.join(home, ".claude", "sessions");
        cleared = await waitFor(() => {
          const [file] = readdirSync(sessions);
          const { sessionId } = JSON.parse(readFileSync(path.join(sessions, file), "utf8"));
          return sessionId !== before ? sessionId : null;
        }, 10000, "Claude's record to name the new conversation");
        typed.push(await prompt(app.driver, wins, home, 0, "after the clear"));
        assert.equal(await claudeIdHolding(home, project, "after the clear"), cleared);
        await waitFor(() => savedAgents(home)?.[0][1] === cleared, 20000, "the new conversation saved");
        assert.deepEqual(await agentLabel(app.driver, wins[0]), ["claude", cleared]);
        assertOnlyTyped(home, [["claude", typed.join("")]]);
        await quit(app);
      }
      {
        const { app, wins } = await reopen(1);
        const [[, kind, id]] = await reportsOf(home, "resumed", 1);
        assert.deepEqual([kind, id], ["claude", cleared]);
        await waitForScreen(app.driver, wins[0], new RegExp(`resumed claude session ${cleared}`), "the new conversation resumed", 20000);
        await quit(app);
      }
    });
  });

  test("a saved conversation that is gone from disk starts the bare agent, and the log says why", async () => {
    await withLifelikeAgents(async ({ home, project, open, reopen, quit }) => {
      let started;
      {
        const { app, wins } = await open(3);
        for (const [i, kind] of KINDS.entries()) {
          await startAgent(app.driver, wins, i, kind, kind);
          await prompt(app.driver, wins, home, i, `remember ${kind}`);
        }
        started = Object.fromEntries((await reportsOf(home, "started", 3)).map(([, kind, id]) => [kind, id]));
        await waitFor(() => JSON.stringify(savedAgents(home)) === JSON.stringify(KINDS.map((k) => [k, started[k]])), 20000,
                      "each conversation saved");
        await quit(app);
      }
      for (const kind of KINDS) FORGET[kind](home, project, started[kind]);
      {
        const { app, wins } = await reopen(3);
        const reasons = {
          claude: "Claude Code has no transcript",
          codex: "Codex CLI has no thread",
          gemini: "No Gemini CLI chat",
        };
        for (const kind of KINDS) {
          await app.waitForOutput(`the saved ${kind} conversation ${started[kind]} cannot be resumed (${reasons[kind]}`);
        }
        const fresh = await reportsOf(home, "started", 6);
        assert.deepEqual(fresh.slice(3).map(([, kind, , dir]) => [kind, dir]).sort(), KINDS.map((k) => [k, project]));
        assert.deepEqual(agentReports(home).filter(([event]) => event === "resumed"), [], "nothing resumed");
        for (const [i, kind] of KINDS.entries()) await waitForScreen(app.driver, wins[i], BANNERS[kind], `${kind} started afresh`, 15000);
        // The lost ids are not kept: the restore's save drops them.
        await waitFor(() => JSON.stringify(savedAgents(home)) === JSON.stringify(KINDS.map((k) => [k, undefined])), 10000,
                      "the saved layout without the lost ids");
        await quit(app);
      }
    });
  });

  test("an agent started through npx, a wrapper script or an alias is recognised, and its id learned", async () => {
    await withLifelikeAgents(async ({ home, project, open, quit }) => {
      writeFileSync(path.join(project, "start-agent"), "#!/bin/sh\n# someone's own launcher\ncodex \"$@\"\necho launcher done\n");
      chmodSync(path.join(project, "start-agent"), 0o755);
      const ways = [
        { kind: "claude", setup: null, command: "npx claude" },
        { kind: "codex", setup: null, command: "./start-agent" },
        { kind: "gemini", setup: "alias ask=gemini", command: "ask" },
      ];
      const { app, wins } = await open(ways.length);
      const typed = [];
      for (const [i, { kind, setup, command }] of ways.entries()) {
        if (setup) {
          await activate(app.driver, i);
          await waitForScreen(app.driver, wins[i], PROMPT, `a prompt in window ${i}`);
          await typeInto(app.driver, wins[i], setup, Key.ENTER);
        }
        await startAgent(app.driver, wins, i, command, kind);
      }
      await waitFor(async () => {
        const labels = await Promise.all(wins.map((w) => agentLabel(app.driver, w)));
        return JSON.stringify(labels) === JSON.stringify(ways.map(({ kind }) => [kind, NOT_SAVED]));
      }, 15000, "each window labelled with the agent running in it");
      for (const [i, { kind }] of ways.entries()) typed.push([kind, await prompt(app.driver, wins, home, i, `hello ${kind}`)]);
      const started = Object.fromEntries((await reportsOf(home, "started", 3)).map(([, kind, id]) => [kind, id]));
      await waitFor(() => JSON.stringify(savedAgents(home)) === JSON.stringify(ways.map(({ kind }) => [kind, started[kind]])), 20000,
                    "each id saved");
      assertOnlyTyped(home, typed);
      await quit(app);
    });
  });

  test("windows running agents with no conversation yet cause no save while nothing changes", async () => {
    await withLifelikeAgents(async ({ home, open, quit }) => {
      const { app, wins } = await open(3);
      for (const [i, kind] of KINDS.entries()) await startAgent(app.driver, wins, i, kind, kind);
      await waitFor(() => JSON.stringify(savedAgents(home)) === JSON.stringify(KINDS.map((k) => [k, undefined])), 15000,
                    "the layout to hold each window's agent");
      const { file } = savedLayout(home);
      const before = { mtime: statSync(file).mtimeMs, text: readFileSync(file, "utf8") };
      // Several tracker passes, each seeing the same agents and no conversation.
      await holdsFor(6000, () => statSync(file).mtimeMs === before.mtime, "the state file left alone");
      assert.equal(readFileSync(file, "utf8"), before.text);
      for (const [i, kind] of KINDS.entries()) assert.deepEqual(await agentLabel(app.driver, wins[i]), [kind, NOT_SAVED]);
      assertOnlyTyped(home, []);
      await quit(app);
    });
  });
});

test("a saved id that is unsafe to type runs nothing: the bare agent starts and the refusal is logged", async () => {
  const bin = writeFakeAgents();
  const env = fakeAgentEnv(bin);
  const xvfb = await startXvfb();
  const home = makeHome();
  const { root, project } = tempProject();
  try {
    let app = await launchApp({ xvfb, home, env });
    try {
      await openProject(app.driver, project);
      await terminalCount(app.driver, 1);
      await waitFor(() => savedLayout(home), 10000, "the first save");
    } finally {
      await app.close({ keepHome: true, keepXvfb: true });
    }
    const { file, doc } = savedLayout(home);
    const hostile = ["abc; touch ~/PWNED", "$(touch ~/PWNED)", "x\ntouch ~/PWNED"];
    const kinds = ["claude", "codex", "gemini"];
    doc.windows = hostile.map((id, i) => ({ ...doc.windows[0], name: `agent-${i}`, terminalKind: kinds[i], resumeSessionId: id }));
    writeFileSync(file, JSON.stringify(doc));

    app = await launchApp({ xvfb, home, env });
    try {
      await (await waitFor(() => app.driver.findElement(By.css(".project-item")), 10000, "the saved project")).click();
      const wins = await terminalCount(app.driver, 3);
      for (const [i, kind] of kinds.entries()) await waitForScreen(app.driver, wins[i], BANNERS[kind], `${kind} started afresh`, 20000);
      for (const kind of kinds) await app.waitForOutput(`refused the saved ${kind} session id`);
      // Each shell ran the agent it was given, and nothing else.
      for (const [i, win] of wins.entries()) {
        await activate(app.driver, i);
        await typeInto(app.driver, win, Key.chord(Key.CONTROL, "d"));
        await typeInto(app.driver, win, `echo done-${i}`, Key.ENTER);
        await waitForScreen(app.driver, win, new RegExp(`^done-${i}\\s*$`, "m"), `the shell of window ${i}`);
      }
      assert.deepEqual(agentReports(home).map(([event, kind]) => [event, kind]).sort(), kinds.map((k) => ["started", k]));
      assert.equal(existsSync(path.join(home, "PWNED")), false);
      // Saves are debounced behind the last change (the activations above), so wait for the next one.
      await waitFor(() => !readFileSync(file, "utf8").includes("PWNED"), 10000, "the next save to drop the refused ids");
    } finally {
      await app.close({ keepXvfb: true });
    }
  } finally {
    xvfb.process.kill("SIGTERM");
    for (const dir of [home, root, bin]) rmSync(dir, { recursive: true, force: true });
  }
});

test("a bell from a background window shows on its header and in the sessions list, and clears on focus", async () => {
  const { root, project } = tempProject();
  const app = await launchApp();
  const gate = (name) => path.join(root, name);
  try {
    await openProject(app.driver, project);
    const [first] = await terminalCount(app.driver, 1);
    await waitForScreen(app.driver, first, PROMPT, "the first prompt");
    // A title update (ended by BEL, so no bell), then a real bell, each when the test says so.
    await typeInto(
      app.driver,
      first,
      `until [ -e ${gate("g1")} ]; do sleep 0.1; done; printf '\\033]0;busy\\007'; touch ${gate("titled")}; ` +
        `until [ -e ${gate("g2")} ]; do sleep 0.1; done; printf 'ready\\a\\n'`,
      Key.ENTER,
    );
    await (await app.driver.findElement(By.xpath("//button[normalize-space()='+ Terminal']"))).click();
    const [win] = await terminalCount(app.driver, 2);
    const marks = () =>
      app.driver.executeScript(
        `const win = arguments[0];
         const dot = (e) => e?.querySelector(".attention-dot")?.className.replace("attention-dot ", "") ?? "none";
         return [dot(win.querySelector(".terminal-heading")), dot(document.querySelector(".session-row")), win.className];`,
        win,
      );

    writeFileSync(gate("g1"), "");
    await waitFor(() => existsSync(gate("titled")), 10000, "the title update");
    await waitFor(async () => (await marks())[0] === "output", 5000, "the output mark");
    await new Promise((r) => setTimeout(r, 500));
    assert.deepEqual(await marks(), ["output", "output", "terminal-window attention-output"]);

    writeFileSync(gate("g2"), "");
    await waitFor(async () => (await marks())[0] === "bell", 10000, "the bell mark");
    assert.deepEqual(await marks(), ["bell", "bell", "terminal-window attention-bell"]);
    const dot = await win.findElement(By.css(".attention-dot"));
    assert.equal(await dot.getAttribute("title"), "Rang the bell");

    await activate(app.driver, 0);
    await waitFor(async () => (await marks())[0] === "none", 5000, "the mark to clear");
    assert.deepEqual(await marks(), ["none", "none", "terminal-window active"]);
    await waitForScreen(app.driver, win, /^ready\s*$/m, "the held output once active");
  } finally {
    await app.close();
    rmSync(root, { recursive: true, force: true });
  }
});
