#!/usr/bin/env python3
"""Checks the server's deploy files with what runs here (no container engine, no cluster).

  check_deploy.py files REPO BINARY   the Dockerfile and manifests parse and agree with each other,
                                      with the start script and with the built server (ironcog-server)
  check_deploy.py start REPO BINARY   runs the image's start command as the image would, with the
                                      manifest's options file and a stand-in Agones sidecar: health,
                                      metrics, SIGHUP, SIGTERM
"""
import http.server
import json
import os
import re
import signal
import subprocess
import sys
import tempfile
import threading
import time
import urllib.error
import urllib.request

import yaml

GAME_PORT = 28000
DOCKER_INSTRUCTIONS = {"FROM", "RUN", "CMD", "LABEL", "EXPOSE", "ENV", "ADD", "COPY", "ENTRYPOINT", "VOLUME",
                       "USER", "WORKDIR", "ARG", "ONBUILD", "STOPSIGNAL", "HEALTHCHECK", "SHELL"}


class Problem(Exception):
    pass


def check(condition, message):
    if not condition:
        raise Problem(message)


# ---- the Dockerfile ------------------------------------------------------------------

def dockerfile_instructions(path):
    """(keyword, arguments, line number) for each instruction, continuations joined."""
    out, pending, start = [], "", 0
    with open(path) as f:
        for number, raw in enumerate(f, 1):
            line = raw.rstrip("\n")
            if not pending and (not line.strip() or line.lstrip().startswith("#")):
                continue
            if pending and line.lstrip().startswith("#"):
                continue  # a comment inside a continued instruction
            if not pending:
                start = number
            if line.endswith("\\"):
                pending += line[:-1] + " "
                continue
            text = (pending + line).strip()
            pending = ""
            keyword, _, args = text.partition(" ")
            check(keyword.upper() in DOCKER_INSTRUCTIONS, f"{path}:{start}: unknown instruction {keyword}")
            check(keyword == keyword.upper(), f"{path}:{start}: write instructions in capitals ({keyword})")
            check(args.strip(), f"{path}:{start}: {keyword} without arguments")
            out.append((keyword, args.strip(), start))
    check(not pending, f"{path}: the last instruction ends with a continuation")
    return out


def dockerfile_stages(path, repo):
    """The stages in order: name, and its instructions."""
    stages = []
    for keyword, args, number in dockerfile_instructions(path):
        if keyword == "FROM":
            words = args.split()
            check(len(words) in (1, 3) and (len(words) == 1 or words[1].upper() == "AS"),
                  f"{path}:{number}: FROM IMAGE [AS NAME]")
            stages.append({"name": words[2] if len(words) == 3 else str(len(stages)), "base": words[0], "steps": []})
            continue
        check(stages or keyword == "ARG", f"{path}:{number}: {keyword} before the first FROM")
        if not stages:
            continue
        if keyword == "COPY":
            words = args.split()
            flags = [w for w in words if w.startswith("--")]
            paths = [w for w in words if not w.startswith("--")]
            check(len(paths) >= 2, f"{path}:{number}: COPY SOURCE... DESTINATION")
            source_stage = next((f.split("=", 1)[1] for f in flags if f.startswith("--from=")), None)
            if source_stage is not None:
                check(source_stage in [s["name"] for s in stages[:-1]],
                      f"{path}:{number}: COPY --from={source_stage} names no earlier stage")
            else:
                for p in paths[:-1]:
                    check(p == "." or os.path.exists(os.path.join(repo, p)),
                          f"{path}:{number}: COPY source {p} is not in the repository")
        if keyword in ("ENTRYPOINT", "CMD"):
            try:
                value = json.loads(args)
            except json.JSONDecodeError:
                value = None
            check(isinstance(value, list) and value and all(isinstance(v, str) for v in value),
                  f"{path}:{number}: {keyword} in the exec form (a JSON list), so that signals reach the server")
        stages[-1]["steps"].append((keyword, args, number))
    check(stages, f"{path}: no FROM")
    return stages


