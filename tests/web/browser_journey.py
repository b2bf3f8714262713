#!/usr/bin/python3
"""The page in headless Chromium, as a user with a phone goes through it.

tarnwick-serve runs with its page on 127.0.0.1 and a folder of three roms; the journey opens the
printed link, sees the roms' titles, searches, chooses a rom and starts serving; console-sim reads
the rom window from 127.0.0.1 and checks it byte for byte against the rom padded with 0xFF; the page
shows a rate above zero; Stop; a Delay out of range shows its message beside the field and changes
nothing, a good Delay is saved in settings.ini.

usage: browser_journey.py --serve TARNWICK_SERVE --console-sim CONSOLE_SIM [--work DIR]
With TARNWICK_SCREENSHOT_DIR set, screenshots at 390x844 and 1280x800 are saved there.
Exit status: 0 passed, 1 failed, 2 bad usage, 77 skipped (one line "SKIP: ..." says why).
"""
import argparse
import os
import re
import shutil
import signal
import socket
import subprocess
import sys
import tempfile
import threading
import time

kSkip = 77
kRomWindowStart = 0xA0FA00
kImageSize = 12 * 1024 * 1024  # reaches into the rom window
# Seconds allowed for each wait; only a fault or a stuck program reaches one.
kStartSeconds = 30
kWaitSeconds = 20

# The roms of the folder: file name, header title, game code, size, byte order.
ROMS = [
    ("Alpha Quest.z64", "ALPHA QUEST", "NAQE", (1 << 20) + 4099, "z64"),
    ("racing/Beta Racer.z64", "BETA RACER", "NBRP", (512 << 10) + 77, "z64"),
    ("Gamma Land.v64", "GAMMA LAND", "NGLJ", 256 << 10, "v64"),
]
# Searches typed in the box and the titles that stay listed.
SEARCHES = [
    ("beta", {"BETA RACER"}),
    ("RACING/", {"BETA RACER"}),  # by the file name's folder, whatever the case
    (".z64", {"ALPHA QUEST", "BETA RACER"}),
    ("land", {"GAMMA LAND"}),
    ("no such rom", set()),
    ("", {"ALPHA QUEST", "BETA RACER", "GAMMA LAND"}),
]


def skip(reason):
    print("SKIP: " + reason)
    sys.exit(kSkip)


class Failure(Exception):
    pass


def wait_until(what, check, seconds=kWaitSeconds):
    """The first true value of check() within `seconds`; a Failure naming `what` otherwise."""
    deadline = time.monotonic() + seconds
    last_error = None
    while True:
        try:
            value = check()
            if value:
                return value
        except Exception as error:  # the page may be between two renders
            last_error = error
        if time.monotonic() > deadline:
            note = " (last error: %s)" % last_error if last_error else ""
            raise Failure("%s did not happen within %d s%s" % (what, seconds, note))
        time.sleep(0.1)


def free_port(kind):
    with socket.socket(socket.AF_INET, kind) as probe:
        probe.bind(("127.0.0.1", 0))
        return probe.getsockname()[1]


def make_rom(path, title, code, size, order, seed):
    """A rom whose header holds `title` and `code`, in big-endian order then swapped for `order`."""
    data = bytearray(os.urandom(size))
    data[0:4] = b"\x80\x37\x12\x40"
    data[0x20:0x34] = title.encode("ascii").ljust(20, b" ")
    data[0x3B:0x3F] = code.encode("ascii")
    data[-1] = seed
    if order == "v64":
        data[0::2], data[1::2] = data[1::2], data[0::2]
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "wb") as out:
        out.write(data)


def setting_in(path, name):
    """The value line under "[ NAME ]" in the settings file at `path`; None when absent."""
    with open(path, encoding="utf-8", newline="") as text:
        lines = [line.rstrip("\r\n") for line in text]
    for at, line in enumerate(lines[:-1]):
        if line == "[ %s ]" % name:
            return lines[at + 1]
    return None


