// The console's page: one card per camera, filled from the server's state
// events. Every change is a POST that carries this page's token; texts from
// the cameras and the presets are only ever set as text, never as markup.
"use strict";

const changeToken = document.querySelector('meta[name="console-token"]').content;
const cards = new Map();

function text(element, value) {
  element.textContent = value;
}

function figure(value, digits) {
  return value === null || value === undefined ? "-" : Number(value).toFixed(digits);
}

function stateName(state) {
  return state === 2 ? "on" : state === 1 ? "off" : "not known";
}

// Sends one change; the answer's text is shown on the camera's card.
async function change(card, path, fields) {
  let answer;
  try {
    const response = await fetch(path, {
      method: "POST",
      headers: {"X-Console-Token": changeToken},
      body: new URLSearchParams(fields),
    });
    answer = await response.json();
    answer.ok = response.ok;
  } catch (error) {
    answer = {ok: false, text: "the console did not answer: " + error.message};
  }
  text(card.result, answer.text);
  card.result.classList.toggle("failed", !answer.ok || (answer.code !== null && answer.code !== 1));
  return answer;
}

// Presses and releases go out in order, one after the other.
function queueChange(card, path, fields) {
  card.queue = card.queue.then(() => change(card, path, fields));
  return card.queue;
}

function holdButton(card, button) {
  const action = button.dataset.ptz;
  let held = false;
  const press = () => {
    if (held) return;
    held = true;
    button.classList.add("held");
    queueChange(card, card.base + "/ptz", {action, press: 1, speed: card.speed.value});
  };
  const release = () => {
    if (!held) return;
    held = false;
    button.classList.remove("held");
    queueChange(card, card.base + "/ptz", {action, press: 0});
  };
  button.addEventListener("pointerdown", (event) => {
    button.setPointerCapture(event.pointerId);
    press();
  });
  button.addEventListener("pointerup", release);
  button.addEventListener("pointercancel", release);
  button.addEventListener("lostpointercapture", release);
  button.addEventListener("keydown", (event) => {
    if ((event.key === " " || event.key === "Enter") && !event.repeat) press();
  });
  button.addEventListener("keyup", (event) => {
    if (event.key === " " || event.key === "Enter") release();
  });
  button.addEventListener("blur", release);
  window.addEventListener("blur", release);
  document.addEventListener("visibilitychange", () => {
    if (document.hidden) release();
  });
}

function buildCard(camera) {
  const node = document.getElementById("camera-card").content.firstElementChild.cloneNode(true);
  const find = (selector) => node.querySelector(selector);
  const card = {
    node,
    base: "/camera/" + camera.index,
    queue: Promise.resolve(),
    result: find(".result"),
    speed: find(".speed input"),
    live: find(".live"),
    formFilled: false,
  };
  node.dataset.camera = camera.index;
  card.speed.addEventListener("input", () => text(find(".speed output"), card.speed.value));
  node.querySelectorAll("[data-ptz]").forEach((button) => holdButton(card, button));
  find("form.store").addEventListener("submit", (event) => {
    event.preventDefault();
    const name = event.target.elements.name.value;
    change(card, card.base + "/preset", {action: "store", name});
  });
  find("form.change").addEventListener("submit", (event) => {
    event.preventDefault();
    const form = event.target.elements;
    const [width, height] = form.size.value.split("x");
    change(card, card.base + "/stream",
           {width, height, period: form.period.value, quality: form.quality.value});
  });
  // The stream ends when the console goes away: ask again a little later.
  card.live.addEventListener("error", () => {
    if (card.live.hidden) return;
    setTimeout(() => {
      card.live.src = card.base + "/live.mjpg?again=" + Date.now();
    }, 2000);
  });
  document.getElementById("cameras").append(node);
  return card;
}

