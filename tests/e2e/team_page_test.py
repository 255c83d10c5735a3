#!/usr/bin/python3
"""A team plays a round from a phone: the desktop program serves its teams on its own X server,
headless Chromium at a phone's size opens a team's link, types the four orders and sends them,
sees when they were sent, and shows the next round and the team's balance once the teacher
submits on the desktop, without the page being loaded again, and then the end of the game.
On the way, "Convites…" opens the invitations window, and a second team's page closes its
fields when the teacher replaces that team's link.

Usage: team_page_test.py TARVOK TARVOK_SIM [--screenshot PNG]
(--screenshot: the whole page once sent, and at the end of the game in PNG less .png plus -fim.png)
Exit status 77 (skipped) when Chromium, its driver, Selenium or the X tools are missing."""

import argparse
import os
import re
import shutil
import subprocess
import sys
import tempfile
import time

SKIP = 77


def skip(why):
    print("SKIP: " + why)
    sys.exit(SKIP)


def find_chromium():
    for name in ("chromium", "chromium-browser", "google-chrome"):
        path = shutil.which(name)
        if path:
            return path
    return None


try:
    from selenium import webdriver
    from selenium.common.exceptions import TimeoutException
    from selenium.webdriver.chrome.service import Service
    from selenium.webdriver.common.by import By
    from selenium.webdriver.support.ui import WebDriverWait
except ImportError:
    skip("python3-selenium is not installed (scripts/install-deps.sh)")


class Failure(Exception):
    pass


def wait_for(what, check, timeout=20.0, step=0.1):
    """Polls check() until it gives a true value, which it returns; fails after timeout."""
    end = time.monotonic() + timeout
    while True:
        value = check()
        if value:
            return value
        if time.monotonic() > end:
            raise Failure("timed out waiting for " + what)
        time.sleep(step)


class Desktop:
    """A private X server with a window manager, and the programs started on it."""

    def __init__(self, work):
        self.work = work
        self.processes = []
        self.env = dict(os.environ)
        for key in ("QT_SCALE_FACTOR", "QT_SCREEN_SCALE_FACTORS", "QT_AUTO_SCREEN_SCALE_FACTOR",
                    "QT_FONT_DPI", "WAYLAND_DISPLAY"):
            self.env.pop(key, None)
        for sub in ("home", "config", "runtime", "data"):
            os.makedirs(os.path.join(work, sub), exist_ok=True)
        os.chmod(os.path.join(work, "runtime"), 0o700)
        self.env.update(HOME=os.path.join(work, "home"), XDG_CONFIG_HOME=os.path.join(work, "config"),
                        XDG_RUNTIME_DIR=os.path.join(work, "runtime"),
                        XDG_DATA_HOME=os.path.join(work, "data"), QT_QPA_PLATFORM="xcb")
        supp = os.path.join(work, "lsan.supp")
        with open(supp, "w") as f:
            f.write("leak:libdbus-1.so\n")
        self.env["LSAN_OPTIONS"] = "suppressions=" + supp + (
            ":" + os.environ["LSAN_OPTIONS"] if os.environ.get("LSAN_OPTIONS") else "")

    def start(self, args, log, **kwargs):
        out = open(os.path.join(self.work, log), "w")
        process = subprocess.Popen(args, stdout=out, stderr=subprocess.STDOUT, env=self.env,
                                   **kwargs)
        self.processes.append(process)
        return process

    def log(self, name):
        try:
            with open(os.path.join(self.work, name), errors="replace") as f:
                return f.read()
        except OSError:
            return ""

    def start_x(self):
        read, write = os.pipe()
        self.processes.append(subprocess.Popen(
            ["Xvfb", "-displayfd", str(write), "-screen", "0", "1280x1024x24", "-dpi", "96",
             "-nolisten", "tcp"], pass_fds=(write,), stdout=subprocess.DEVNULL,
            stderr=open(os.path.join(self.work, "xvfb.log"), "w")))
        os.close(write)
        with os.fdopen(read) as numbers:
            number = numbers.readline().strip()
        if not number:
            raise Failure("Xvfb did not start: " + self.log("xvfb.log"))
        self.env["DISPLAY"] = ":" + number
        wait_for("the X server to answer", lambda: self.quiet(["xprop", "-root"]))
        # Without a window manager no window takes the keyboard. openbox now and then fails to
        # open a display that answers every other client: it gets three tries.
        for _ in range(3):
            wm = self.start(["openbox", "--sm-disable"], "openbox.log")
            try:
                wait_for("openbox", lambda: wm.poll() is not None or b"window id" in self.output(
                    ["xprop", "-root", "_NET_SUPPORTING_WM_CHECK"]), timeout=5)
            except Failure:
                pass
            if wm.poll() is None and b"window id" in self.output(
                    ["xprop", "-root", "_NET_SUPPORTING_WM_CHECK"]):
                return
        raise Failure("openbox did not start: " + self.log("openbox.log"))

    def quiet(self, args):
        return subprocess.run(args, env=self.env, stdout=subprocess.DEVNULL,
                              stderr=subprocess.DEVNULL).returncode == 0

    def output(self, args):
        return subprocess.run(args, env=self.env, stdout=subprocess.PIPE,
                              stderr=subprocess.DEVNULL).stdout

    def window(self, title):
        """The id of the visible window whose title matches the pattern title."""
        def search():
            ids = self.output(["xdotool", "search", "--onlyvisible", "--name", title]).split()
            return ids[0].decode() if ids else None
        return wait_for("a window named " + title, search)

    def gone(self, title):
        wait_for("the window " + title + " to close", lambda: not self.output(
            ["xdotool", "search", "--onlyvisible", "--name", title]).strip())

    def key(self, window, *keys):
        self.quiet(["xdotool", "windowactivate", "--sync", window])
        self.quiet(["xdotool", "key", *keys])

    def press_until_gone(self, window, title, key):
        """The key in the window until it closes: on a loaded machine a key can reach a window
        before it takes the keyboard."""
        for _ in range(5):
            self.key(window, key)
            try:
                self.gone(title)
                return
            except Failure:
                pass
        raise Failure(key + " did not close " + title)

    def maximized(self, window):
        """Waits until the window manager has maximized the window: keys sent before that can
        go astray."""
        def wide():
            geometry = self.output(["xdotool", "getwindowgeometry", "--shell", window]).decode()
            found = re.search(r"WIDTH=(\d+)", geometry)
            return found and int(found.group(1)) >= 1200
        wait_for("the main window to be maximized", wide)

    def stop(self):
        for process in reversed(self.processes):
            if process.poll() is None:
                process.terminate()
        for process in reversed(self.processes):
            try:
                process.wait(timeout=10)
            except subprocess.TimeoutExpired:
                process.kill()
                process.wait()


