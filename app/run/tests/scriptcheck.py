"""The judging helpers the run tests share: a skip with its reason (exit 77,
ctest's skip code), a named check whose failures are kept for the end, a
bounded run of a command that starts others, a network of the test's own,
the raw string keys of a screen dump, a free loopback port, the run's two
programs and a script of steps."""
import re
import sys

SKIP = 77
failures = []


def skip(reason):
    print("skipped:", reason)
    sys.exit(SKIP)


def check(ok, what):
    print(("ok      " if ok else "FAILED  ") + what)
    if not ok:
        failures.append(what)


def private_network():
    """Runs the rest of this test program in a network of its own (a new
    network namespace with only its loopback up): the demo device that
    scripts/run starts listens at the app's default address, 127.0.0.1:37777,
    where the apps of other tests on this machine log in to their bundle's
    demo entry and other runs' devices listen. There a stranger's login was
    counted among the journey's (one more refusal of a locked account), and
    the journey's app could reach another run's device. The program is
    started again inside; on a machine that cannot make the namespace
    (unshare or ip missing, namespaces not allowed) it goes on where it is and
    says so."""
    import os
    import shutil
    import subprocess
    if os.environ.get("TALVO_PRIVATE_NETWORK") == "1":
        return
    unshare, ip = shutil.which("unshare"), shutil.which("ip")
    made = unshare is not None and ip is not None and subprocess.run(
        [unshare, "--net", "--map-root-user", ip, "link", "set", "lo", "up"],
        stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL).returncode == 0
    if not made:
        print("note: no network namespace of its own (unshare --net --map-root-user and ip link are needed); "
              "the test runs in the machine's network, where other programs may reach its device")
        return
    sys.stdout.flush()
    env = dict(os.environ, TALVO_PRIVATE_NETWORK="1")
    os.execve(unshare, [unshare, "--net", "--map-root-user", "--", "sh", "-c", ip + ' link set lo up && exec "$@"', "sh",
                        sys.executable] + sys.argv, env)


def run_bounded(args, timeout, **kwargs):
    """subprocess.run for a command that starts others (the run script starts
    the demo device): it runs in a session of its own, and when it outlasts
    its time the whole session is asked to end (the script's own clean-up
    stops the device), then killed. A run that timed out returns 124 with the
    time in its stderr, so the checks after it fail by name."""
    import os
    import signal
    import subprocess
    text = kwargs.pop("text", False)
    stdin_data = kwargs.pop("input", None)
    kwargs.pop("capture_output", None)
    if stdin_data is not None:
        kwargs["stdin"] = subprocess.PIPE
    p = subprocess.Popen(args, stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=text, start_new_session=True,
                         **kwargs)
    try:
        out, err = p.communicate(stdin_data, timeout=timeout)
        return subprocess.CompletedProcess(args, p.returncode, out, err)
    except subprocess.TimeoutExpired:
        for sig, grace in ((signal.SIGTERM, 15), (signal.SIGKILL, 5)):
            try:
                os.killpg(p.pid, sig)
            except ProcessLookupError:
                break
            try:
                out, err = p.communicate(timeout=grace)
                break
            except subprocess.TimeoutExpired:
                out, err = "", ""
        note = "timed out after %d s: %s" % (timeout, " ".join(map(str, args)))
        print("FAILED  " + note)
        return subprocess.CompletedProcess(args, 124, out or ("" if text else b""),
                                           (err or ("" if text else b"")) + (note if text else note.encode()))


# A text that looks like a string key: lower-case words joined by "_".
RAW_KEY = re.compile(r"[a-z][a-z0-9]*(?:_[A-Za-z0-9]+)+")


def raw_keys(dump):
    """The quoted texts of a screen dump that are string keys (picture names
    and addresses are not texts; the segments and links lists are split)."""
    found = set()
    for line in dump.splitlines():
        for m in re.finditer(r'(\w+=)?"([^"]*)"', line):
            if m.group(1) in ("image=", "url=", "tint=", "frame="):
                continue
            for text in m.group(2).split("|"):
                if RAW_KEY.fullmatch(text):
                    found.add(text)
    return found


def free_port():
    """A loopback port that was free a moment ago."""
    import socket
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def run_programs(build):
    """The app and the demo device of the build tree (their paths); skips
    without ffmpeg, fails (exit 1) when one is not built."""
    import os
    import shutil
    if not shutil.which("ffmpeg"):
        skip("ffmpeg is not installed (scripts/setup installs it)")
    app = os.path.join(build, "app/run/talvo-app")
    demo = os.path.join(build, "tools/demo-device/demo-device")
    for program in (app, demo):
        if not os.access(program, os.X_OK):
            print("FAILED  " + program + " is not built in " + build)
            sys.exit(1)
    return app, demo


def write_steps(path, steps, pictures=""):
    """A driver script of the steps (name, commands): each step's commands,
    then a picture of the screen (PICTURES + name + ".png") and its dump;
    "quit" at the end."""
    with open(path, "w") as f:
        for name, commands in steps:
            f.write("# " + name + "\n")
            for c in commands:
                f.write(c + "\n")
            f.write("picture %s%s.png\nscreen\n" % (pictures, name))
        f.write("quit\n")