function fillCapabilities(card, camera) {
  const offered = camera.capabilities;
  const node = card.node;
  if (!offered || card.capabilitiesShown) return;
  card.capabilitiesShown = true;
  const yes = (flag) => (flag ? "yes" : "no");
  text(node.querySelector(".offer"),
       `${offered.model}: channels ${offered.channels}, inputs ${offered.inputs}, ` +
       `outputs ${offered.outputs}, serial port ${yes(offered.serialPort)}, ` +
       `audio ${yes(offered.audio)}, Motion JPEG ${yes(offered.motionJpeg)}, ` +
       `MPEG-4 ${yes(offered.mpeg4)}`);
  const rows = (table, entries, cells) => {
    table.replaceChildren();
    for (const entry of entries) {
      const row = table.insertRow();
      for (const cell of cells(entry)) text(row.insertCell(), cell);
    }
  };
  rows(node.querySelector(".resolutions"), offered.resolutions,
       (r) => ["resolution " + r.name, "shortest interval " + r.shortestIntervalMs + " ms"]);
  rows(node.querySelector(".settings"), offered.settings,
       (s) => ["setting " + s.index + " " + s.name, "default \"" + s.default + "\""]);
  const select = node.querySelector("form.change select");
  for (const r of offered.resolutions) {
    select.add(new Option(r.name, r.width + "x" + r.height));
  }
}

function fillFigures(card, camera) {
  const f = camera.figures;
  const cell = (name, value) => text(card.node.querySelector(`[data-figure="${name}"]`), value);
  if (!f) {
    card.node.querySelectorAll("[data-figure]").forEach((td) => text(td, "-"));
    return;
  }
  cell("rate", figure(f.rate, 1));
  cell("kbits", figure(f.kbits, 0));
  cell("pictures", String(f.pictures));
  cell("size", f.width ? f.width + "x" + f.height : "-");
  // Known from the driver's trace only.
  cell("gaps", f.rtpTold ? String(f.sequenceGaps) : "-");
  cell("dropped", f.rtpTold
    ? Object.entries(f.dropped).map(([reason, count]) => reason + " " + count).join(", ")
    : "-");
  cell("reopens", f.rtpTold || f.reopens > 0 ? String(f.reopens) : "-");
  cell("foreign", f.foreignDatagrams > 0 ? `${f.foreignDatagrams} (from ${f.foreignSource})` : "0");
  cell("alerts", String(f.noPictureAlerts));
  cell("refused", String(f.refused));
  const key = card.node.querySelector(".key-picture");
  key.hidden = camera.format !== "mpeg4";
  text(key, f.keyPicture
    ? `latest key picture: ${f.keyPicture.width}x${f.keyPicture.height} at ${f.keyPicture.time}`
    : "no key picture yet");
}

function fillIO(card, camera) {
  const inputs = card.node.querySelector(".inputs");
  while (inputs.children.length < camera.inputs.length) {
    const item = document.createElement("li");
    item.append(document.createElement("span"), document.createElement("span"));
    item.firstChild.className = "lamp";
    inputs.append(item);
  }
  camera.inputs.forEach((input, i) => {
    const item = inputs.children[i];
    item.dataset.input = input.index;
    item.firstChild.dataset.state = input.state;
    text(item.lastChild, `input ${input.index}: ${stateName(input.state)}`);
  });
  const relays = card.node.querySelector(".relays");
  while (relays.children.length < camera.relays.length) {
    const item = document.createElement("li");
    const button = document.createElement("button");
    button.type = "button";
    button.className = "relay";
    button.addEventListener("click", () => {
      const on = button.getAttribute("aria-pressed") === "true" ? 0 : 1;
      change(card, card.base + "/relay", {index: button.dataset.relay, on});
    });
    item.append(button);
    relays.append(item);
  }
  camera.relays.forEach((relay, i) => {
    const button = relays.children[i].firstChild;
    button.dataset.relay = relay.index;
    button.setAttribute("aria-pressed", relay.told === 2 ? "true" : "false");
    text(button, `relay ${relay.index}: ` +
                 (relay.told === 0 ? "not told" : relay.told === 2 ? "on" : "off"));
  });
  text(card.node.querySelector(".io-errors"), camera.ioErrors === 0 ? ""
    : `${camera.ioErrors} I/O errors, the last at ${camera.lastIOError}`);
}

