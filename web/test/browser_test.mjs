// Drives the page in headless Chromium and checks it against the native
// programs on the same files: the messages, the progress lines, the exit
// status, the downloaded .mml bytes, the report and its picture.
//
//   node browser_test.mjs WEB_DIR NATIVE_BUILD_DIR SONGS_DIR OUT_DIR
//
// SONGS_DIR holds one folder per song (song.mid, and tve.txt when the song
// has a mapping file of its own); a folder "demo" with demo.mid is converted
// with the page's built-in example mapping file. OUT_DIR receives the
// screenshot and the files the page gave for download.
import { spawnSync } from "node:child_process";
import fs from "node:fs";
import http from "node:http";
import os from "node:os";
import path from "node:path";
import { chromium } from "playwright-core";

const [webDir, nativeDir, songsDir, outDir] = process.argv.slice(2).map((p) => path.resolve(p));
fs.mkdirSync(outDir, { recursive: true });
const decode = (bytes) => new TextDecoder().decode(bytes);
let passed = 0;
let failed = 0;

function check(name, ok, detail) {
  if (ok) {
    passed += 1;
  } else {
    failed += 1;
    console.log("FAIL " + name + (detail ? ": " + detail : ""));
  }
}

function firstDifference(a, b) {
  const n = Math.min(a.length, b.length);
  for (let i = 0; i < n; i += 1) if (a[i] !== b[i]) return "differs at byte " + i;
  return a.length === b.length ? "" : "lengths " + a.length + " and " + b.length;
}

function sameBytes(name, page, native) {
  const a = Buffer.from(page);
  const b = Buffer.from(native);
  check(name, a.equals(b), firstDifference(a, b));
}

// A static server for the page on the loopback address.
const types = { ".html": "text/html", ".js": "text/javascript", ".css": "text/css", ".wasm": "application/wasm" };
const server = http.createServer((request, response) => {
  const name = decodeURIComponent(new URL(request.url, "http://localhost").pathname);
  const file = path.join(webDir, name === "/" ? "index.html" : name);
  if (!file.startsWith(webDir + path.sep) || !fs.existsSync(file) || !fs.statSync(file).isFile()) {
    response.writeHead(404);
    response.end();
    return;
  }
  response.writeHead(200, { "Content-Type": types[path.extname(file)] || "application/octet-stream" });
  response.end(fs.readFileSync(file));
});
await new Promise((resolve) => server.listen(0, "127.0.0.1", resolve));
const address = "http://127.0.0.1:" + server.address().port + "/";

// The native programs in a folder of their own with the song and its mapping file.
function runNative(song, songBytes, mappingBytes) {
  const folder = fs.mkdtempSync(path.join(os.tmpdir(), "tonequill-web-"));
  fs.writeFileSync(path.join(folder, song), songBytes);
  if (mappingBytes) fs.writeFileSync(path.join(folder, "tve.txt"), mappingBytes);
  const run = (program, args) => {
    const result = spawnSync(path.join(nativeDir, program), args, { cwd: folder, maxBuffer: 1 << 30 });
    return { status: result.status, out: decode(result.stdout), log: decode(result.stderr) };
  };
  const convert = run("tonequill", ["--", song]);
  const mmlName = song.replace(/\.[^.]*$/, "") + ".mml";
  const mmlPath = path.join(folder, mmlName);
  convert.mml = fs.existsSync(mmlPath) ? fs.readFileSync(mmlPath) : null;
  convert.mmlName = mmlName;
  const report = run("tonequill-report", ["--svg", "roll.svg", "--", song]);
  const svgPath = path.join(folder, "roll.svg");
  report.svg = fs.existsSync(svgPath) ? fs.readFileSync(svgPath) : null;
  fs.rmSync(folder, { recursive: true, force: true });
  return { convert, report };
}

// tonequill-split on a song, natively: what it printed and the files it made.
function splitNatively(song, songBytes) {
  const folder = fs.mkdtempSync(path.join(os.tmpdir(), "tonequill-web-"));
  fs.writeFileSync(path.join(folder, song), songBytes);
  const result = spawnSync(path.join(nativeDir, "tonequill-split"), ["--", song], { cwd: folder });
  const made = {};
  for (const name of fs.readdirSync(folder)) if (name !== song) made[name] = fs.readFileSync(path.join(folder, name));
  fs.rmSync(folder, { recursive: true, force: true });
  return { status: result.status, out: decode(result.stdout), log: decode(result.stderr), made };
}

