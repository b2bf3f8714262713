// The page's behaviour: polls the program's state, lists the roms, sends choices, starts, stops and settings.
"use strict";

(function () {
  const kPollMs = 1000;
  const kLogLines = 200;
  const kLibraryMs = 15000;

  // Every text from the program (titles, file names, log lines) goes in as text, never as markup.
  function element(tag, className, text) {
    const made = document.createElement(tag);
    if (className) {
      made.className = className;
    }
    if (text !== undefined && text !== null) {
      made.textContent = String(text);
    }
    return made;
  }

  function byId(id) {
    return document.getElementById(id);
  }

  // ---- talking to the program ------------------------------------------------------------------
  let csrf = "";
  let tokenLost = false;

  function showTokenLost() {
    tokenLost = true;
    const connection = byId("connection");
    connection.textContent = "Token needed: open the link tarnwick-serve printed";
    connection.classList.add("lost");
  }

  async function getJson(path) {
    const response = await fetch(path, {credentials: "same-origin", cache: "no-store"});
    if (response.status === 401) {
      showTokenLost();
    }
    if (!response.ok) {
      throw new Error(path + " answered " + response.status);
    }
    return response.json();
  }

  async function fetchCsrf() {
    const session = await getJson("/api/session");
    csrf = typeof session.csrf === "string" ? session.csrf : "";
  }

  function postOnce(path, body) {
    return fetch(path, {
      method: "POST",
      credentials: "same-origin",
      cache: "no-store",
      headers: {"Content-Type": "application/json", "X-CSRF-Token": csrf},
      body: JSON.stringify(body),
    });
  }

  // Posts `body` and gives the program's answer; a refused CSRF token is fetched again once.
  async function post(path, body) {
    try {
      if (!csrf) {
        await fetchCsrf();
      }
      let response = await postOnce(path, body);
      if (response.status === 403) {
        await fetchCsrf();
        response = await postOnce(path, body);
      }
      if (response.status === 401) {
        showTokenLost();
      }
      let answer = null;
      try {
        answer = await response.json();
      } catch (error) {
        answer = null;
      }
      if (!answer || typeof answer !== "object") {
        return {ok: false, messages: ["The program answered " + response.status + "; try again"],
                fieldErrors: {}};
      }
      if (!Array.isArray(answer.messages)) {
        answer.messages = [];
      }
      if (!answer.fieldErrors || typeof answer.fieldErrors !== "object") {
        answer.fieldErrors = {};
      }
      if (!response.ok && answer.messages.length === 0) {
        answer.messages.push("The program answered " + response.status + "; try again");
      }
      answer.ok = response.ok && answer.ok === true;
      return answer;
    } catch (error) {
      return {ok: false, messages: ["The program cannot be reached; is tarnwick-serve running?"],
              fieldErrors: {}};
    }
  }

  function showMessages(listId, answer) {
    const list = byId(listId);
    list.replaceChildren();
    for (const message of answer.messages) {
      list.append(element("li", answer.ok ? "" : "failure", message));
    }
  }

  // ---- formatting ------------------------------------------------------------------------------
  function formatBytes(bytes) {
    const units = ["B", "KiB", "MiB", "GiB"];
    let value = Number(bytes) || 0;
    let unit = 0;
    while (value >= 1024 && unit < units.length - 1) {
      value /= 1024;
      ++unit;
    }
    const digits = unit === 0 || value >= 100 ? 0 : 1;
    return value.toFixed(digits) + " " + units[unit];
  }

  function formatRate(bytesPerSecond) {
    const value = Number(bytesPerSecond) || 0;
    if (value >= 1024 * 1024) {
      return (value / (1024 * 1024)).toFixed(2) + " MiB/s";
    }
    return (value / 1024).toFixed(value > 0 && value < 10240 ? 1 : 0) + " KiB/s";
  }

  function formatSize(bytes) {
    return formatBytes(bytes);
  }

  // ---- state -----------------------------------------------------------------------------------
  let lastSerial = 0;
  let chosenId = "";
  let serving = false;
  let ignoredSender = "";
  let pollTimer = 0;
  let polling = false;
  let pollAgain = false;

  function setFigure(id, value, text) {
    const node = byId(id);
    node.dataset.value = String(value);
    node.textContent = text;
  }

  function showState(state) {
    serving = state.serving === true;
    const badge = byId("serving");
    badge.textContent = serving ? "Serving" : "Not serving";
    badge.classList.toggle("on", serving);
    badge.classList.toggle("idle", !serving);
    byId("start").disabled = serving;
    byId("stop").disabled = !serving;

    const title = state.romTitle || state.romFile || "";
    byId("rom-title").textContent = title || "No rom chosen";
    setFigure("bytes", state.bytesServed || 0, formatBytes(state.bytesServed));
    setFigure("rate", state.rate || 0, formatRate(state.rate));
    setFigure("resends", state.resends || 0, String(state.resends || 0));
    byId("pace").textContent = state.pace || "–";
    byId("last-request").textContent = state.lastRequest || "–";
    byId("answering").textContent = state.answering || "–";

    if ((state.romId || "") !== chosenId) {
      chosenId = state.romId || "";
      markChosen();
    }
    showOffer(state.ignoredSender || "", state.answering || "");
    appendLog(Array.isArray(state.log) ? state.log : []);
  }

  function showOffer(sender, answering) {
    ignoredSender = sender;
    const offer = byId("offer");
    if (!sender) {
      offer.hidden = true;
      return;
    }
    let text = "Read requests come from " + sender + ", which is not the console this program answers";
    text += answering ? " (" + answering + ")." : ".";
    byId("offer-text").textContent = text;
    offer.hidden = false;
  }

  function appendLog(lines) {
    const log = byId("log");
    if (lines.length === 0) {
      return;
    }
    const atBottom = log.scrollHeight - log.scrollTop - log.clientHeight < 24;
    const empty = log.querySelector(".log-empty");
    if (empty) {
      empty.remove();
    }
    for (const line of lines) {
      const serial = Number(line.serial) || 0;
      if (serial <= lastSerial) {
        continue;
      }
      lastSerial = serial;
      const item = element("li", line.failure ? "failure" : "");
      if (line.failure) {
        item.append(element("span", "log-mark", "✖ Failure:"));
      }
      item.append(document.createTextNode(String(line.text)));
      log.append(item);
    }
    while (log.children.length > kLogLines) {
      log.firstElementChild.remove();
    }
    if (atBottom) {
      log.scrollTop = log.scrollHeight;
    }
  }

  async function poll() {
    if (tokenLost) {
      return;
    }
    if (polling) {
      // An action's fresh state must not be lost to a poll already on its way.
      pollAgain = true;
      return;
    }
    polling = true;
    const connection = byId("connection");
    try {
      const state = await getJson("/api/state?after=" + lastSerial);
      showState(state);
      connection.textContent = "Live";
      connection.classList.remove("lost");
    } catch (error) {
      if (!tokenLost) {
        connection.textContent = "Connection lost; retrying";
        connection.classList.add("lost");
      }
    } finally {
      polling = false;
    }
    if (pollAgain) {
      pollAgain = false;
      await poll();
    }
  }

  // Polls every second while the page is seen; a hidden page asks nothing.
  function schedulePoll() {
    window.clearTimeout(pollTimer);
    pollTimer = 0;
    if (document.visibilityState !== "visible" || tokenLost) {
      return;
    }
    pollTimer = window.setTimeout(async function () {
      await poll();
      schedulePoll();
    }, kPollMs);
  }

  async function pollNow() {
    await poll();
    schedulePoll();
  }

  // ---- the library -----------------------------------------------------------------------------
  let entries = [];

  function romFacts(entry) {
    const facts = [];
    if (entry.byteOrder) {
      facts.push(entry.byteOrder);
    }
    if (entry.size) {
      facts.push(formatSize(entry.size));
    }
    if (entry.gameCode) {
      facts.push(entry.gameCode);
    }
    if (entry.region) {
      facts.push(entry.region);
    }
    if (entry.archive) {
      facts.push("in " + entry.archive);
    }
    return facts.join(" · ");
  }

  function romItem(entry) {
    const item = element("li", "rom");
    item.dataset.id = entry.id;
    const choose = element("button", "rom-choose");
    choose.type = "button";
    const top = element("span", "rom-top");
    top.append(element("span", "rom-title", entry.title || entry.fileName));
    top.append(element("span", "rom-mark"));
    choose.append(top);
    const facts = romFacts(entry);
    if (facts) {
      choose.append(element("span", "rom-facts", facts));
    }
    choose.append(element("span", "rom-file", entry.fileName));
    if (entry.refused) {
      item.classList.add("refused");
      choose.disabled = true;
      choose.append(element("span", "rom-reason", entry.refused));
    } else {
      choose.addEventListener("click", function () {
        chooseRom(entry.id);
      });
    }
    item.append(choose);
    return item;
  }

  function markChosen() {
    for (const item of byId("library").children) {
      const chosen = item.dataset.id === chosenId && chosenId !== "";
      item.classList.toggle("chosen", chosen);
      const button = item.querySelector(".rom-choose");
      button.setAttribute("aria-pressed", chosen ? "true" : "false");
      item.querySelector(".rom-mark").textContent = chosen ? "✓ Chosen" : "";
    }
  }

  function matches(entry, words) {
    const haystack = ((entry.title || "") + "\n" + (entry.fileName || "")).toLowerCase();
    return words.every(function (word) {
      return haystack.includes(word);
    });
  }

  function filterLibrary() {
    const words = byId("search").value.toLowerCase().split(/\s+/).filter(Boolean);
    let shown = 0;
    const items = byId("library").children;
    for (let at = 0; at < items.length; ++at) {
      const visible = matches(entries[at], words);
      items[at].hidden = !visible;
      shown += visible ? 1 : 0;
    }
    return shown;
  }

  let libraryFacts = {note: "", failure: false};
  let libraryGeneration = null;

  function showLibraryNote() {
    const note = byId("library-note");
    const shown = filterLibrary();
    let text = libraryFacts.note;
    if (!libraryFacts.failure && entries.length > 0 && shown === 0) {
      text = "No rom matches the search.";
    }
    note.textContent = text;
    note.classList.toggle("failure", libraryFacts.failure);
  }

  function showLibrary(listing) {
    libraryGeneration = listing.generation;
    entries = Array.isArray(listing.entries) ? listing.entries : [];
    const list = byId("library");
    list.replaceChildren();
    for (const entry of entries) {
      list.append(romItem(entry));
    }
    markChosen();
    if (listing.problem) {
      libraryFacts = {note: listing.problem, failure: true};
    } else if (!listing.folder) {
      libraryFacts = {note: "No \"Rom Folder\" is set: start tarnwick-serve with --rom-folder DIR.",
                      failure: false};
    } else if (entries.length === 0) {
      libraryFacts = {note: "No roms in " + listing.folder + ".", failure: false};
    } else {
      let text = entries.length + (entries.length === 1 ? " file in " : " files in ") + listing.folder;
      if (listing.truncated) {
        text += " (more are left out: the folder is too deep or too full)";
      }
      libraryFacts = {note: text + ".", failure: false};
    }
    showLibraryNote();
  }

  async function loadLibrary(rescan) {
    const button = byId("rescan");
    button.disabled = true;
    try {
      showLibrary(await getJson("/api/library?rescan=" + (rescan ? 1 : 0)));
    } catch (error) {
      if (!tokenLost) {
        libraryFacts = {note: "The rom list could not be loaded; press Rescan to try again.",
                        failure: true};
        showLibraryNote();
      }
    } finally {
      button.disabled = false;
    }
  }

  // The program rescans a folder that changed when asked for its list; a new scan is shown.
  async function refreshLibrary() {
    if (document.visibilityState !== "visible" || tokenLost) {
      return;
    }
    try {
      const listing = await getJson("/api/library?rescan=0");
      if (listing.generation !== libraryGeneration) {
        showLibrary(listing);
      }
    } catch (error) {
      // The next state poll tells the user that the program cannot be reached.
    }
  }

  async function chooseRom(id) {
    const answer = await post("/api/choose", {id: id});
    showMessages("messages", answer);
    if (answer.ok) {
      chosenId = id;
      markChosen();
    }
    pollNow();
  }

  // ---- actions ---------------------------------------------------------------------------------
  async function action(button, path, body) {
    button.disabled = true;
    const answer = await post(path, body);
    showMessages("messages", answer);
    await pollNow();
    if (!answer.ok) {
      // The state decides which of Start and Stop is offered; a failed action offers it again.
      byId("start").disabled = serving;
      byId("stop").disabled = !serving;
    }
  }

  // ---- settings --------------------------------------------------------------------------------
  let fields = [];
  let savedValues = {};

  function fieldInput(field) {
    const name = field.name;
    const wrap = element("div", "field");
    wrap.dataset.name = name;
    const error = element("span", "field-error");
    error.id = "error-" + name.replace(/[^A-Za-z0-9]+/g, "-");
    error.setAttribute("role", "alert");

    if (field.kind === "flag") {
      const label = element("label", "field flag");
      const box = document.createElement("input");
      box.type = "checkbox";
      box.name = name;
      box.checked = field.value === "1";
      box.setAttribute("aria-describedby", error.id);
      label.append(box, element("span", "field-label", name));
      wrap.append(label, error);
      return wrap;
    }

    if (field.kind === "choice") {
      wrap.classList.add("wide");
      const group = element("fieldset", "choices");
      group.append(element("legend", "field-label", name));
      const row = element("div", "choice-row");
      const choices = Array.isArray(field.choices) ? field.choices : [];
      for (const choice of choices) {
        const label = element("label", "choice");
        const radio = document.createElement("input");
        radio.type = "radio";
        radio.name = name;
        radio.value = choice;
        radio.checked = choice === field.value;
        label.append(radio, element("span", "", choice));
        row.append(label);
      }
      group.append(row);
      wrap.append(group, error);
      return wrap;
    }

    const id = "setting-" + name.replace(/[^A-Za-z0-9]+/g, "-");
    const label = element("label", "field-label", name);
    label.htmlFor = id;
    const input = document.createElement("input");
    input.id = id;
    input.name = name;
    input.value = field.value;
    input.autocomplete = "off";
    input.spellcheck = false;
    input.setAttribute("autocapitalize", "off");
    input.setAttribute("aria-describedby", error.id);
    wrap.append(label);
    if (field.kind === "range") {
      input.type = "number";
      input.inputMode = "numeric";
      input.step = "1";
      input.min = String(field.lowest);
      input.max = String(field.highest);
      wrap.append(input, element("span", "field-hint", field.lowest + " to " + field.highest));
    } else {
      input.type = "text";
      if (field.kind === "address") {
        input.inputMode = "decimal";
        input.placeholder = "e.g. 192.168.1.32";
      }
      wrap.append(input);
    }
    wrap.append(error);
    return wrap;
  }

  function formValue(name) {
    const form = byId("settings");
    const control = form.elements.namedItem(name);
    if (!control) {
      return "";
    }
    if (control instanceof RadioNodeList) {
      return control.value;
    }
    if (control.type === "checkbox") {
      return control.checked ? "1" : "0";
    }
    return control.value.trim();
  }

  function showFieldErrors(fieldErrors) {
    for (const wrap of byId("settings-fields").children) {
      const name = wrap.dataset.name;
      const message = Object.prototype.hasOwnProperty.call(fieldErrors, name) ?
          String(fieldErrors[name]) : "";
      wrap.querySelector(".field-error").textContent = message;
      for (const input of wrap.querySelectorAll("input")) {
        input.setAttribute("aria-invalid", message ? "true" : "false");
      }
    }
  }

  function showSettings(answer) {
    fields = Array.isArray(answer.settings) ? answer.settings : [];
    savedValues = {};
    const holder = byId("settings-fields");
    holder.replaceChildren();
    for (const field of fields) {
      savedValues[field.name] = String(field.value);
      holder.append(fieldInput(field));
    }
    byId("save").disabled = fields.length === 0;
  }

  async function loadSettings() {
    try {
      showSettings(await getJson("/api/settings"));
    } catch (error) {
      if (!tokenLost) {
        showMessages("settings-messages", {ok: false,
            messages: ["The settings could not be loaded; reload the page to try again."]});
      }
    }
  }

  async function saveSettings(event) {
    event.preventDefault();
    const values = {};
    let changed = 0;
    for (const field of fields) {
      const value = formValue(field.name);
      if (value !== savedValues[field.name]) {
        values[field.name] = value;
        ++changed;
      }
    }
    if (changed === 0) {
      showFieldErrors({});
      showMessages("settings-messages", {ok: true, messages: ["Nothing changed."]});
      return;
    }
    const save = byId("save");
    save.disabled = true;
    const answer = await post("/api/settings", {values: values});
    save.disabled = false;
    showFieldErrors(answer.fieldErrors);
    if (answer.ok && answer.messages.length === 0) {
      answer.messages.push("Saved.");
    }
    showMessages("settings-messages", answer);
    if (answer.ok) {
      for (const name of Object.keys(values)) {
        savedValues[name] = values[name];
      }
    }
  }

  // ---- start -----------------------------------------------------------------------------------
  function start() {
    // The token rode in on the link; the address bar keeps only the page.
    if (window.location.search.includes("token=")) {
      window.history.replaceState(null, "", "/");
    }
    byId("log").append(element("li", "log-empty", "No log lines yet."));
    byId("start").addEventListener("click", function () {
      action(byId("start"), "/api/start", {});
    });
    byId("stop").addEventListener("click", function () {
      action(byId("stop"), "/api/stop", {});
    });
    byId("answer").addEventListener("click", async function () {
      const button = byId("answer");
      button.disabled = true;
      const answer = await post("/api/answer", {address: ignoredSender});
      button.disabled = false;
      showMessages("messages", answer);
      pollNow();
    });
    byId("rescan").addEventListener("click", function () {
      loadLibrary(true);
    });
    byId("search").addEventListener("input", showLibraryNote);
    byId("settings").addEventListener("submit", saveSettings);
    document.addEventListener("visibilitychange", function () {
      if (document.visibilityState === "visible") {
        pollNow();
      } else {
        schedulePoll();
      }
    });
    fetchCsrf().catch(function () {});
    loadLibrary(false);
    window.setInterval(refreshLibrary, kLibraryMs);
    loadSettings();
    pollNow();
  }

  start();
})();
