// The page: takes a song and a mapping file, hands them to the worker that
// runs the converter, and shows what the command line would have shown.
"use strict";

const $ = (id) => document.getElementById(id);
const state = {
  song: null,        // { name, bytes }
  ownMapping: null,  // { name, bytes }: kept while the page is open
  routes: new Map(), // track number (from 1, file order) -> output track 1..28, picked in the table
  worker: null,
  job: 0,
  urls: [],
  preview: null,     // { wav, start, end }: the sound and where the song runs on the roll
  audio: null,       // the AudioContext, made at the first Play
  analyser: null,
  playing: null,     // the source that plays, while it plays
};

function mappingChoice() {
  return document.querySelector('input[name="mapping"]:checked').value;
}

// The mapping file chosen, as bytes, or null for none.
function chosenMapping() {
  const choice = mappingChoice();
  if (choice === "own") return state.ownMapping ? state.ownMapping.bytes : null;
  if (choice === "example") return new TextEncoder().encode(self.tonequillExampleMapping);
  return null;
}

// The mapping file the song is converted with: the one chosen, and after it
// a [TrMap] section with the tracks routed in the table (a later entry wins
// over an earlier one of the same track), or null for none.
function mappingBytes() {
  const chosen = chosenMapping();
  if (state.routes.size === 0) return chosen;
  const lines = ["[TrMap]"];
  for (const [track, output] of [...state.routes].sort((a, b) => a[0] - b[0])) lines.push(track + "{" + output + "}");
  const routing = new TextEncoder().encode(lines.join("\n") + "\n");
  if (!chosen) return routing;
  const endsLine = chosen.length === 0 || chosen[chosen.length - 1] === 10;
  const joined = new Uint8Array(chosen.length + (endsLine ? 0 : 1) + routing.length);
  joined.set(chosen, 0);
  if (!endsLine) joined[chosen.length] = 10;
  joined.set(routing, joined.length - routing.length);
  return joined;
}

function setBusy(busy, text) {
  $("convert").disabled = busy || !state.song;
  $("split").disabled = busy || !state.song;
  $("cancel").disabled = !busy;
  $("status").textContent = text;
  $("status").classList.toggle("working", busy);
}

// The worker's script comes with the page (worker-source.js), so the page
// works from a web server and opened straight from the disk alike.
const workerUrl = URL.createObjectURL(new Blob([self.tonequillWorkerSource], { type: "text/javascript" }));

function newWorker() {
  if (state.worker) state.worker.terminate();
  state.worker = new Worker(workerUrl);
  state.worker.onmessage = (event) => finished(event.data);
  state.worker.onerror = (event) => {
    event.preventDefault();
    finished({ id: state.job, failure: event.message || "the converter stopped" });
  };
}

function start(kind) {
  if (!state.song) return;
  if (!state.worker) newWorker();
  state.job += 1;
  const mapping = mappingBytes();
  state.mappingUsed = mapping;
  setBusy(true, kind === "split" ? "Splitting " + state.song.name + "…" : "Converting " + state.song.name + "…");
  state.worker.postMessage({
    id: state.job,
    kind,
    song: state.song.name,
    midi: state.song.bytes,
    mapping,
  });
}

function cancel() {
  // Ending the worker ends the run at once, however long the song.
  newWorker();
  state.job += 1;
  setBusy(false, "Cancelled.");
}

function forgetDownloads() {
  for (const url of state.urls) URL.revokeObjectURL(url);
  state.urls = [];
  $("downloads").replaceChildren();
}

function offerDownload(name, bytes, type) {
  const url = URL.createObjectURL(new Blob([bytes], { type }));
  state.urls.push(url);
  const link = document.createElement("a");
  link.href = url;
  link.download = name;
  link.textContent = "Download " + name;
  $("downloads").append(link);
  return url;
}

// A hint as the page puts it: a format-0 song is split with the page's own
// button, not on a command line.
function pageHint(line) {
  const format0 = /^hint: (.*) is format 0; /.exec(line);
  if (!format0) return line;
  return "hint: " + format0[1] + " is format 0; the \u201cSplit format 0\u201d button above rewrites it as " +
         "format 1, which the page then converts";
}

