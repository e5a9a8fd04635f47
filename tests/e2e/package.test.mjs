// The Debian package: built from the install rules, unpacked into a scratch root, its files
// where the desktop looks for them and accepted by the desktop's own validators, and the
// installed program starting from there.
import { after, before, describe, test } from "node:test";
import assert from "node:assert/strict";
import { spawn, spawnSync } from "node:child_process";
import { mkdtempSync, readFileSync, readdirSync, rmSync, statSync } from "node:fs";
import { tmpdir } from "node:os";
import path from "node:path";
import { appBinary, homeEnv, makeHome, repoRoot, startXvfb } from "./harness.mjs";
import { waitFor } from "./page.mjs";

const APP_ID = "com.orvane.terminal";
const ICON_SIZES = [16, 24, 32, 48, 64, 128, 256, 512];
const version = JSON.parse(readFileSync(path.join(repoRoot, "ui/package.json"), "utf8")).version;
const buildDir = path.dirname(appBinary);
const hasDpkgDeb = spawnSync("dpkg-deb", ["--version"]).status === 0;

function run(command, args, options = {}) {
  const result = spawnSync(command, args, { encoding: "utf8", timeout: 240000, ...options });
  if (result.error) throw result.error;
  return result;
}

function filesUnder(root, dir = "") {
  return readdirSync(path.join(root, dir), { withFileTypes: true }).flatMap((entry) => {
    const relative = path.join(dir, entry.name);
    return entry.isDirectory() ? filesUnder(root, relative) : [relative];
  });
}

/** Width and height from a PNG's header. */
function pngSize(file) {
  const bytes = readFileSync(file);
  assert.equal(bytes.toString("latin1", 1, 4), "PNG", `${file} is a PNG`);
  return [bytes.readUInt32BE(16), bytes.readUInt32BE(20)];
}

function desktopEntry(file) {
  return Object.fromEntries(
    readFileSync(file, "utf8")
      .split("\n")
      .filter((line) => line.includes("="))
      .map((line) => [line.slice(0, line.indexOf("=")), line.slice(line.indexOf("=") + 1)]),
  );
}