def phone_browser(work):
    chromium = find_chromium()
    driver = shutil.which("chromedriver")
    if not chromium or not driver:
        skip("chromium or chromium-driver is not installed (scripts/install-deps.sh)")
    options = webdriver.ChromeOptions()
    options.binary_location = chromium
    for argument in ("--headless=new", "--no-sandbox", "--disable-gpu", "--disable-dev-shm-usage",
                     "--no-first-run", "--no-default-browser-check", "--hide-scrollbars",
                     "--user-data-dir=" + os.path.join(work, "chromium")):
        options.add_argument(argument)
    # A phone held upright: 390 x 844 CSS pixels at twice the density, touch and a phone's agent.
    options.add_experimental_option("mobileEmulation", {
        "deviceMetrics": {"width": 390, "height": 844, "pixelRatio": 2.0, "touch": True},
        "userAgent": "Mozilla/5.0 (Linux; Android 13; Pixel 7) AppleWebKit/537.36 (KHTML, like "
                     "Gecko) Chrome/120.0 Mobile Safari/537.36"})
    service = Service(driver, log_output=os.path.join(work, "chromedriver.log")) \
        if "log_output" in Service.__init__.__code__.co_varnames else \
        Service(driver, log_path=os.path.join(work, "chromedriver.log"))
    return webdriver.Chrome(service=service, options=options)


def full_page_screenshot(browser, path):
    """The whole page at the phone's width, not only the part in sight."""
    import base64
    metrics = browser.execute_cdp_cmd("Page.getLayoutMetrics", {})
    size = metrics.get("cssContentSize") or metrics["contentSize"]
    shot = browser.execute_cdp_cmd("Page.captureScreenshot", {
        "format": "png", "captureBeyondViewport": True,
        "clip": {"x": 0, "y": 0, "width": size["width"], "height": size["height"], "scale": 1}})
    with open(path, "wb") as f:
        f.write(base64.b64decode(shot["data"]))


def team_link(desktop, tarvok_process, sim, record, team="1"):
    """A team's link on this machine: the port from what tarvok says on standard error when it
    opens the game to the teams, the link's path from the record."""
    said = re.compile(r"^Partida aberta às equipes em http://\S*:(\d+)$", re.M)

    def port():
        if tarvok_process.poll() is not None:
            raise Failure("tarvok ended: " + desktop.log("tarvok.log"))
        found = said.search(desktop.log("tarvok.log"))
        return found.group(1) if found else None
    number = wait_for("tarvok to say where the game is open", port)
    games = subprocess.run([sim, "--record", record, "--list"], stdout=subprocess.PIPE,
                           text=True, check=True).stdout.split("\n")
    game = games[0].split("\t")[0]
    links = subprocess.run([sim, "--record", record, "--links", game], stdout=subprocess.PIPE,
                           text=True, check=True).stdout
    paths = dict(line.split("\t", 1) for line in links.splitlines())
    if not re.fullmatch(r"/e/[A-Za-z0-9_-]+", paths.get(team, "")):
        raise Failure("tarvok-sim --links gave " + repr(links))
    return "http://127.0.0.1:" + number + paths[team]


