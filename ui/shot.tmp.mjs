import { mkdirSync, mkdtempSync, writeFileSync } from "node:fs";
import { execFileSync } from "node:child_process";
import { tmpdir } from "node:os";
import path from "node:path";
import { By, Key, launchApp, startXvfb } from "../tests/e2e/harness.mjs";
import { openProject, terminalWindows, typeInto, waitFor } from "../tests/e2e/page.mjs";
const project = mkdtempSync(path.join(tmpdir(), "orvane-shot-"));
mkdirSync(path.join(project, "src"));
for (let i = 0; i < 8; i++) writeFileSync(path.join(project, "src", `module_with_a_rather_long_name_${i}.ts`), "export const a = 1;\n");
writeFileSync(path.join(project, "Makefile"), "all: app\n\napp: main.o\n\tcc -o app main.o\n");
writeFileSync(path.join(project, "agent.log"), Array.from({ length: 100000 }, (_, i) => `line ${i} of the agent log, with some more text to make it long`).join("\n") + "\n");
const xvfb = await startXvfb("1400x900x24");
const app = await launchApp({ xvfb });
const shot = (name) => execFileSync("import", ["-window", "root", `/tmp/shot/${name}.png`], { env: { ...process.env, DISPLAY: xvfb.display } });
try {
  const { driver } = app;
  await openProject(driver, project);
  const [win] = await waitFor(async () => { const w = await terminalWindows(driver); return w.length === 1 ? w : null; }, 10000, "t");
  await new Promise((r) => setTimeout(r, 1000));
  await typeInto(driver, win, "exit", Key.ENTER);
  await new Promise((r) => setTimeout(r, 1000));
  await (await driver.findElement(By.xpath("//span[contains(@class,'tree-name') and text()='src']"))).click();
  await (await driver.findElement(By.xpath("//span[contains(@class,'tree-name') and text()='agent.log']"))).click();
  await new Promise((r) => setTimeout(r, 2500));
  shot("full100");
  await driver.findElement(By.css(".settings-menu > .btn")).click();
  await new Promise((r) => setTimeout(r, 500));
  shot("settings");
  await driver.findElement(By.css(".settings-menu > .btn")).click();
  for (let i = 0; i < 8; i++) await driver.findElement(By.css(".topbar .btn.primary")).click();
  await new Promise((r) => setTimeout(r, 1500));
  await driver.findElement(By.css(".topbar .btn[title='Tidy windows']")).click();
  await new Promise((r) => setTimeout(r, 1500));
  shot("tidy");
  await driver.executeScript(`document.querySelector('.zoom-readout')`);
  for (let i = 0; i < 10; i++) { const m = await driver.findElements(By.css(".zoom-float button")); if (m.length) await m[0].click(); }
  await new Promise((r) => setTimeout(r, 1000));
  shot("zoom25");
} finally { await app.close(); }
