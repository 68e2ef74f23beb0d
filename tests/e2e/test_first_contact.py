"""The first minutes with Lumenstra as a person meets it, on the display that
LUMENSTRA_E2E_DISPLAY names (plain X11, X11 with a compositor, Wayland), in
one program start:

1. Installed (`cmake --install` of the build) with no firmware package, two
   cards: the main window alone, no message box, both cards in its list,
   its shape see-through at the corners, one name for it in the desktop
   entry and the window's class.
2. The Zelvor question over the dimmed window, which is undimmed once it is
   answered.
3. A profile that cannot be imported: the failure over the dimmed window.
4. A package is put in place and a card with older firmware is plugged in:
   the update offer over the main window, which is dimmed and still visible,
   and no other window; refusing it ends the program with 0.

Every step is checked by the window list on the accessibility bus (and on
X11 by the windows the display maps) and by the pixels of a screenshot."""

import os
import shutil
import subprocess
import sys

import harness

TITLE = "Ostmar Pellan KV 6000 Series_RGB_LED"
POPUP_TITLE = "Ostmar Pellan KV 6000 Series RGB_LED_WARN_DLG"
# The demo updater of the standard family carries 1.2.7.
DEVICES = ["standard,fw=1.2.7", "led5,fw=1.2.7,name=Top card"]
OLDER_CARD = "standard,fw=1.2.5,name=Old card"
# The default skin's cover picture, drawn at alpha 60 of 255 over the window.
COVER = (0x08, 0x09, 0x0B)
COVER_ALPHA = 60
STEP = 3  # pixels are compared on a grid of this step


def install(session, build_dir):
    """The build installed as a package would install it; the program folder."""
    prefix = os.path.join(session.root, "prefix")
    done = subprocess.run(["cmake", "--install", build_dir, "--prefix", prefix], capture_output=True, text=True,
                          timeout=120)
    if done.returncode != 0:
        raise harness.Failure("cmake --install failed: %s" % done.stderr.strip()[-500:])
    program_folder = os.path.join(prefix, "lib", "lumenstra")
    if not os.path.isdir(program_folder):
        program_folder = os.path.join(prefix, os.listdir(os.path.join(prefix, "lib"))[0], "lumenstra")
    return os.path.join(prefix, "bin", "lumenstra"), program_folder


def close(a, b, tolerance=4):
    return all(abs(x - y) <= tolerance for x, y in zip(a, b))


def window_box(desktop, shot):
    """Where the screen differs from the empty desktop: (left, top, right, bottom)."""
    xs, ys = [], []
    for y in range(0, shot.height, STEP):
        for x in range(0, shot.width, STEP):
            if not close(shot.pixel(x, y), desktop.pixel(x, y), 0):
                xs.append(x)
                ys.append(y)
    if not xs:
        raise harness.Failure("%s shows nothing but the desktop" % shot.path)
    return min(xs), min(ys), max(xs), max(ys)


def shares(before, after, box):
    """Of the lit pixels of the box: the share left as they were and the share
    dimmed by the cover."""
    dim = lambda value, cover: (value * (255 - COVER_ALPHA) + cover * COVER_ALPHA + 127) // 255
    same = dimmed = lit = 0
    left, top, right, bottom = box
    for y in range(top, bottom + 1, STEP):
        for x in range(left, right + 1, STEP):
            was = before.pixel(x, y)
            if sum(was) < 90:
                continue  # too dark to tell dimmed from not
            lit += 1
            now = after.pixel(x, y)
            if close(now, was):
                same += 1
            elif close(now, tuple(dim(v, c) for v, c in zip(was, COVER))):
                dimmed += 1
    if lit == 0:
        raise harness.Failure("the window in %s has no lit pixels" % before.path)
    return same / lit, dimmed / lit


def expect_windows(session, app, what, popup=None):
    """The main window and the pop-up, if any, and no other window: on the
    accessibility bus (where a pop-up is named by the title it draws) and, on
    X11, among the windows the display maps."""
    names = sorted([TITLE] + ([popup.name] if popup else []))
    listed = session.showing_windows(app)
    if listed != names:
        raise harness.Failure("%s: the program shows the windows %r, not %r" % (what, listed, names))
    titles = sorted([TITLE] + ([POPUP_TITLE] if popup else []))
    mapped = session.mapped_windows(app)
    if mapped is not None and mapped != titles:
        raise harness.Failure("%s: the display maps the windows %r, not %r" % (what, mapped, titles))


def expect_dimmed(session, label, undimmed, box):
    shot = harness.Picture(session.screenshot(label))
    same, dimmed = shares(undimmed, shot, box)
    # The pop-up hides part of the window; the rest is dimmed, not hidden and not lightened.
    if dimmed < 0.45 or same > 0.1:
        raise harness.Failure("%s: %.0f%% of the main window dimmed, %.0f%% unchanged (see %s)"
                              % (label, dimmed * 100, same * 100, shot.path))
    return shot