function fillPtz(card, camera) {
  const section = card.node.querySelector(".ptz");
  section.hidden = camera.ptz === null;
  if (camera.ptz === null) return;
  const list = section.querySelector(".presets");
  const shown = JSON.stringify([camera.ptz.presets, camera.ptz.current]);
  if (list.dataset.shown === shown) return;
  list.dataset.shown = shown;
  list.replaceChildren();
  camera.ptz.presets.forEach((name) => {
    const item = document.createElement("li");
    item.dataset.preset = name;
    const label = document.createElement("span");
    text(label, name);
    if (name === camera.ptz.current) item.classList.add("current");
    const command = (label, action, extra) => {
      const button = document.createElement("button");
      button.type = "button";
      text(button, label);
      button.dataset.action = action;
      button.addEventListener("click", () => {
        const fields = {action, name};
        if (extra && !extra(fields)) return;
        change(card, card.base + "/preset", fields);
      });
      return button;
    };
    item.append(label, command("Recall", "recall"),
                command("Rename", "rename", (fields) => {
                  fields.to = prompt(`A new name for "${name}" (the camera moves to it first)`,
                                     name) || "";
                  return fields.to !== "";
                }),
                command("Remove", "remove"));
    list.append(item);
  });
}

function fillCard(card, camera) {
  const node = card.node;
  text(node.querySelector(".name"), camera.name);
  text(node.querySelector(".address"), `${camera.address}, group ${camera.group}, ` +
       (camera.format === "mpeg4" ? "MPEG-4" : "Motion JPEG"));
  const phase = node.querySelector(".phase");
  text(phase, camera.phase);
  phase.dataset.phase = camera.phase;
  text(node.querySelector(".status"), camera.status);
  const diagnosis = node.querySelector(".diagnosis");
  diagnosis.hidden = camera.diagnosis === null;
  text(diagnosis, camera.diagnosis ? `${camera.diagnosis.time}: ${camera.diagnosis.text}` : "");
  node.classList.toggle("failing", camera.diagnosis !== null);
  const s = camera.stream;
  const from = {
    "camera": "the camera's own settings",
    "camera and command line": "the camera's own settings and the command line's",
    "command line": "as the command line names them",
    "page": "changed from this page",
  }[s.from];
  text(node.querySelector(".asked"),
       s.from === "none" ? "no stream: the camera did not tell its settings; name them below"
       : from ? `asked for ${s.width}x${s.height}, ` +
                (s.periodMs === 0 ? "at the camera's own rate" : `every ${s.periodMs} ms`) +
                `, quality ${s.quality} (${from})`
       : "not asked for yet");
  text(node.querySelector(".camera-settings"), s.camera ? "the camera told: " + s.camera : "");
  // Motion JPEG is shown live once a stream runs.
  const live = camera.format === "mjpeg" && camera.phase === "streaming";
  if (live && card.live.hidden) {
    card.live.hidden = false;
    card.live.src = card.base + "/live.mjpg?from=" + Date.now();
  } else if (!live && camera.format !== "mjpeg" && !card.live.hidden) {
    card.live.hidden = true;
    card.live.removeAttribute("src");
  }
  fillCapabilities(card, camera);
  if (!card.formFilled && camera.capabilities) {
    card.formFilled = true;
    const form = node.querySelector("form.change").elements;
    const size = s.width + "x" + s.height;
    if (![...form.size.options].some((option) => option.value === size)) {
      form.size.add(new Option(size, size));
    }
    form.size.value = size;
    form.period.value = s.periodMs;
    form.quality.value = s.quality;
  }
  fillFigures(card, camera);
  fillIO(card, camera);
  fillPtz(card, camera);
}

function show(state) {
  for (const camera of state.cameras) {
    if (!cards.has(camera.index)) cards.set(camera.index, buildCard(camera));
    fillCard(cards.get(camera.index), camera);
  }
}

const connection = document.getElementById("connection");
const events = new EventSource("/api/events");
events.addEventListener("state", (event) => {
  text(connection, "live");
  connection.dataset.state = "live";
  show(JSON.parse(event.data));
});
events.addEventListener("error", () => {
  text(connection, "the console does not answer; trying again");
  connection.dataset.state = "lost";
});
