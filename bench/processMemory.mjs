// Resident memory of the app's processes, for the memory benchmarks.
import { readFileSync } from "node:fs";
import { descendants } from "../tests/e2e/harness.mjs";

const comm = (pid) => readFileSync(`/proc/${pid}/comm`, "utf8").trim();

export const rssMb = (pid) => Number(readFileSync(`/proc/${pid}/status`, "utf8").match(/VmRSS:\s+(\d+)/)[1]) / 1024;

export const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

/** This process's descendant whose name starts with `prefix` ("orvane", "WebKitWebProces"). */
export function processNamed(prefix) {
  for (const pid of descendants(process.pid)) if (comm(pid).startsWith(prefix)) return pid;
  throw new Error(`no ${prefix} process found`);
}