class Program:
    """A program in the background whose output lines are collected as they come."""

    def __init__(self, name, command, cwd):
        self.name = name
        self.lines = []
        self.lock = threading.Lock()
        self.process = subprocess.Popen(command, cwd=cwd, stdin=subprocess.DEVNULL,
                                        stdout=subprocess.PIPE, stderr=subprocess.STDOUT,
                                        text=True, errors="replace", start_new_session=True)
        self.reader = threading.Thread(target=self._read, daemon=True)
        self.reader.start()

    def _read(self):
        for line in self.process.stdout:
            with self.lock:
                self.lines.append(line.rstrip("\n"))

    def output(self):
        with self.lock:
            return list(self.lines)

    def find(self, pattern):
        """The first match of `pattern` in the output so far, or None."""
        for line in self.output():
            match = re.search(pattern, line)
            if match:
                return match
        return None

    def end(self, seconds=15):
        if self.process.poll() is None:
            self.process.send_signal(signal.SIGTERM)
            try:
                self.process.wait(seconds)
            except subprocess.TimeoutExpired:
                self.process.kill()
                self.process.wait()
        self.reader.join(5)
        return self.process.returncode

    def show(self):
        print("--- output of %s:" % self.name)
        for line in self.output()[-60:]:
            print("    " + line)


def find_browser():
    """Selenium, Chromium and its driver, or a skip naming what is missing."""
    try:
        from selenium import webdriver  # noqa: F401
    except ImportError:
        skip("python3-selenium is not installed (apt-get install python3-selenium)")
    chromium = shutil.which("chromium") or shutil.which("chromium-browser")
    if not chromium:
        skip("chromium is not installed (apt-get install chromium)")
    driver = shutil.which("chromedriver")
    if not driver:
        skip("chromedriver is not installed (apt-get install chromium-driver)")
    return chromium, driver


def open_browser(chromium, driver_path, profile):
    from selenium import webdriver
    from selenium.common.exceptions import WebDriverException
    from selenium.webdriver.chrome.service import Service

    options = webdriver.ChromeOptions()
    options.binary_location = chromium
    for flag in ["--headless", "--disable-gpu", "--disable-quic", "--no-first-run",
                 "--disable-background-networking", "--disable-component-update", "--disable-sync",
                 "--user-data-dir=" + profile, "--window-size=390,844"]:
        options.add_argument(flag)
    if os.geteuid() == 0:
        options.add_argument("--no-sandbox")
    options.set_capability("goog:loggingPrefs", {"browser": "ALL"})
    try:
        return webdriver.Chrome(service=Service(driver_path), options=options)
    except WebDriverException as error:
        shutil.rmtree(profile, ignore_errors=True)
        skip("Chromium cannot start here: %s" % str(error).strip().splitlines()[0])


def set_viewport(browser, width, height):
    """The page's own viewport at exactly width x height, as a phone or a desktop window has it."""
    browser.execute_cdp_cmd("Emulation.setDeviceMetricsOverride",
                            {"width": width, "height": height, "deviceScaleFactor": 1,
                             "mobile": width < 600})


def screenshots(browser, folder, label):
    if not folder:
        return
    os.makedirs(folder, exist_ok=True)
    for width, height in [(390, 844), (1280, 800)]:
        set_viewport(browser, width, height)
        time.sleep(0.3)
        path = os.path.join(folder, "page-%s-%dx%d.png" % (label, width, height))
        browser.save_screenshot(path)
        print("Screenshot: " + path)
    set_viewport(browser, 390, 844)


