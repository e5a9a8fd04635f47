import { test } from "node:test";
import assert from "node:assert/strict";
import { existsSync, mkdirSync, mkdtempSync, readFileSync, readdirSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import path from "node:path";
import { fakeAgentEnv, writeFakeAgents } from "./fakeAgents.mjs";
import { launchApp, makeHome, startXvfb } from "./harness.mjs";
import { By, Key, PROMPT, openProject, terminalWindows, typeInto, waitFor, waitForScreen } from "./page.mjs";

const BANNERS = {
  claude: /Claude Code v2\.1\.347/,
  codex: />_ OpenAI Codex \(v0\.177\.3\)/,
  gemini: /Gemini CLI v0\.61\.0/,
};

async function terminalCount(driver, n) {
  return waitFor(async () => {
    const wins = await terminalWindows(driver);
    return wins.length === n ? wins : null;
  }, 15000, `${n} terminal windows`);
}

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

/** Lines of ~/agents.log written by the fake agents: [event, kind, id, directory]. */
function agentReports(home) {
  const file = path.join(home, "agents.log");
  if (!existsSync(file)) return [];
  return readFileSync(file, "utf8").trim().split("\n").map((line) => line.split(" "));
}

function tempProject() {
  const root = mkdtempSync(path.join(tmpdir(), "orvane-agents-"));
  const project = path.join(root, "proj");
  mkdirSync(project);
  return { root, project };
}

test("each agent's session id is learned, saved, and resumed in a fresh shell after a restart", async () => {
  const bin = writeFakeAgents();
  const env = fakeAgentEnv(bin);
  const xvfb = await startXvfb();
  const home = makeHome();
  const { root, project } = tempProject();
  const agents = ["claude", "codex", "gemini"];
  try {
    let app = await launchApp({ xvfb, home, env });
    let started;
    try {
      await openProject(app.driver, project);
      await terminalCount(app.driver, 1);
      const plus = await app.driver.findElement(By.xpath("//button[normalize-space()='+ Terminal']"));
      await plus.click();
      await plus.click();
      const wins = await terminalCount(app.driver, 3);
      for (const [i, agent] of agents.entries()) {
        await activate(app.driver, i);
        await waitForScreen(app.driver, wins[i], PROMPT, `a prompt in window ${i}`);
        await typeInto(app.driver, wins[i], agent, Key.ENTER);
        await waitForScreen(app.driver, wins[i], BANNERS[agent], `the ${agent} banner`);
        // Codex makes its thread when the first prompt is sent.
        if (agent === "codex") await typeInto(app.driver, wins[i], "first codex prompt", Key.ENTER);
      }
      started = await waitFor(() => {
        const reports = agentReports(home).filter(([event]) => event === "started");
        return reports.length === 3 ? Object.fromEntries(reports.map(([, kind, id]) => [kind, id])) : null;
      }, 10000, "three agents started");

      // Claude's id comes from its "/status" answer, Codex's from its database, Gemini's from its chat log.
      const layout = await waitFor(() => {
        const saved = savedLayout(home);
        const ids = saved?.doc.windows.map((w) => [w.terminalKind, w.resumeSessionId]);
        return JSON.stringify(ids) === JSON.stringify(agents.map((a) => [a, started[a]])) ? saved : null;
      }, 20000, "the layout to hold each window's agent and id");
      assert.equal(layout.doc.windows.length, 3);
      const wal = readFileSync(path.join(home, ".codex", "state_5.sqlite-wal"), "latin1");
      const main = readFileSync(path.join(home, ".codex", "state_5.sqlite"), "latin1");
      assert.ok(wal.includes(started.codex) && !main.includes(started.codex), "the Codex thread only in the -wal file");
      const claudeWin = (await terminalWindows(app.driver))[0];
      const agentLabel = await claudeWin.findElement(By.css(".terminal-agent"));
      assert.equal(await agentLabel.getText(), "claude");
      assert.equal(await agentLabel.getAttribute("title"), started.claude);
    } finally {
      await app.close({ keepHome: true, keepXvfb: true });
    }

    app = await launchApp({ xvfb, home, env });
    try {
      const item = await waitFor(() => app.driver.findElement(By.css(".project-item")), 10000, "the saved project");
      await item.click();
      const wins = await terminalCount(app.driver, 3);
      const resumed = await waitFor(() => {
        const reports = agentReports(home).filter(([event]) => event === "resumed");
        return reports.length === 3 ? reports : null;
      }, 15000, "three agents resumed");
      assert.deepEqual(
        resumed.map(([, kind, id, dir]) => [kind, id, dir]).sort(),
        agents.map((a) => [a, started[a], project]),
      );
      for (const [i, agent] of agents.entries()) {
        await waitForScreen(app.driver, wins[i], new RegExp(`resumed ${agent} session`), `${agent} resumed on screen`, 20000);
      }
    } finally {
      await app.close({ keepXvfb: true });
    }
  } finally {
    xvfb.process.kill("SIGTERM");
    for (const dir of [home, root, bin]) rmSync(dir, { recursive: true, force: true });
  }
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