// The run's hint lines (a warning, a place in the mapping file, what to do
// with a format-0 song): shown where they are seen, not only among the
// progress lines.
function showHints(hints) {
  const lines = hints.map(pageHint);
  $("hints").replaceChildren(...lines.map((line) => {
    const item = document.createElement("li");
    item.textContent = line;
    return item;
  }));
  $("hints-part").hidden = hints.length === 0;
  $("split").classList.toggle("suggested", hints.some((line) => pageHint(line) !== line));
}

function showRun(title, run) {
  $("results").hidden = false;
  $("result-title").textContent = title;
  $("exit").textContent = "exit status " + run.status + (run.status === 0 ? "" : " (failed)");
  $("exit").className = run.status === 0 ? "ok" : "failed";
  $("out").textContent = run.out;
  $("log").textContent = run.log;
  showHints(run.hints);
}

// ---- Play: the document as the driver plays it, with a cursor on the roll ----

// Where the song starts and ends on the piano roll: its first bar line (tick
// 0) and the right edge of its last note.
function rollSpan(svgText) {
  let start = Infinity;
  let end = 0;
  for (const m of svgText.matchAll(/<line x1="([\d.]+)"/g)) start = Math.min(start, Number(m[1]));
  for (const m of svgText.matchAll(/<\/title><rect x="([\d.]+)" y="[\d.]+" width="([\d.]+)"/g)) {
    end = Math.max(end, Number(m[1]) + Number(m[2]));
  }
  return start < end ? { start, end } : null;
}

function stopPlaying(text) {
  if (state.playing) {
    const source = state.playing;
    state.playing = null;
    source.onended = null;
    source.stop();
  }
  $("play").disabled = !state.preview;
  $("stop").disabled = true;
  $("preview-status").textContent = text;
  const cursor = $("cursor");
  if (cursor) cursor.remove();
}

async function play() {
  if (!state.preview) return;
  stopPlaying("");
  if (!state.audio) {
    state.audio = new AudioContext();
    state.analyser = state.audio.createAnalyser();
    state.analyser.connect(state.audio.destination);
  }
  await state.audio.resume();
  const buffer = await state.audio.decodeAudioData(state.preview.wav.slice().buffer);
  const source = state.audio.createBufferSource();
  source.buffer = buffer;
  source.connect(state.analyser);
  source.onended = () => stopPlaying("Played.");
  state.playing = source;
  const began = state.audio.currentTime;
  source.start();
  $("play").disabled = true;
  $("stop").disabled = false;
  $("preview-status").textContent = "Playing…";
  const span = state.preview.span;
  // The roll is shown inline (an <svg>) so that its notes tell about themselves.
  const picture = document.querySelector("#picture > svg, #picture > img");
  if (!span || !picture) return;
  const cursor = document.createElement("div");
  cursor.id = "cursor";
  cursor.style.height = picture.getBoundingClientRect().height + "px";
  $("picture").append(cursor);
  // The song is the sound but its last second, where releases ring out.
  const songSeconds = Math.max(0.1, buffer.duration - 1);
  const move = () => {
    if (state.playing !== source) return;
    const share = Math.min(1, (state.audio.currentTime - began) / songSeconds);
    cursor.style.left = (span.start + share * (span.end - span.start)) + "px";
    requestAnimationFrame(move);
  };
  move();
}

function offerPreview(result) {
  stopPlaying("");
  state.preview = null;
  const wav = result.preview && result.preview.made["preview.wav"];
  if (wav) {
    const svg = result.report.made["roll.svg"];
    state.preview = { wav, span: svg ? rollSpan(new TextDecoder().decode(svg)) : null };
  } else if (result.preview) {
    $("preview-status").textContent = result.preview.out.trim();
  }
  $("play").disabled = !state.preview;
}