def expect_undimmed(session, label, undimmed, box):
    shot = harness.Picture(session.screenshot(label))
    same, dimmed = shares(undimmed, shot, box)
    if same < 0.8:
        raise harness.Failure("%s: only %.0f%% of the main window as before, %.0f%% dimmed (see %s)"
                              % (label, same * 100, dimmed * 100, shot.path))
    return shot


def expect_one_name(session, app, prefix):
    """The desktop entry names the X11 class of the window, so docks find its name and icon
    (on Wayland Qt gives the entry's name as the application id)."""
    entry = os.path.join(prefix, "share", "applications", "lumenstra.desktop")
    with open(entry) as text:
        keys = dict(line.strip().split("=", 1) for line in text if "=" in line)
    if session.wayland:
        return
    classes = session.window_classes(app)
    if classes != [("lumenstra", keys.get("StartupWMClass"))]:
        raise harness.Failure("the window's class is %r, the desktop entry's StartupWMClass %r"
                              % (classes, keys.get("StartupWMClass")))


def answer_popup(session, app, key, button, what):
    """Waits for the pop-up with this skin key, the only window beside the main
    window; gives what clicks its button and waits for the pop-up to go."""
    popup = session.wait_for_popup(app, key)
    expect_windows(session, app, what, popup)

    def answer():
        session.click(session.find(popup, key=button))
        harness.wait_until(lambda: session.showing_windows(app) == [TITLE], 15, "the pop-up %s to close" % key)
    return answer


def test(session):
    build_dir, = session.extra
    program, program_folder = install(session, build_dir)
    desktop = harness.Picture(session.screenshot("desktop"))

    # 1. As installed: no package, two cards.
    session.start_devsim(DEVICES)
    lumenstra = session._spawn("lumenstra", [program])
    window = session.wait_for_window(lumenstra, TITLE)
    session.find(window, name="Top card", timeout=20)
    session.find(window, key="BUTTON_DEV_TITLE", timeout=20)
    expect_windows(session, lumenstra, "started with no package")
    expect_one_name(session, lumenstra, os.path.dirname(os.path.dirname(program_folder)))
    first = harness.Picture(session.screenshot("first-start"))
    box = window_box(desktop, first)
    left, top, right, bottom = box
    for x, y in ((left, top), (right, top), (left, bottom), (right, bottom)):
        if not close(first.pixel(x, y), desktop.pixel(x, y), 0):
            raise harness.Failure("the window's corner at %d,%d is %r, not the desktop under it (see %s)"
                                  % (x, y, first.pixel(x, y), first.path))

    # 2. The Zelvor question.
    # "More" opens its panel under the pointer.
    session.point_at(session.find(window, key="BUTTON_DEFAULT"))
    zelvor = session.find(window, key="BUTTON_ZELVOR")
    panel = harness.Picture(session.screenshot("default-panel"))
    session.click(zelvor)
    cancel = answer_popup(session, lumenstra, "ZELVOR_WARN", "BUTTON_CANCEL", "the Zelvor question")
    expect_dimmed(session, "zelvor-question", panel, box)
    cancel()
    undimmed = expect_undimmed(session, "question-answered", panel, box)

    # 3. A file that is no profile, chosen in the import dialog.
    broken = os.path.join(session.env["HOME"], "broken.KV6")
    with open(broken, "wb") as out:
        out.write(b"this is no profile")
    session.click(session.find(window, key="BUTTON_IMPORT"))
    chooser = harness.wait_until(
        lambda: [name for name in session.showing_windows(lumenstra) if name not in (TITLE,)], 15,
        "the file dialog")
    dialog = session.wait_for_window(lumenstra, chooser[0])
    session.set_text(session.find(dialog, name="File name:", editable=True), broken)
    session.click(session.find(dialog, name="Open"))
    ok = answer_popup(session, lumenstra, "IMPORT_FAIL", "BUTTON_OK", "the failed import")
    expect_dimmed(session, "import-failed", undimmed, box)
    ok()

    # 4. A package in place, an older card plugged in: the offer over the dimmed window.
    # This step comes last: refusing an update the card needs ends the program.
    shutil.copy(os.path.join(session.bin_dir, "Nimbrel", "Nimbrel"), os.path.join(program_folder, "Nimbrel"))
    session.devsim("plug", OLDER_CARD)
    offer = session.wait_for_popup(lumenstra, "InfoDlg")
    expect_windows(session, lumenstra, "the update offer", offer)
    expect_dimmed(session, "update-offer", undimmed, box)
    # Refusing an update the card needs ends the program.
    session.click(session.find(offer, key="BUTTON_CLOSE"))
    code = session.wait_for_exit(lumenstra, timeout=30)
    if code != 0:
        raise harness.Failure("lumenstra ended with %s: %s" % (code, session.log_tail(lumenstra)))
    # Nothing about features the display lacks, no warnings from the toolkit.
    with open(os.path.join(session.artifacts, "lumenstra.log"), errors="replace") as log:
        printed = [line for line in log.read().splitlines() if line.strip()]
    if printed:
        raise harness.Failure("lumenstra printed %r" % printed[:5])


if __name__ == "__main__":
    sys.exit(harness.main(test))