def journey(browser, serve, link, work, console_sim, settings, romdir, image):
    from selenium.webdriver.common.by import By
    from selenium.webdriver.common.keys import Keys

    def one(selector):
        return browser.find_element(By.CSS_SELECTOR, selector)

    def text_of(selector):
        return one(selector).text.strip()

    def listed():
        """The titles of the roms shown, by their id."""
        shown = {}
        for item in browser.find_elements(By.CSS_SELECTOR, "#library .rom"):
            if item.is_displayed():
                shown[item.get_attribute("data-id")] = item.find_element(
                    By.CSS_SELECTOR, ".rom-title").text.strip()
        return shown

    set_viewport(browser, 390, 844)
    browser.get(link)
    # The token link leaves the address bar with the page alone.
    wait_until("the page dropping the token from its address",
               lambda: "token=" not in browser.current_url)

    # 1. The library's titles.
    titles = {title for _, title, _, _, _ in ROMS}
    wait_until("the library listing the titles %s" % sorted(titles),
               lambda: set(listed().values()) == titles)
    ids = {title: rom_id for rom_id, title in listed().items()}
    for rom_id in ids.values():
        if not re.fullmatch(r"[0-9a-f]+", rom_id or ""):
            raise Failure("a rom's data-id is %r, not the library's hexadecimal id" % rom_id)
    print("PASS: the page lists %s" % ", ".join(sorted(titles)))

    # 2. The search box, as a table of searches.
    search = one("#search")
    for typed, expected in SEARCHES:
        search.send_keys(Keys.CONTROL, "a")
        search.send_keys(Keys.DELETE)
        if typed:
            search.send_keys(typed)
        wait_until("the search %r leaving %s" % (typed, sorted(expected)),
                   lambda: set(listed().values()) == expected)
    print("PASS: the search box filters by title and by file name (%d searches)" % len(SEARCHES))

    # 3. Choose a rom.
    chosen_title = ROMS[0][1]
    chosen_id = ids[chosen_title]
    one('#library .rom[data-id="%s"] button' % chosen_id).click()
    wait_until("the chosen rom marked in the library",
               lambda: one('#library .rom[data-id="%s"]' % chosen_id).get_attribute("class")
               .split().count("chosen") == 1)
    wait_until("#rom-title naming %r" % chosen_title, lambda: text_of("#rom-title") == chosen_title)
    print("PASS: %s is chosen" % chosen_title)
    screenshots(browser, os.environ.get("TARNWICK_SCREENSHOT_DIR", ""), "chosen")

    # 4. Start, then console-sim reads the rom window from the port the serving line names.
    sessions_before = len([l for l in serve.output() if l.startswith("Serving on 127.0.0.1:")])
    one("#start").click()
    wait_until("#serving saying the rom is served",
               lambda: text_of("#serving").lower() == "serving", kStartSeconds)

    def serving_port():
        lines = [l for l in serve.output() if l.startswith("Serving on 127.0.0.1:")]
        if len(lines) <= sessions_before:
            return None
        return int(re.match(r"Serving on 127\.0\.0\.1:([0-9]+),", lines[-1]).group(1))

    port = wait_until("tarnwick-serve printing \"Serving on 127.0.0.1:PORT, ...\"", serving_port,
                      kStartSeconds)
    rom_path = os.path.join(romdir, ROMS[0][0])
    # The whole rom and 64 KiB of the 0xFF after it.
    length = ROMS[0][3] + (64 << 10)
    rate_seen = 0.0
    reads = 0
    deadline = time.monotonic() + kWaitSeconds
    # Reads again until the page has shown a rate: a read on 127.0.0.1 can be over in less than
    # the page's second between two polls.
    while True:
        reads += 1
        sim = subprocess.run([console_sim, "--port", str(port), "--offset", str(kRomWindowStart),
                              "--length", str(length), "--verify", image, "--rom", rom_path,
                              "--timeout-ms", "50"], cwd=work, stdin=subprocess.DEVNULL,
                             capture_output=True, text=True, timeout=120)
        if sim.returncode != 0 or "verified OK" not in sim.stdout.splitlines():
            raise Failure("console-sim's read %d ended with status %d without \"verified OK\":\n%s%s"
                          % (reads, sim.returncode, sim.stdout, sim.stderr))
        if reads == 1:
            print("PASS: console-sim read the rom window, %d bytes verified against the rom padded "
                  "with 0xFF" % length)
        end = time.monotonic() + 1.5
        while time.monotonic() < end and rate_seen <= 0:
            rate_seen = float(one("#rate").get_attribute("data-value") or 0)
            time.sleep(0.1)
        if rate_seen > 0 or time.monotonic() > deadline:
            break
    if rate_seen <= 0:
        raise Failure("#rate stayed 0 over %d reads (it shows %r)" % (reads, text_of("#rate")))
    served = float(one("#bytes").get_attribute("data-value") or 0)
    if served <= 0:
        raise Failure("#bytes shows %r after %d reads" % (text_of("#bytes"), reads))
    print("PASS: the page showed a rate of %.0f bytes/s (%s) and %s served" %
          (rate_seen, text_of("#rate"), text_of("#bytes")))
    wait_until("#last-request showing a time of day",
               lambda: re.fullmatch(r"[0-9]{2}:[0-9]{2}:[0-9]{2}", text_of("#last-request")))
    screenshots(browser, os.environ.get("TARNWICK_SCREENSHOT_DIR", ""), "serving")

    # 5. Stop.
    one("#stop").click()
    wait_until("#serving saying the rom is no longer served",
               lambda: text_of("#serving").lower() == "not serving")
    print("PASS: Stop stopped serving")

    # 6. Delay: out of range it is refused beside the field and nothing is saved; in range it is.
    delay = wait_until("the settings form's Delay field", lambda: one('#settings input[name="Delay"]'))
    lowest = int(delay.get_attribute("min"))
    highest = int(delay.get_attribute("max"))
    before = setting_in(settings, "Delay")
    wanted = str(7 if before != "7" else 8)
    cases = [(str(highest + 1), False), (wanted, True)]
    for value, good in cases:
        delay = one('#settings input[name="Delay"]')
        delay.send_keys(Keys.CONTROL, "a")
        delay.send_keys(Keys.DELETE)
        delay.send_keys(value)
        one("#save").click()
        if good:
            wait_until("settings.ini holding Delay %s" % value,
                       lambda: setting_in(settings, "Delay") == value)
            wait_until("the Delay field's message cleared",
                       lambda: one('#settings [data-name="Delay"] .field-error').text.strip() == "")
        else:
            message = wait_until(
                "a message beside Delay for %s (outside %d to %d)" % (value, lowest, highest),
                lambda: one('#settings [data-name="Delay"] .field-error').text.strip())
            if "Delay" not in message:
                raise Failure("the message beside Delay, %r, does not name the setting" % message)
            time.sleep(0.5)
            if setting_in(settings, "Delay") != before:
                raise Failure("a refused Delay %s changed settings.ini's Delay from %r to %r" %
                              (value, before, setting_in(settings, "Delay")))
            print("PASS: Delay %s is refused beside the field: %s" % (value, message))
    print("PASS: Delay %s saved in settings.ini" % wanted)

    # The page keeps to its own policy: nothing it does is refused by the Content-Security-Policy.
    try:
        logs = browser.get_log("browser")
    except Exception:
        logs = []
    refused = [entry["message"] for entry in logs if "Content Security Policy" in entry["message"]
               or "Refused to" in entry["message"]]
    errors = [entry["message"] for entry in logs if entry.get("level") == "SEVERE"
              and entry.get("source") == "javascript"]
    if refused or errors:
        raise Failure("the browser reported:\n  " + "\n  ".join(refused + errors))
    print("PASS: no script error and nothing refused by the page's Content-Security-Policy")