def run_stage_facts(repo):
    """What the image runs: its start command (in the repository), what its run stage holds, user, ports."""
    path = os.path.join(repo, "deploy", "Dockerfile")
    stages = dockerfile_stages(path, repo)
    check(len(stages) >= 2, f"{path}: a build stage and a run stage")
    steps = stages[-1]["steps"]
    entry = [json.loads(a) for k, a, _ in steps if k == "ENTRYPOINT"]
    check(len(entry) == 1, f"{path}: the run stage has one ENTRYPOINT")
    entrypoint = entry[0]
    copies = {}
    for k, a, _ in steps:
        if k == "COPY" and "--from=" not in a:
            src, dst = a.split()[-2:]
            copies[dst] = src
    # The run stage is the folder deploy/make-rootfs.sh lays out in the build stage: the start
    # command, the server, its libraries (found by the loader at build time), a shell.
    check(stages[-1]["base"] == "scratch", f"{path}: the run stage starts from scratch (only what the server needs)")
    build_runs = " ".join(a for s in stages[:-1] for k, a, _ in s["steps"] if k == "RUN")
    check("deploy/make-rootfs.sh" in build_runs, f"{path}: a build stage lays out the run stage with deploy/make-rootfs.sh")
    check("--target ironcog-server" in build_runs, f"{path}: the build stage builds ironcog-server alone")
    rootfs = open(os.path.join(repo, "deploy", "make-rootfs.sh")).read()
    check(re.search(r"install -m 0755 deploy/start-server \"\$root" + re.escape(entrypoint[0]) + '"', rootfs),
          f"deploy/make-rootfs.sh: installs deploy/start-server as the ENTRYPOINT {entrypoint[0]}")
    users = [a for k, a, _ in steps if k == "USER"]
    check(users and re.fullmatch(r"\d+:\d+", users[-1]) and users[-1].split(":")[0] != "0",
          f"{path}: the run stage runs as a numeric user and group (UID:GID), not root")
    uid, gid = (int(x) for x in users[-1].split(":"))
    made = re.search(r"^uid=(\d+)$", rootfs, re.M)
    check(made and int(made.group(1)) == uid == gid,
          f"{path}: USER {users[-1]} is the user and group deploy/make-rootfs.sh makes")
    exposed = " ".join(a for k, a, _ in steps if k == "EXPOSE").split()
    check(f"{GAME_PORT}/udp" in exposed, f"{path}: EXPOSE {GAME_PORT}/udp")
    return {"entrypoint": [os.path.join(repo, "deploy", "start-server")] + entrypoint[1:], "uid": uid}


def pinned_libraries(repo, binary):
    """The Debian packages of the shared libraries the server links directly, less those pinned."""
    dynamic = subprocess.run(["readelf", "-d", binary], capture_output=True, text=True, check=True).stdout
    # A sanitizer build's runtimes are not the image's: it builds without them. The C and C++
    # runtimes come with the base.
    needed = [lib for lib in re.findall(r"Shared library: \[(.+?)\]", dynamic)
              if not re.match(r"lib(asan|ubsan|tsan|lsan|c|m|stdc\+\+|gcc_s)\.so", lib)]
    resolved = dict(re.findall(r"^\s*(\S+) => (\S+)", subprocess.run(["ldd", binary], capture_output=True,
                                                                      text=True, check=True).stdout, re.M))
    pins = set()
    for line in open(os.path.join(repo, "deploy", "apt-pins")):
        if line.startswith("Package:"):
            pins |= set(line.split()[1:])
    unpinned = {}
    for lib in needed:
        owner = subprocess.run(["dpkg", "-S", os.path.realpath(resolved.get(lib, lib))], capture_output=True, text=True)
        if owner.returncode != 0:
            owner = subprocess.run(["dpkg", "-S", resolved.get(lib, lib)], capture_output=True, text=True)
        package = owner.stdout.split(":")[0] if owner.returncode == 0 else None
        if package and package not in pins:
            unpinned[lib] = package
    return unpinned


# ---- the manifests -------------------------------------------------------------------

def manifests(repo):
    docs = []
    for folder, _, files in os.walk(os.path.join(repo, "deploy")):
        for name in sorted(files):
            if name.endswith((".yaml", ".yml")):
                path = os.path.join(folder, name)
                try:
                    loaded = [d for d in yaml.safe_load_all(open(path)) if d is not None]
                except yaml.YAMLError as e:
                    raise Problem(f"{path}: {e}")
                for d in loaded:
                    check(isinstance(d, dict) and d.get("apiVersion") and d.get("kind") and
                          d.get("metadata", {}).get("name"), f"{path}: each document has apiVersion, kind, metadata.name")
                    docs.append((path, d))
    return docs


def start_script_variables(repo):
    text = open(os.path.join(repo, "deploy", "start-server")).read()
    return set(re.findall(r"\$\{(IRONCOG_[A-Z_]+)", text))