function finished(result) {
  if (result.id !== state.job) return;  // a cancelled job
  setBusy(false, "");
  state.preview = null;
  stopPlaying("");
  forgetDownloads();
  if (result.failure) {
    $("results").hidden = false;
    $("exit").textContent = "The converter stopped: " + result.failure;
    $("exit").className = "failed";
    return;
  }
  if (result.split) {
    showRun("Split " + state.song.name, result.split);
    $("report-part").hidden = true;
    $("mml-part").hidden = true;
    $("tracks-part").hidden = true;
    for (const [name, bytes] of Object.entries(result.split.made)) {
      offerDownload(name, bytes, "audio/midi");
      const use = document.createElement("button");
      use.type = "button";
      use.textContent = "Convert " + name;
      use.addEventListener("click", () => chooseSong(name, bytes, true));
      $("downloads").append(use);
    }
    $("status").textContent = result.split.status === 0 ? "Split done." : "Split failed.";
    return;
  }
  const ok = result.convert.status === 0;
  showRun((ok ? "Converted " : "Failed ") + state.song.name, result.convert);
  for (const [name, bytes] of Object.entries(result.convert.made)) offerDownload(name, bytes, "text/plain");
  if (state.routes.size > 0 && state.mappingUsed) offerDownload("tve.txt", state.mappingUsed, "text/plain");
  showMml(result.convert.made);
  $("report-part").hidden = false;
  $("report").textContent = result.report.out;
  showTracks(result.report.out);
  $("picture").replaceChildren();
  $("note-info").textContent = "Point at a note to see its track, place and fate.";
  const svg = result.report.made["roll.svg"];
  if (svg) {
    offerDownload("roll.svg", svg, "image/svg+xml");
    const picture = inlinePicture(svg);
    if (picture) $("picture").append(picture);
  }
  offerPreview(result);
  $("status").textContent = ok ? "Done." : "The conversion failed.";
}

// The document as text, to read and to copy.
function showMml(made) {
  const name = Object.keys(made).find((n) => /\.mml$/.test(n));
  $("mml-part").hidden = !name;
  $("mml").textContent = name ? new TextDecoder().decode(made[name]) : "";
  $("copy-status").textContent = "";
}

async function copyMml() {
  const text = $("mml").textContent;
  try {
    await navigator.clipboard.writeText(text);
  } catch {
    // Where the clipboard is not offered (a page opened from the disk), the
    // text is selected and copied the old way.
    const range = document.createRange();
    range.selectNodeContents($("mml"));
    const selection = getSelection();
    selection.removeAllRanges();
    selection.addRange(range);
    document.execCommand("copy");
  }
  $("copy-status").textContent = "Copied.";
}

// The piano roll in the page, so that pointing at a note tells about it. The
// converter writes it with every text from the song escaped and no script;
// whatever could run is taken out all the same before it is shown.
function inlinePicture(bytes) {
  const parsed = new DOMParser().parseFromString(new TextDecoder().decode(bytes), "image/svg+xml");
  const svg = parsed.documentElement;
  if (svg.nodeName !== "svg") return null;
  for (const node of svg.querySelectorAll("script, foreignObject, iframe, a, use, image")) node.remove();
  for (const node of [svg, ...svg.querySelectorAll("*")]) {
    for (const attribute of [...node.attributes]) {
      if (/^on|href$/i.test(attribute.name)) node.removeAttribute(attribute.name);
    }
  }
  const picture = document.importNode(svg, true);
  picture.setAttribute("role", "img");
  picture.setAttribute("aria-label", "Piano roll of " + state.song.name);
  // The lanes' labels move with the scrolled picture, over a plain ground.
  const labels = document.createElementNS("http://www.w3.org/2000/svg", "g");
  const ground = document.createElementNS("http://www.w3.org/2000/svg", "rect");
  const height = picture.getAttribute("height") || "0";
  for (const [name, value] of [["x", "0"], ["y", "70"], ["width", "190"], ["height", height], ["fill", "#ffffff"]]) {
    ground.setAttribute(name, value);
  }
  labels.append(ground);
  for (const text of picture.querySelectorAll(':scope > text[x="8"]')) {
    if (Number(text.getAttribute("y")) > 70) labels.append(text);
  }
  labels.id = "lane-labels";
  picture.append(labels);
  return picture;
}

$("picture").addEventListener("scroll", () => {
  const labels = document.getElementById("lane-labels");
  if (labels) labels.setAttribute("transform", "translate(" + $("picture").scrollLeft + " 0)");
});
$("picture").addEventListener("mouseover", (event) => {
  const note = event.target.closest && event.target.closest("g");
  const title = note && note.querySelector(":scope > title");
  if (title) $("note-info").textContent = title.textContent;
});

