// The fake agents of ./fake_agents, copied into a fresh folder that a test puts first on PATH.
import { chmodSync, copyFileSync, cpSync, mkdtempSync, readdirSync } from "node:fs";
import { tmpdir } from "node:os";
import path from "node:path";
import { fileURLToPath } from "node:url";

const here = path.dirname(fileURLToPath(import.meta.url));
const sources = path.join(here, "fake_agents");
const lifelikeSources = path.join(here, "lifelike_agents");

/** Writes `claude`, `codex` and `gemini` (and their shared helpers) into a new folder; returns it. */
export function writeFakeAgents() {
  const bin = mkdtempSync(path.join(tmpdir(), "orvane-fake-agents-"));
  for (const name of readdirSync(sources)) {
    copyFileSync(path.join(sources, name), path.join(bin, name));
    chmodSync(path.join(bin, name), 0o755);
  }
  return bin;
}

/**
 * Writes the lifelike `claude`, `codex` (a node launcher with a native child) and `gemini`, which
 * behave as the real programs do where the app can go wrong and record every byte they read in
 * ~/agent-input/KIND-PID, and an `npx` that runs its argument as a child, into a new folder;
 * returns it.
 */
export function writeLifelikeAgents() {
  const bin = mkdtempSync(path.join(tmpdir(), "orvane-lifelike-agents-"));
  cpSync(lifelikeSources, bin, { recursive: true });
  return bin;
}

/** The environment that puts the fake agents first on PATH. */
export function fakeAgentEnv(bin) {
  return { PATH: `${bin}:${process.env.PATH}` };
}