const browser = await chromium.launch({
  executablePath: process.env.CHROMIUM || "/usr/bin/chromium",
  args: ["--no-sandbox", "--disable-gpu", "--disable-quic", "--no-first-run", "--disable-background-networking",
         "--disable-component-update", "--disable-sync"],
});
const page = await browser.newPage({ acceptDownloads: true, viewport: { width: 1280, height: 900 } });
const pageErrors = [];
page.on("pageerror", (error) => pageErrors.push(String(error)));
await page.goto(address);

const exampleMapping = fs.readFileSync(path.join(webDir, "example-tve.txt"));
const cases = fs.readdirSync(songsDir).sort().map((name) => {
  const folder = path.join(songsDir, name);
  if (name === "demo") {
    return { name, song: "demo.mid", bytes: fs.readFileSync(path.join(folder, "demo.mid")), mapping: "example",
             mappingBytes: exampleMapping };
  }
  const own = path.join(folder, "tve.txt");
  const hasOwn = fs.existsSync(own);
  return { name, song: name + ".mid", bytes: fs.readFileSync(path.join(folder, "song.mid")),
           mapping: hasOwn ? "own" : "none", mappingPath: own, mappingBytes: hasOwn ? fs.readFileSync(own) : null };
});
// A song whose name starts with "-" is a file all the same.
const demoCase = cases.find((c) => c.name === "demo");
if (demoCase) cases.push({ ...demoCase, name: "dash-name", song: "-demo.mid" });

async function convertInPage(c) {
  if (c.mapping === "own") {
    await page.setInputFiles("#mapping-file", { name: "tve.txt", mimeType: "text/plain", buffer: c.mappingBytes });
  } else {
    await page.check('input[name="mapping"][value="' + c.mapping + '"]');
  }
  await page.setInputFiles("#song", { name: c.song, mimeType: "audio/midi", buffer: c.bytes });
  await waitForRun(c.song);
}

// The page's heading says "Converted" or "Failed" with the song's name.
async function waitForRun(song) {
  await page.waitForFunction((titles) => titles.includes(document.getElementById("result-title").textContent) &&
                                         !document.getElementById("status").classList.contains("working"),
                             ["Converted " + song, "Failed " + song], { timeout: 120000 });
}

// The hint lines of a native log, as the page shows them: the routing
// proposal's lines with them, and a format-0 song pointed at the Split button.
function hintLinesOf(log) {
  return log.split("\n")
    .filter((line) => / warning: |^hint: | is not a number$| is out of range$|: the number after "trx" |to route as proposed|^\[TrMap\]$|^\d+\{\d+\}$/.test(line))
    .map((line) => line.replace(/^hint: (.*) is format 0; .*$/,
                                "hint: $1 is format 0; the \u201cSplit format 0\u201d button above rewrites it as format 1, which the page then converts"));
}