// The song's tracks, from the report's SOURCE TRACKS, each with a choice of
// output track.
function showTracks(report) {
  const body = $("tracks").tBodies[0];
  body.replaceChildren();
  const part = /\nSOURCE TRACKS\n([\s\S]*?)\n\n/.exec(report);
  const rows = [];
  for (const line of part ? part[1].split("\n") : []) {
    const track = /^  track (\d+)(?: "(.*)")?: (\d+) notes? -> TR(\d+) \(([^)]*)\)/.exec(line);
    if (track) rows.push(track);
  }
  for (const [, number, name, notes, output, chip] of rows) {
    const row = body.insertRow();
    row.insertCell().textContent = number;
    row.insertCell().textContent = name || "";
    row.insertCell().textContent = notes;
    const choice = document.createElement("select");
    choice.setAttribute("aria-label", "Output track of track " + number);
    choice.dataset.track = number;
    const routed = state.routes.get(Number(number));
    const keep = document.createElement("option");
    keep.value = "";
    keep.textContent = "TR" + output + " (" + chip + ")" + (routed ? "" : ", as the song has it");
    choice.append(keep);
    for (let o = 1; o <= 28; o += 1) {
      const option = document.createElement("option");
      option.value = String(o);
      option.textContent = "TR" + o + " (" + chipOf(o) + ")";
      choice.append(option);
    }
    choice.value = routed ? String(routed) : "";
    choice.addEventListener("change", () => {
      if (choice.value === "") state.routes.delete(Number(number));
      else state.routes.set(Number(number), Number(choice.value));
      start("convert");
    });
    row.insertCell().append(choice);
  }
  $("tracks-part").hidden = rows.length === 0;
}

function chipOf(output) {
  if (output <= 3) return "base chip";
  if (output === 4) return "base chip, noise";
  if (output === 5) return "base chip, DPCM samples";
  if (output === 6) return "FDS";
  if (output <= 9) return "VRC6";
  if (output <= 15) return "VRC7";
  if (output <= 17) return "MMC5";
  if (output <= 25) return "n16x";
  return "Sunsoft 5B";
}

// File names reach the converter as they are, bar folder separators.
function plainName(name) {
  return name.replace(/[\/\\\n\r\0]/g, "_") || "song.mid";
}

function chooseSong(name, bytes, convertNow) {
  state.song = { name: plainName(name), bytes };
  state.routes.clear();
  $("song-name").textContent = state.song.name;
  setBusy(false, "");
  if (convertNow) start("convert");
}

function chooseMapping(name, bytes) {
  state.ownMapping = { name, bytes };
  $("mapping-name").textContent = name;
  $("mapping-own").checked = true;
}

async function takeFiles(files) {
  let song = null;
  for (const file of files) {
    const bytes = new Uint8Array(await file.arrayBuffer());
    if (/\.txt$/i.test(file.name)) chooseMapping(file.name, bytes);
    else song = { name: file.name, bytes };
  }
  if (song) chooseSong(song.name, song.bytes, true);
  else if (state.song) start("convert");
}

$("song").addEventListener("change", (event) => takeFiles(event.target.files));
$("mapping-file").addEventListener("change", (event) => takeFiles(event.target.files));
for (const radio of document.querySelectorAll('input[name="mapping"]')) {
  radio.addEventListener("change", () => {
    if (mappingChoice() === "own" && !state.ownMapping) $("mapping-file").click();
    else if (state.song) start("convert");
  });
}
$("convert").addEventListener("click", () => start("convert"));
$("split").addEventListener("click", () => start("split"));
$("cancel").addEventListener("click", cancel);
$("play").addEventListener("click", play);
$("stop").addEventListener("click", () => stopPlaying("Stopped."));
$("copy-mml").addEventListener("click", copyMml);
$("show-example").addEventListener("click", (event) => {
  event.preventDefault();
  $("example-text").textContent = self.tonequillExampleMapping;
  $("example-dialog").showModal();
});

document.addEventListener("dragover", (event) => {
  event.preventDefault();
  document.body.classList.add("dragging");
});
document.addEventListener("dragleave", () => document.body.classList.remove("dragging"));
document.addEventListener("drop", (event) => {
  event.preventDefault();
  document.body.classList.remove("dragging");
  takeFiles(event.dataTransfer.files);
});
newWorker();