def main():
    parser = argparse.ArgumentParser(description="The page's journey in headless Chromium.")
    parser.add_argument("--serve", required=True, help="the tarnwick-serve program")
    parser.add_argument("--console-sim", required=True, help="the console-sim program")
    parser.add_argument("--work", help="a folder for the run's files (default: a new temporary one)")
    try:
        options = parser.parse_args()
    except SystemExit as ended:
        return 2 if ended.code else 0
    for program in (options.serve, options.console_sim):
        if not os.access(program, os.X_OK):
            print("browser_journey.py: %s is not a program that can run" % program)
            return 2
    options.serve = os.path.abspath(options.serve)
    options.console_sim = os.path.abspath(options.console_sim)
    chromium, driver_path = find_browser()
    profile = tempfile.mkdtemp(prefix="browser-journey-profile-")
    # Before anything is made or run: a Chromium that cannot start here is a skip.
    browser = open_browser(chromium, driver_path, profile)

    made_work = options.work is None
    work = os.path.abspath(options.work or tempfile.mkdtemp(prefix="browser-journey-"))
    romdir = os.path.join(work, "roms")
    image = os.path.join(work, "n64emu.gcm")
    settings = os.path.join(work, "settings.ini")
    serve = None
    status = 1
    try:
        if not made_work:
            shutil.rmtree(work, ignore_errors=True)
            os.makedirs(work)
        with open(image, "wb") as out:
            out.write(os.urandom(kImageSize))
        for seed, (name, title, code, size, order) in enumerate(ROMS):
            make_rom(os.path.join(romdir, name), title, code, size, order, seed)

        # The page's port is picked here ("Web Page" takes no port 0); a port taken meanwhile
        # is tried again with another.
        link = None
        for _ in range(3):
            web_port = free_port(socket.SOCK_STREAM)
            with open(settings, "w", encoding="utf-8") as out:
                out.write("[ GC Address ]\n127.0.0.1\n\n[ PC Address ]\n127.0.0.1\n\n"
                          "[ PC Port ]\n%d\n\n[ Delay ]\n0\n\n" % free_port(socket.SOCK_DGRAM))
            serve = Program("tarnwick-serve",
                            [options.serve, "--settings", settings, "--web", "127.0.0.1:%d" % web_port,
                             "--rom-folder", romdir, "--emulator-image", image, "--no-loader",
                             "--stats-every", "1"], work)
            pattern = r"^Web page: (http://127\.0\.0\.1:%d/\?token=[0-9A-Za-z_-]+)$" % web_port
            deadline = time.monotonic() + kStartSeconds
            while time.monotonic() < deadline and serve.process.poll() is None:
                match = serve.find(pattern)
                if match:
                    link = match.group(1)
                    break
                time.sleep(0.05)
            if link or serve.process.poll() is None:
                break
            serve.end()
            if not any("in use" in line for line in serve.output()):
                break
            print("NOTE: port %d was taken meanwhile; trying another" % web_port)
        if not link:
            ended = serve.process.poll()
            how = ("ended with status %d" % ended) if ended is not None else \
                ("did not print within %d s" % kStartSeconds)
            raise Failure("tarnwick-serve %s without the line \"Web page: http://127.0.0.1:%d/?token="
                          "TOKEN\"" % (how, web_port))
        print("tarnwick-serve: " + link.split("?")[0] + "?token=...")

        journey(browser, serve, link, work, options.console_sim, settings, romdir, image)
        status = 0
    except Failure as failure:
        print("FAIL: %s" % failure)
        try:
            path = os.path.join(work, "failure.png")
            browser.save_screenshot(path)
            print("The page at the failure: " + path)
        except Exception:
            pass
    finally:
        browser.quit()
        if serve is not None:
            ended = serve.end()
            if status == 0 and ended != 0:
                print("FAIL: tarnwick-serve ended with status %s after SIGTERM" % ended)
                status = 1
            if status != 0:
                serve.show()
        shutil.rmtree(profile, ignore_errors=True)
        if made_work and status == 0:
            shutil.rmtree(work, ignore_errors=True)
    return status


if __name__ == "__main__":
    sys.exit(main())
