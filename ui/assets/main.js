// The main page: shows the installation's information and the running tasks,
// kept current by the "tasks:changed" event, then reports that it is ready.
const root = document.documentElement;
// In a desktop window the page comes from the program's own scheme, and the
// window hands it the bridge's address, its token and its label before any
// script runs; in a browser the page and the bridge share one origin.
const desktop = window.larkspinBridge || null;
const windowLabel = (desktop && desktop.window) || new URLSearchParams(location.search).get("window") || "main";
const bridgeOrigin = desktop ? desktop.origin : "";
const credentials = desktop ? { "X-Larkspin-Token": desktop.token } : {};

// Calls one of the program's commands; rejects with the command's error value.
export async function invoke(command, args = {}) {
  const response = await fetch(`${bridgeOrigin}/ipc/${encodeURIComponent(command)}`, {
    method: "POST",
    headers: { "Content-Type": "application/json", "X-Larkspin-Window": windowLabel, ...credentials },
    body: JSON.stringify(args),
  });
  const text = await response.text();
  const value = text ? JSON.parse(text) : null;
  if (!response.ok) throw value;
  return value;
}

// Opens the event channel; resolves once it is open.
function connectEvents(handlers) {
  const where = desktop ? desktop.origin.replace(/^http:/, "ws:") : `ws://${location.host}`;
  const token = desktop ? `&token=${encodeURIComponent(desktop.token)}` : "";
  const socket = new WebSocket(`${where}/events?window=${encodeURIComponent(windowLabel)}${token}`);
  socket.addEventListener("message", (message) => {
    let event;
    try { event = JSON.parse(message.data); } catch { return; }
    const handler = handlers[event.event];
    if (handler) handler(event.payload);
  });
  return new Promise((resolve, reject) => {
    socket.addEventListener("open", () => resolve(socket), { once: true });
    socket.addEventListener("error", () => reject(new Error("the event channel could not be opened")), { once: true });
  });
}

function emit(socket, event, payload) {
  socket.send(JSON.stringify({ event, payload }));
}

function setText(id, value) {
  document.getElementById(id).textContent = value;
}

function setStatus(state, text) {
  const status = document.getElementById("status");
  status.dataset.state = state;
  status.textContent = text;
}

function renderInfo(info) {
  setText("info-version", info.version);
  setText("info-data-dir", info.data_dir);
  setText("info-app-db", info.app_db_path);
  setText("info-profile", info.active_profile_id === null ? "none" : String(info.active_profile_id));
}

function renderTasks(tasks) {
  const list = document.getElementById("tasks");
  list.replaceChildren(...tasks.map((task) => {
    const item = document.createElement("li");
    item.dataset.taskId = String(task.id);
    const kind = document.createElement("span");
    kind.className = "kind";
    kind.textContent = task.kind;
    const detail = document.createElement("span");
    detail.className = "detail";
    detail.textContent = task.detail ?? "";
    const progress = document.createElement("span");
    progress.className = "progress";
    progress.textContent = task.cancelling ? "cancelling" : `${task.current}/${task.total}`;
    item.append(kind, detail, progress);
    return item;
  }));
  document.getElementById("no-tasks").hidden = tasks.length > 0;
}

function showViolations() {
  setText("violation-count", root.dataset.cspViolations || "0");
}

async function start() {
  document.addEventListener("securitypolicyviolation", () => queueMicrotask(showViolations));
  showViolations();
  let liveTasksSeen = false;
  try {
    const socket = await connectEvents({
      "tasks:changed": (tasks) => {
        liveTasksSeen = true;
        renderTasks(tasks);
      },
    });
    const [info, tasks] = await Promise.all([invoke("get_app_info"), invoke("list_tasks")]);
    renderInfo(info);
    if (!liveTasksSeen) renderTasks(tasks);
    setStatus("ready", "Ready");
    emit(socket, "app://ready", { window: windowLabel });
  } catch (error) {
    setStatus("error", typeof error === "string" ? error : (error && error.message) || JSON.stringify(error));
  }
}

start();