for (const c of cases) {
  const native = runNative(c.song, c.bytes, c.mappingBytes);
  await convertInPage(c);
  const shown = await page.evaluate(() => ({
    title: document.getElementById("result-title").textContent,
    mml: document.getElementById("mml-part").hidden ? null : document.getElementById("mml").textContent,
    out: document.getElementById("out").textContent,
    log: document.getElementById("log").textContent,
    exit: document.getElementById("exit").textContent,
    report: document.getElementById("report").textContent,
    links: [...document.querySelectorAll("#downloads a")].map((a) => a.textContent),
    hints: document.getElementById("hints-part").hidden
      ? [] : [...document.querySelectorAll("#hints li")].map((li) => li.textContent),
  }));
  check(c.name + ": messages", shown.out === native.convert.out, JSON.stringify([shown.out, native.convert.out]));
  check(c.name + ": progress lines", shown.log === native.convert.log, "page and native differ");
  // Every warning, mapping-file place and hint of the run is shown as a hint.
  const expectedHints = hintLinesOf(native.convert.log);
  check(c.name + ": hints", JSON.stringify(shown.hints) === JSON.stringify(expectedHints),
        JSON.stringify([shown.hints, expectedHints]));
  if (["full-mapping", "refused-bad-mapping-number", "refused-format0", "refused-huge-directive",
       "refused-mapping-out-of-range"].includes(c.name)) {
    check(c.name + ": has a hint", shown.hints.length > 0);
  }
  check(c.name + ": exit status", shown.exit.startsWith("exit status " + native.convert.status),
        shown.exit + " / " + native.convert.status);
  check(c.name + ": heading", shown.title === (native.convert.status === 0 ? "Converted " : "Failed ") + c.song,
        shown.title);
  check(c.name + ": MML text", shown.mml === (native.convert.mml ? decode(native.convert.mml) : null),
        "page and native differ");
  if (native.convert.mml) {
    const link = "Download " + native.convert.mmlName;
    check(c.name + ": offers " + native.convert.mmlName, shown.links.includes(link), shown.links.join(", "));
    if (shown.links.includes(link)) {
      const [download] = await Promise.all([page.waitForEvent("download"), page.click("text=" + link)]);
      const saved = path.join(outDir, c.name + ".mml");
      await download.saveAs(saved);
      check(c.name + ": download name", download.suggestedFilename() === native.convert.mmlName,
            download.suggestedFilename());
      sameBytes(c.name + ": .mml bytes", fs.readFileSync(saved), native.convert.mml);
    }
  } else {
    check(c.name + ": no .mml offered", shown.links.length === 0, shown.links.join(", "));
  }
  check(c.name + ": report", shown.report === native.report.out, "page and native differ");
  if (native.report.svg) {
    const [download] = await Promise.all([page.waitForEvent("download"), page.click("text=Download roll.svg")]);
    const saved = path.join(outDir, c.name + ".svg");
    await download.saveAs(saved);
    sameBytes(c.name + ": picture", fs.readFileSync(saved), native.report.svg);
    check(c.name + ": picture in the page, without scripts",
          await page.evaluate(() => !!document.querySelector("#picture svg") &&
                                    !document.querySelector("#picture script, #picture foreignObject")));
  } else {
    check(c.name + ": no picture", (await page.$("#picture svg")) === null);
  }
  if (c.name === "demo") await page.screenshot({ path: path.join(outDir, "page.png"), fullPage: true });
}

// Play: the page's sound is the native preview's, byte for byte; it sounds
// (an analyser on the output hears it), the cursor moves over the piano roll,
// and Stop ends it.
const chipSong = cases.find((c) => c.name === "random-timebase48");
if (chipSong) {
  await convertInPage(chipSong);
  const native = runNative(chipSong.song, chipSong.bytes, chipSong.mappingBytes);
  const folder = fs.mkdtempSync(path.join(outDir, "preview-"));
  fs.writeFileSync(path.join(folder, "song.mml"), native.convert.mml);
  spawnSync(path.join(nativeDir, "tonequill-report"), ["--wav", "song.wav", "song.mml"], { cwd: folder });
  const pageWav = await page.evaluate(() => (state.preview ? Array.from(state.preview.wav) : []));
  sameBytes("play: the page's sound is the native preview", Uint8Array.from(pageWav),
            fs.readFileSync(path.join(folder, "song.wav")));
  fs.rmSync(folder, { recursive: true, force: true });
  check("play: Play offered", !(await page.isDisabled("#play")));
  await page.click("#play");
  await page.waitForFunction(() => document.getElementById("preview-status").textContent === "Playing…");
  await page.waitForTimeout(300);
  const firstLeft = await page.evaluate(() => parseFloat(document.getElementById("cursor").style.left));
  await page.waitForTimeout(900);
  const heard = await page.evaluate(() => {
    const data = new Float32Array(state.analyser.fftSize);
    state.analyser.getFloatTimeDomainData(data);
    return {
      peak: data.reduce((m, v) => Math.max(m, Math.abs(v)), 0),
      left: parseFloat(document.getElementById("cursor").style.left),
      running: state.audio.state,
    };
  });
  check("play: the output sounds", heard.peak > 0.01, JSON.stringify(heard));
  check("play: the cursor moves", heard.left > firstLeft, firstLeft + " then " + heard.left);
  await page.click("#stop");
  check("play: Stop ends it", (await page.textContent("#preview-status")) === "Stopped." &&
        !(await page.isDisabled("#play")) && (await page.evaluate(() => state.playing === null &&
                                                             document.getElementById("cursor") === null)));
}