describe("the Debian package", { skip: hasDpkgDeb ? false : "dpkg-deb is not installed: the package test is skipped" }, () => {
  let scratch;
  let deb;
  let root;

  before(() => {
    scratch = mkdtempSync(path.join(tmpdir(), "orvane-package-"));
    const built = run("cpack", ["--config", path.join(buildDir, "CPackConfig.cmake"), "-B", path.join(scratch, "out")], {
      cwd: buildDir,
    });
    assert.equal(built.status, 0, `cpack failed:\n${built.stdout}\n${built.stderr}`);
    const debs = readdirSync(path.join(scratch, "out")).filter((name) => name.endsWith(".deb"));
    assert.deepEqual(debs, [`orvane_${version}_amd64.deb`]);
    deb = path.join(scratch, "out", debs[0]);
    root = path.join(scratch, "root");
    assert.equal(run("dpkg", ["-x", deb, root]).status, 0);
  });

  after(() => rmSync(scratch, { recursive: true, force: true }));

  test("installs the program, its helper, icons, menu entry and description where the desktop looks", () => {
    const expected = [
      "usr/bin/orvane",
      "usr/libexec/orvane/orvane-headless",
      `usr/share/applications/${APP_ID}.desktop`,
      "usr/share/doc/orvane/changelog.gz",
      "usr/share/doc/orvane/copyright",
      `usr/share/icons/hicolor/scalable/apps/${APP_ID}.svg`,
      ...ICON_SIZES.map((n) => `usr/share/icons/hicolor/${n}x${n}/apps/${APP_ID}.png`),
      "usr/share/man/man1/orvane.1.gz",
      `usr/share/metainfo/${APP_ID}.metainfo.xml`,
    ].sort();
    assert.deepEqual(filesUnder(root).sort(), expected);
    for (const program of ["usr/bin/orvane", "usr/libexec/orvane/orvane-headless"]) {
      assert.equal(statSync(path.join(root, program)).mode & 0o777, 0o755, program);
    }
    for (const n of ICON_SIZES) {
      assert.deepEqual(pngSize(path.join(root, `usr/share/icons/hicolor/${n}x${n}/apps/${APP_ID}.png`)), [n, n]);
    }
    const entry = desktopEntry(path.join(root, `usr/share/applications/${APP_ID}.desktop`));
    assert.equal(entry.Exec, "orvane %F");
    assert.equal(entry.StartupWMClass, "orvane");
    assert.equal(entry.Icon, APP_ID);
    assert.equal(entry.Categories, "Development;TerminalEmulator;");
    const metainfo = readFileSync(path.join(root, `usr/share/metainfo/${APP_ID}.metainfo.xml`), "utf8");
    assert.match(metainfo, new RegExp(`<launchable type="desktop-id">${APP_ID}\\.desktop</launchable>`));
    assert.match(metainfo, new RegExp(`<release version="${version.replaceAll(".", "\\.")}"`));
  });

  test("its control data names the libraries the programs link, found by dpkg-shlibdeps", () => {
    const fields = run("dpkg-deb", ["-f", deb, "Package", "Version", "Architecture", "Depends"]).stdout;
    assert.match(fields, /^Package: orvane$/m);
    assert.match(fields, new RegExp(`^Version: ${version.replaceAll(".", "\\.")}$`, "m"));
    assert.match(fields, /^Architecture: amd64$/m);
    for (const library of ["libwebkit2gtk-4.1-0", "libgtk-3-0", "libsqlite3-0", "libc6"]) {
      assert.match(fields, new RegExp(`^Depends: .*\\b${library.replaceAll(".", "\\.")}\\b`, "m"), library);
    }
  });

  test("desktop-file-validate, appstreamcli and lintian accept it", () => {
    const desktop = run("desktop-file-validate", [path.join(root, `usr/share/applications/${APP_ID}.desktop`)]);
    assert.equal(desktop.status, 0, desktop.stdout + desktop.stderr);
    assert.doesNotMatch(desktop.stdout + desktop.stderr, /error:/);
    const appstream = run("appstreamcli", ["validate", "--no-net", path.join(root, `usr/share/metainfo/${APP_ID}.metainfo.xml`)]);
    assert.equal(appstream.status, 0, appstream.stdout + appstream.stderr);
    const lintian = run("lintian", ["--fail-on", "error", deb]);
    assert.equal(lintian.status, 0, lintian.stdout + lintian.stderr);
    assert.doesNotMatch(lintian.stdout, /^E: /m);
  });

  test("the installed helper answers, and the installed program starts with its window class", async () => {
    const helper = run(path.join(root, "usr/libexec/orvane/orvane-headless"), ["/tmp/"], {
      input: '{"cmd":"take_start_folder"}\n{"cmd":"take_start_folder"}\n',
    });
    assert.equal(helper.stdout, '{"ok":"/tmp"}\n{"ok":null}\n', helper.stderr);

    const xvfb = await startXvfb();
    const home = makeHome();
    const env = { ...process.env, ...homeEnv(home), DISPLAY: xvfb.display, SHELL: "/bin/sh" };
    delete env.WAYLAND_DISPLAY;
    delete env.ORVANE_AUTOMATION;
    const app = spawn(path.join(root, "usr/bin/orvane"), [], { env, stdio: ["ignore", "pipe", "pipe"] });
    let output = "";
    app.stdout.on("data", (chunk) => (output += chunk));
    app.stderr.on("data", (chunk) => (output += chunk));
    try {
      await waitFor(() => output.includes("[FRONTEND] App mounted"), 60000, `"App mounted" (output: ${output})`);
      // Docks group windows by class: the name and class the menu entry promises.
      await waitFor(() => {
        const tree = run("xwininfo", ["-root", "-tree"], { env }).stdout;
        return /"Orvane": \("orvane" "Orvane"\)/.test(tree);
      }, 10000, "the window with class orvane");
    } finally {
      app.kill("SIGTERM");
      await new Promise((resolve) => (app.exitCode !== null || app.signalCode !== null ? resolve() : app.on("exit", resolve)));
      xvfb.process.kill("SIGTERM");
      rmSync(home, { recursive: true, force: true });
    }
  });
});

test("make install puts the same files under PREFIX inside DESTDIR, and make uninstall takes them all away", () => {
  const stage = mkdtempSync(path.join(tmpdir(), "orvane-install-"));
  try {
    const env = { ...process.env, DESTDIR: stage };
    const installed = run("bash", [path.join(repoRoot, "scripts/install.sh"), buildDir, "/opt/orv"], { env });
    assert.equal(installed.status, 0, installed.stderr);
    const files = filesUnder(stage).sort();
    assert.ok(files.includes("opt/orv/bin/orvane"), files.join("\n"));
    assert.ok(files.includes("opt/orv/libexec/orvane/orvane-headless"), files.join("\n"));
    assert.ok(files.includes(`opt/orv/share/applications/${APP_ID}.desktop`), files.join("\n"));
    assert.ok(files.every((file) => file.startsWith("opt/orv/")), files.join("\n"));
    const removed = run("bash", [path.join(repoRoot, "scripts/uninstall.sh"), buildDir, "/opt/orv"], { env });
    assert.equal(removed.status, 0, removed.stderr);
    assert.match(removed.stdout, new RegExp(`^Removed ${files.length} files\\.$`, "m"));
    assert.deepEqual(filesUnder(stage), []);
    for (const own of ["opt/orv/libexec/orvane", "opt/orv/share/doc/orvane"]) {
      assert.throws(() => statSync(path.join(stage, own)), /ENOENT/, `${own} is removed`);
    }
  } finally {
    rmSync(stage, { recursive: true, force: true });
  }
});