def board_rows(sim_output, table):
    """A table that tarvok-sim printed: its rows as lists of cells without their blanks."""
    lines = sim_output.split("\n")
    start = lines.index(table) + 1
    rows = []
    for line in lines[start:]:
        if not line.strip() or "\t" not in line:
            break
        rows.append([cell.strip() for cell in line.split("\t")])
    return rows


def expected_board(sim, play, orders, work, submits=1):
    """What tarvok-sim prints after the first rounds (submits) of the same seeded game with
    team 1's orders in the first, from the parameters the desktop program saved."""
    folder = os.path.join(work, "sim")
    os.makedirs(folder, exist_ok=True)
    shutil.copy(os.path.join(play, "tarvok.dat"), folder)
    cells = [orders[mode] or "-" for mode in ("aereo", "rodo", "ferro", "hidro")]
    with open(os.path.join(folder, "orders.txt"), "w") as f:
        f.write("1 1 " + " ".join(cells) + "\n")
    return subprocess.run([sim, "--orders", "orders.txt", "--seed", "7", "--submits", str(submits)],
                          cwd=folder, stdout=subprocess.PIPE, text=True, check=True).stdout


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("tarvok")
    parser.add_argument("sim")
    parser.add_argument("--screenshot")
    args = parser.parse_args()
    for tool in ("Xvfb", "openbox", "xdotool", "xprop"):
        if not shutil.which(tool):
            skip(tool + " is not installed (scripts/install-deps.sh)")
    if not find_chromium() or not shutil.which("chromedriver"):
        skip("chromium or chromium-driver is not installed (scripts/install-deps.sh)")
    tarvok = os.path.realpath(args.tarvok)
    sim = os.path.realpath(args.sim)

    work = tempfile.mkdtemp(prefix="tarvok-team-page-")
    desktop = Desktop(work)
    browser = None
    try:
        desktop.start_x()
        play = os.path.join(work, "play")
        os.makedirs(play)
        record = os.path.join(work, "partidas.sqlite")
        tarvok_process = desktop.start(
            [tarvok, "--seed", "7", "--record", record, "--teams-port", "0"], "tarvok.log",
            cwd=play)
        dialog_title = "^TarVok parâmetros - KDRV - "
        dialog = desktop.window(dialog_title)
        desktop.press_until_gone(dialog, dialog_title, "Return")
        main_window = desktop.window("^Tarvok - KDRV - ")

        link = team_link(desktop, tarvok_process, sim, record)
        print("team 1's link: " + link)

        browser = phone_browser(work)
        wait = WebDriverWait(browser, 20)
        browser.get(link)
        text = lambda element_id: browser.find_element(By.ID, element_id).text
        wait.until(lambda b: text("rodada") == "Rodada 1 de 6")
        if text("equipe") != "Equipe 1":
            raise Failure("the page's title reads " + repr(text("equipe")))
        # Marks this load of the page: a reload would lose it.
        browser.execute_script("window.tarvokSameLoad = true;")

        # Letters are refused as they are typed; digits beyond three are not taken.
        orders = {"aereo": "25", "rodo": "7x", "ferro": "", "hidro": "1234"}
        for field, keys in orders.items():
            element = browser.find_element(By.ID, field)
            element.clear()
            element.send_keys(keys)
        typed = {f: browser.find_element(By.ID, f).get_attribute("value") for f in orders}
        if typed != {"aereo": "25", "rodo": "7", "ferro": "", "hidro": "123"}:
            raise Failure("the fields took " + repr(typed))
        browser.find_element(By.ID, "enviar").click()
        sent = re.compile(r"^Enviado às \d\d:\d\d; pode corrigir até o professor encerrar a "
                          r"rodada\.$")
        try:
            wait.until(lambda b: sent.match(text("situacao")))
        except TimeoutException:
            raise Failure("after Enviar the status reads " + repr(text("situacao")))
        if args.screenshot:
            full_page_screenshot(browser, args.screenshot)

        # "Convites…" (Alt+E, C) shows the invitations window; Esc closes it.
        desktop.maximized(main_window)
        desktop.key(main_window, "alt+e", "c")
        invitations = desktop.window("^Convites das equipes$")
        desktop.press_until_gone(invitations, "^Convites das equipes$", "Escape")

        # Team 2's page, in a second tab, is told at once when the teacher replaces its link
        # (Alt+E, T, the team's number): its fields close and it stops asking.
        first_tab = browser.current_window_handle
        browser.switch_to.new_window("tab")
        browser.get(team_link(desktop, tarvok_process, sim, record, team="2"))
        wait.until(lambda b: text("equipe") == "Equipe 2")
        desktop.key(main_window, "alt+e", "t")
        question = desktop.window("^Trocar o convite$")
        desktop.key(question, "ctrl+a", "2")
        desktop.press_until_gone(question, "^Trocar o convite$", "Return")
        try:
            wait.until(lambda b: text("aviso") ==
                       "Este convite foi trocado por outro. Peça o novo convite ao professor.")
        except TimeoutException:
            raise Failure("team 2's replaced link shows " + repr(text("aviso")))
        if browser.find_element(By.ID, "enviar").is_enabled():
            raise Failure("a replaced link can still send")
        browser.close()
        browser.switch_to.window(first_tab)

        # The teacher submits on the desktop, from the keyboard: Tab, Tab to the button, space.
        desktop.maximized(main_window)
        desktop.key(main_window, "Tab", "Tab", "space")
        try:
            wait.until(lambda b: text("rodada") == "Rodada 2 de 6")
        except TimeoutException:
            raise Failure("after the submit the page reads " + repr(text("rodada")))
        if not browser.execute_script("return window.tarvokSameLoad === true;"):
            raise Failure("the page was loaded again instead of updated")

        # The team's balance and arrivals rows are those of the board after that round.
        board = expected_board(sim, play, typed, work)
        balance = board_rows(board, "proaca")
        arrivals = board_rows(board, "quanto")
        shown = {
            "balance labels": [c.text for c in browser.find_elements(By.CSS_SELECTOR, "#saldo th")],
            "balance": [c.text for c in browser.find_elements(By.CSS_SELECTOR, "#saldo td")],
            "arrivals": [c.text for c in browser.find_elements(By.CSS_SELECTOR, "#chegadas tbody td")],
        }
        wanted = {"balance labels": balance[0][1:], "balance": balance[1][1:],
                  "arrivals": arrivals[1][1:]}
        for what in wanted:
            if shown[what] != wanted[what]:
                raise Failure("the page's %s: %r, not %r" % (what, shown[what], wanted[what]))
        if not any(value for value in shown["balance"]):
            raise Failure("the balance row is empty")
        # The orders of the new round start empty, and the status says nothing was sent yet.
        if text("situacao") != "Ainda não enviado nesta rodada.":
            raise Failure("in round 2 the status reads " + repr(text("situacao")))

        # The game plays on to its end from the keyboard, the button keeping the focus: the page
        # follows round by round and then says the game is over, its fields closed.
        for round_number in range(3, 7):
            desktop.key(main_window, "space")
            wait.until(lambda b: text("rodada") == "Rodada %d de 6" % round_number)
        desktop.key(main_window, "space")
        try:
            wait.until(lambda b: text("aviso") == "A partida terminou; não se aceitam mais pedidos.")
        except TimeoutException:
            raise Failure("at the end the page says %r, %r" % (text("rodada"), text("aviso")))
        if text("rodada") != "Fim do jogo (6 rodadas)":
            raise Failure("at the end the round reads " + repr(text("rodada")))
        if browser.find_element(By.ID, "enviar").is_enabled() or \
                browser.find_element(By.ID, "aereo").is_enabled():
            raise Failure("the order fields stay open after the end")

        # The team's own crisis lines, as the game logged them, or a word that it had none.
        words = lambda line: " ".join(line.split())
        logged = [words(line) for line in expected_board(sim, play, typed, work, 6).splitlines()
                  if re.search(r" - operador +1 crise ", line)]
        crises = [words(item.text) for item in browser.find_elements(By.CSS_SELECTOR, "#crises li")]
        if crises != (logged or ["Nenhuma crise até agora."]):
            raise Failure("the page's crises: %r, not %r" % (crises, logged))
        print("team 1's crises: %r" % logged)

        # No script error and nothing the page's content security policy refused; the server
        # has no icon to give, which the browser asks for on its own.
        errors = [entry["message"] for entry in browser.get_log("browser")
                  if entry["level"] == "SEVERE" and "/favicon.ico" not in entry["message"]]
        if errors:
            raise Failure("the browser's console: " + "; ".join(errors))

        if args.screenshot:
            full_page_screenshot(browser, re.sub(r"(\.png)?$", "-fim.png", args.screenshot, 1))
        if tarvok_process.poll() is not None:
            raise Failure("tarvok ended: " + desktop.log("tarvok.log"))
        print("team page run: all checks passed")
        return 0
    except Failure as failure:
        print("FAIL: " + str(failure))
        for name in ("tarvok.log", "chromedriver.log"):
            print("--- " + name + "\n" + desktop.log(name)[-3000:])
        return 1
    finally:
        if browser is not None:
            browser.quit()
        desktop.stop()
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