// Pointing at a note tells its track, place and fate; the lane labels stay
// in view when the picture scrolls; a track routed in the table converts as
// the downloaded tve.txt converts it natively.
const routed = cases.find((c) => c.name === "demo");
if (routed) {
  await convertInPage(routed);
  const note = page.locator("#picture svg g").first();
  const tip = await note.locator("title").textContent();
  await note.hover({ force: true });
  check("hover: a note tells about itself", (await page.textContent("#note-info")) === tip && / track \d+/.test(tip),
        await page.textContent("#note-info"));
  // On a narrow window, where the picture scrolls sideways.
  await page.setViewportSize({ width: 640, height: 900 });
  await page.evaluate(() => { document.getElementById("picture").scrollLeft = 300; });
  await page.waitForTimeout(200);
  const moved = await page.evaluate(() => [document.getElementById("picture").scrollLeft,
                                           document.getElementById("lane-labels").getAttribute("transform")]);
  check("lane labels stay in view", moved[1] === "translate(" + moved[0] + " 0)" && moved[0] > 0,
        JSON.stringify(moved));
  await page.setViewportSize({ width: 1280, height: 900 });

  const select = page.locator("#tracks select").nth(1);
  const track = await select.getAttribute("data-track");
  await select.selectOption("6");
  await page.waitForFunction(() => !document.getElementById("status").classList.contains("working") &&
                                   [...document.querySelectorAll("#downloads a")].some((a) => a.textContent === "Download tve.txt"));
  await waitForRun(routed.song);
  const [download] = await Promise.all([page.waitForEvent("download"), page.click("text=Download tve.txt")]);
  const savedMapping = path.join(outDir, "routed-tve.txt");
  await download.saveAs(savedMapping);
  const mapping = fs.readFileSync(savedMapping);
  check("routing: tve.txt holds the entry", decode(mapping).endsWith("\n[TrMap]\n" + track + "{6}\n"),
        decode(mapping).slice(-60));
  const native = runNative(routed.song, routed.bytes, mapping);
  check("routing: the page converts as tve.txt does", (await page.textContent("#mml")) === decode(native.convert.mml));
  check("routing: the table keeps the choice", (await select.inputValue()) === "6");
}

// A format-0 song split on request as tonequill-split splits it, then the
// split song converted as the native program converts it.
const format0 = cases.find((c) => c.name === "refused-format0");
if (format0) {
  await convertInPage(format0);
  await page.click("#split");
  await page.waitForFunction(() => document.getElementById("result-title").textContent.startsWith("Split ") &&
                                    !document.getElementById("status").classList.contains("working"));
  const native = splitNatively(format0.song, format0.bytes);
  check("split: messages", (await page.textContent("#out")) === native.out, await page.textContent("#out"));
  check("split: standard error", (await page.textContent("#log")) === native.log);
  check("split: exit status", (await page.textContent("#exit")).startsWith("exit status " + native.status));
  for (const [name, bytes] of Object.entries(native.made)) {
    const [download] = await Promise.all([page.waitForEvent("download"), page.click("text=Download " + name)]);
    const saved = path.join(outDir, name);
    await download.saveAs(saved);
    sameBytes("split: " + name + " bytes", fs.readFileSync(saved), bytes);
    await page.click("text=Convert " + name);
    await page.waitForFunction((title) => document.getElementById("result-title").textContent === title &&
                                          !document.getElementById("status").classList.contains("working"),
                               "Converted " + name);
    const converted = runNative(name, bytes, format0.mappingBytes);
    check("split song: messages", (await page.textContent("#out")) === converted.convert.out,
          await page.textContent("#out"));
    check("split song: progress lines", (await page.textContent("#log")) === converted.convert.log);
  }
  check("split: made a file", Object.keys(native.made).length === 1, Object.keys(native.made).join(", "));
}

// Cancel: the run ends at once and its result never shows.
await page.evaluate(() => {
  document.getElementById("convert").click();
  document.getElementById("cancel").click();
});
await page.waitForTimeout(1500);
check("cancel", (await page.textContent("#status")) === "Cancelled." && !(await page.isDisabled("#convert")),
      await page.textContent("#status"));

// Opened straight from the disk, the page converts just the same.
const demo = cases.find((c) => c.name === "demo");
if (demo) {
  await page.goto("file://" + path.join(webDir, "index.html"));
  await convertInPage(demo);
  const native = runNative(demo.song, demo.bytes, demo.mappingBytes);
  check("from the disk: messages", (await page.textContent("#out")) === native.convert.out);
  const [download] = await Promise.all([page.waitForEvent("download"), page.click("text=Download demo.mml")]);
  const saved = path.join(outDir, "demo-from-disk.mml");
  await download.saveAs(saved);
  sameBytes("from the disk: .mml bytes", fs.readFileSync(saved), native.convert.mml);
}

check("no errors in the page", pageErrors.length === 0, pageErrors.join("; "));
await browser.close();
server.close();
console.log(passed + " passed, " + failed + " failed");
process.exit(failed === 0 ? 0 : 1);