def check_pod(path, pod, facts, variables, config_maps):
    containers = pod.get("containers") or []
    check(len(containers) == 1, f"{path}: one server container")
    c = containers[0]
    check(c.get("image"), f"{path}: the container names its image")
    env = {e["name"]: e.get("value") for e in c.get("env", [])}
    for name in env:
        check(name in variables, f"{path}: {name} is not an option of the start script deploy/start-server")
    ports = {p.get("name"): p for p in c.get("ports", [])}
    metrics_port = env.get("IRONCOG_METRICS_PORT")
    for volume in pod.get("volumes", []):
        if "configMap" in volume:
            name = volume["configMap"]["name"]
            check(name in config_maps, f"{path}: the ConfigMap {name} is defined")
            found = re.search(r"^\s*metrics-port\s*=\s*(\d+)", config_maps[name].get("server.conf", ""), re.M)
            metrics_port = metrics_port or (found.group(1) if found else None)
    for probe in ("startupProbe", "readinessProbe", "livenessProbe"):
        if probe in c:
            get = c[probe].get("httpGet", {})
            wanted = "/readyz" if probe == "readinessProbe" else "/healthz"
            check(get.get("path") == wanted, f"{path}: {probe} asks {wanted}")
            port = ports.get(get.get("port"), {}).get("containerPort", get.get("port"))
            check(metrics_port is not None and str(port) == str(metrics_port),
                  f"{path}: {probe} asks the port the endpoint listens on ({metrics_port})")
    security = c.get("securityContext", {})
    check(security.get("runAsNonRoot") is True, f"{path}: runAsNonRoot")
    check(facts["uid"] is None or security.get("runAsUser") == facts["uid"],
          f"{path}: runAsUser is the image's user ({facts['uid']})")
    check(facts["uid"] is None or security.get("runAsGroup") == facts["uid"],
          f"{path}: runAsGroup is the image's group ({facts['uid']})")
    if security.get("readOnlyRootFilesystem"):
        mounts = {m["mountPath"] for m in c.get("volumeMounts", [])}
        check("/var/lib/ironcog" in mounts, f"{path}: a read-only root needs a writable profile at /var/lib/ironcog")


def check_files(repo, binary):
    facts = run_stage_facts(repo)
    unpinned = pinned_libraries(repo, binary)
    check(not unpinned, "deploy/apt-pins: no version pinned for " +
          ", ".join(f"{lib} ({p})" for lib, p in sorted(unpinned.items())))
    variables = start_script_variables(repo)
    docs = manifests(repo)
    config_maps = {d["metadata"]["name"]: d.get("data", {}) for _, d in docs if d["kind"] == "ConfigMap"}
    kinds = {d["kind"] for _, d in docs}
    for wanted in ("GameServer", "Fleet", "Deployment"):
        check(wanted in kinds, f"deploy/: a {wanted} manifest")
    for path, d in docs:
        if d["kind"] in ("GameServer", "Fleet"):
            spec = d["spec"] if d["kind"] == "GameServer" else d["spec"]["template"]["spec"]
            check(any(p.get("containerPort") == GAME_PORT and p.get("protocol") == "UDP" for p in spec["ports"]),
                  f"{path}: the game port {GAME_PORT}/UDP")
            check(not spec.get("health", {}).get("disabled", False), f"{path}: health checking on")
            check_pod(path, spec["template"]["spec"], facts, variables, config_maps)
        elif d["kind"] == "StatefulSet" and \
                d["spec"]["template"]["metadata"].get("labels", {}).get("app.kubernetes.io/component") == "list-service":
            # The list service: its own command, probed on its HTTP port.
            c = d["spec"]["template"]["spec"]["containers"][0]
            check("--list-service" in c.get("command", []), f"{path}: the container runs --list-service")
            ports = {p.get("name"): p.get("containerPort") for p in c.get("ports", [])}
            command = c.get("command", [])
            http_port = command[command.index("--http-port") + 1] if "--http-port" in command else "8080"
            for probe in ("readinessProbe", "livenessProbe"):
                get = c.get(probe, {}).get("httpGet", {})
                check(get.get("path") == "/healthz", f"{path}: {probe} asks /healthz")
                check(str(ports.get(get.get("port"), get.get("port"))) == http_port,
                      f"{path}: {probe} asks the service's HTTP port ({http_port})")
            security = c.get("securityContext", {})
            check(security.get("runAsNonRoot") is True, f"{path}: runAsNonRoot")
            check(facts["uid"] is None or security.get("runAsUser") == facts["uid"],
                  f"{path}: runAsUser is the image's user ({facts['uid']})")
        elif d["kind"] == "Deployment" and \
                d["spec"]["template"]["metadata"].get("labels", {}).get("app.kubernetes.io/component") == "relay":
            # The TURN relay (coturn) beside the list service: no game port, its own image.
            c = d["spec"]["template"]["spec"]["containers"][0]
            check(c.get("securityContext", {}).get("runAsNonRoot") is True, f"{path}: runAsNonRoot")
            check(any(p.get("protocol") == "UDP" for p in c.get("ports", [])), f"{path}: the relay's UDP port")
        elif d["kind"] == "Deployment":
            pod = d["spec"]["template"]["spec"]
            check(any(p.get("containerPort") == GAME_PORT and p.get("protocol") == "UDP"
                      for p in pod["containers"][0].get("ports", [])), f"{path}: the game port {GAME_PORT}/UDP")
            container = pod["containers"][0]
            check(container.get("readinessProbe", {}).get("httpGet", {}).get("path") == "/readyz",
                  f"{path}: readiness asks /readyz (hosting, not draining)")
            check(container.get("livenessProbe", {}).get("httpGet", {}).get("path") == "/healthz",
                  f"{path}: liveness asks /healthz (the loop ticks)")
            check_pod(path, pod, facts, variables, config_maps)
    # Each options file the manifests carry reads with the game's own parser.
    for name, data in config_maps.items():
        for key, text in data.items():
            with tempfile.NamedTemporaryFile("w", suffix=".conf") as f:
                f.write(text)
                f.flush()
                run = subprocess.run([binary, "--options-file", f.name, "--version"],
                                     capture_output=True, text=True)
                check(run.returncode == 0, f"ConfigMap {name}/{key}: {run.stderr.strip()}")


# ---- the start command, run ----------------------------------------------------------

class Server:
    """The image's start command as a child process, its standard error read as it comes.

    A thread of its own reads the lines: a select() on the pipe beside a buffered readline()
    would miss lines that arrived together (the first read takes them all into the file's buffer,
    and the pipe then stays quiet while the server says nothing more)."""

    def __init__(self, command, env):
        self.process = subprocess.Popen(command, env=env, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                                        stderr=subprocess.PIPE, text=True)
        self.lines = []
        self._arrived = threading.Condition()
        self._ended = False
        self._reader = threading.Thread(target=self._read, daemon=True)
        self._reader.start()

    def _read(self):
        for line in self.process.stderr:
            with self._arrived:
                self.lines.append(line.rstrip("\n"))
                self._arrived.notify_all()
        with self._arrived:
            self._ended = True
            self._arrived.notify_all()

    def wait_for_line(self, pattern, seconds=30):
        deadline = time.monotonic() + seconds
        with self._arrived:
            while True:
                for line in self.lines:
                    m = re.search(pattern, line)
                    if m:
                        return m
                left = deadline - time.monotonic()
                if left <= 0 or self._ended:
                    break
                self._arrived.wait(left)
            said = "\n".join(self.lines)
        raise Problem(f"no line matching {pattern!r}; the server said:\n" + said)

    def stop(self):
        if self.process.poll() is None:
            self.process.kill()
        self.process.wait()
        self._reader.join(timeout=5)


def get(url):
    try:
        with urllib.request.urlopen(url, timeout=5) as r:
            return r.status, r.read().decode()
    except urllib.error.HTTPError as e:
        return e.code, e.read().decode()
    except ConnectionError as e:  # refused or reset: the server has stopped (or not started) listening
        return 0, str(e)


def wait_healthy(base, seconds=20):
    deadline = time.monotonic() + seconds
    while True:
        status, body = get(base + "/healthz")
        if status == 200 or time.monotonic() > deadline:
            return status, body
        time.sleep(0.1)


class StandInSidecar:
    """Agones's sidecar as the server sees it: POST /ready, /health, /shutdown on loopback."""

    def __init__(self):
        calls = self.calls = []

        class Handler(http.server.BaseHTTPRequestHandler):
            def do_POST(self):
                self.rfile.read(int(self.headers.get("Content-Length", 0)))
                calls.append(self.path)
                self.send_response(200)
                self.send_header("Content-Length", "2")
                self.end_headers()
                self.wfile.write(b"{}")

            def log_message(self, *args):
                pass

        self.server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
        self.port = self.server.server_address[1]
        self.thread = threading.Thread(target=self.server.serve_forever, daemon=True)
        self.thread.start()

    def close(self):
        self.server.shutdown()
        self.server.server_close()


def check_start(repo, binary):
    facts = run_stage_facts(repo)
    config_maps = {d["metadata"]["name"]: d.get("data", {}) for _, d in manifests(repo) if d["kind"] == "ConfigMap"}
    with tempfile.TemporaryDirectory() as tmp:
        bin_dir = os.path.join(tmp, "bin")
        os.mkdir(bin_dir)
        os.symlink(os.path.abspath(binary), os.path.join(bin_dir, "ironcog-server"))
        options_file = os.path.join(tmp, "server.conf")
        with open(options_file, "w") as f:
            f.write(config_maps["ironcog-options"]["server.conf"])  # the Deployment's own options
        env = dict(os.environ, PATH=bin_dir + os.pathsep + os.environ.get("PATH", ""),
                   IRONCOG_PROFILE=os.path.join(tmp, "profile"), IRONCOG_OPTIONS_FILE=options_file,
                   IRONCOG_METRICS_PORT="0")  # the command line wins: any free port instead of the file's
        env.pop("IRONCOG_ASSETS", None)
        env["IRONCOG_LOOPBACK_ONLY"] = "1"  # nothing the server sends may leave the machine
        sidecar = StandInSidecar()
        env["AGONES_SDK_HTTP_PORT"] = str(sidecar.port)
        server = Server(facts["entrypoint"], env)
        try:
            port = server.wait_for_line(r"Health and metrics on http://[0-9.]+:(\d+)").group(1)
            base = f"http://127.0.0.1:{port}"
            status, body = wait_healthy(base)
            check(status == 200 and body == "ok\n", f"/healthz answered {status} {body!r}")
            status, metrics = get(base + "/metrics")
            check(status == 200, f"/metrics answered {status}")
            for wanted in (r'^ironcog_map_info\{map="[^"]+"\} 1$', r"^ironcog_tick_mean_seconds \S+$",
                           r"^ironcog_draining 0$"):
                check(re.search(wanted, metrics, re.M), f"/metrics lacks {wanted}:\n{metrics}")

            # SIGHUP: the options file again; the endpoint moves to the address it now names.
            with open(options_file, "w") as f:
                f.write("metrics-address = 127.0.0.2\n")
            server.process.send_signal(signal.SIGHUP)
            server.wait_for_line(r"Server options reloaded from ")
            moved = server.wait_for_line(r"Health and metrics on http://127\.0\.0\.2:(\d+)").group(1)
            status, _ = wait_healthy(f"http://127.0.0.2:{moved}")
            check(status == 200, f"after SIGHUP /healthz on 127.0.0.2 answered {status}")

            deadline = time.monotonic() + 10
            while "/health" not in sidecar.calls and time.monotonic() < deadline:
                time.sleep(0.05)
            check("/health" in sidecar.calls, f"no health ping reached the Agones sidecar: {sidecar.calls}")

            # Ready once it hosts its map.
            base = f"http://127.0.0.2:{moved}"
            deadline = time.monotonic() + 60  # a loaded machine builds the map's navigation slowly
            while get(base + "/readyz")[0] != 200 and time.monotonic() < deadline:
                time.sleep(0.1)
            status, body = get(base + "/readyz")
            check(status == 200 and body == "ready\n", f"/readyz answered {status} {body!r} while hosting")

            # SIGTERM: drains (not ready, still alive), stops between frames, exits 0, and tells
            # the sidecar last.
            server.process.send_signal(signal.SIGTERM)
            server.wait_for_line(r"^Server draining")
            seen = None
            deadline = time.monotonic() + 10
            while seen is None and time.monotonic() < deadline:
                answer = get(base + "/readyz")
                if answer == (503, "draining\n"):
                    seen = answer
                time.sleep(0.02)  # a probe's pace, within the endpoint's connections an address
            check(seen, "/readyz never answered 503 draining while the server drained")
            check(get(base + "/healthz") == (200, "draining\n"), "/healthz is not 200 draining while the server drains")
            server.wait_for_line(r"^Server stopped")
            try:
                code = server.process.wait(timeout=20)
            except subprocess.TimeoutExpired:
                raise Problem("the server did not end within 20 s of SIGTERM")
            check(code == 0, f"the server ended with {code} after SIGTERM")
            check(sidecar.calls[-1:] == ["/shutdown"], f"the last call to the sidecar is not /shutdown: {sidecar.calls}")
        finally:
            server.stop()
            sidecar.close()


def main():
    if len(sys.argv) != 4 or sys.argv[1] not in ("files", "start"):
        print(__doc__, file=sys.stderr)
        return 2
    try:
        (check_files if sys.argv[1] == "files" else check_start)(sys.argv[2], sys.argv[3])
    except Problem as e:
        print(f"check_deploy {sys.argv[1]}: {e}", file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
