#!/usr/bin/env bash
# lumenstra-cli serve against devsim with two controllers, driven by an
# independent SDK client (the npm package openrgb-sdk, which scripts/setup-deps
# installs beside this script); lumenstra-cli read then tells what the
# controllers run. Also: the server and Lumenstra drive the controllers one at
# a time.
# Usage: sdk-end-to-end.sh BIN_FOLDER SCRATCH_FOLDER
set -uo pipefail
bin=$1
here=$(cd "$(dirname "$0")" && pwd)
. "$here/../dist/scratch.sh" "$2"

if ! command -v node >/dev/null; then
    echo "SKIP: node is not installed (scripts/setup-deps installs it)"
    exit 77
fi
[ -f "$here/node_modules/openrgb-sdk/package.json" ] ||
    { echo "FAIL: the SDK client is missing: run scripts/setup-deps" >&2; exit 1; }

socket="$scratch/runtime/devsim.sock"
start_devsim "$bin/devsim" "$socket" "standard,fw=1.2.5,name=Top" "led5,fw=1.0.3,name=Side"

# A free port: the kernel's choice for a socket bound to port 0.
port=$(python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')

# While Lumenstra runs (its instance lock held) the server does not start.
instance_lock="$XDG_RUNTIME_DIR/Ostmar_Pellan_KV 6000_Series_RGB_LED_configure.lock"
python3 -c 'import fcntl, sys, time
lock = open(sys.argv[1], "a")
fcntl.flock(lock, fcntl.LOCK_EX)
time.sleep(60)' "$instance_lock" &
holder=$!
for _ in $(seq 200); do
    flock -n "$instance_lock" true 2>/dev/null || break
    sleep 0.05
done
refused=$("$bin/lumenstra-cli" serve --port "$port" 2>&1)
expect_code 1 "the server beside Lumenstra" $?
grep -q "Lumenstra is running and drives the controllers; close it first" <<<"$refused" ||
    fail "the server beside Lumenstra said: $refused"
kill "$holder"
wait "$holder" 2>/dev/null
"$bin/lumenstra-cli" serve --port "$port" >"$scratch/serve.out" 2>"$scratch/serve.err" &
server=$!
trap 'kill "$server" 2>/dev/null; wait "$server" 2>/dev/null; kill "$devsim_pid" 2>/dev/null; wait "$devsim_pid" 2>/dev/null' EXIT
for _ in $(seq 200); do
    grep -q '^serving' "$scratch/serve.out" 2>/dev/null && break
    kill -0 "$server" 2>/dev/null || break
    sleep 0.05
done
grep -qx "serving 2 controller(s) on 127.0.0.1 port $port" "$scratch/serve.out" ||
    { echo "FAIL: the server did not come up: $(cat "$scratch/serve.out" "$scratch/serve.err")" >&2; exit 1; }

# One program drives the controllers at a time, whichever came first.
second=$("$bin/lumenstra-cli" serve --port "$port" 2>&1)
expect_code 1 "a second server" $?
grep -q "another lumenstra-cli serve is running" <<<"$second" || fail "a second server said: $second"
window=$("$bin/lumenstra" nodev 2>&1)
expect_code 1 "Lumenstra beside the server" $?
grep -q "lumenstra-cli serve drives the controllers" <<<"$window" || fail "Lumenstra said: $window"

seen=$(node "$here/sdk-client.js" "$port" "$bin/devsim" "$socket" 2>"$scratch/client.err")
expect_code 0 "the SDK client" $?
[ -n "$seen" ] || { echo "FAIL: the client saw nothing: $(cat "$scratch/client.err")" >&2; exit 1; }

# Each line: what, then a Python expression over `seen` that must hold.
checks=$(cat <<'CHECKS'
negotiated version|seen["protocol"] == 5
every version negotiated|[seen["versions"][v]["protocol"] for v in ("default", "4", "3", "0")] == [5, 4, 3, 0]
every version lists both|all([d["name"] for d in seen["versions"][v]["before"]] == ["Top", "Side"] for v in seen["versions"])
a vendor from version 1|[d.get("vendor") for d in seen["versions"]["0"]["before"]] == [None, None] and all(d["vendor"] == "Ostmar Pellan" for v in ("default", "4", "3") for d in seen["versions"][v]["before"])
every version changes a mode|all([d["activeMode"] for d in seen["versions"][v]["after"]] == ["Breathing", "Direct"] for v in seen["versions"])
and a colour|all(seen["versions"][v]["breathing"]["blue"] == seen["versions"][v]["protocol"] and seen["versions"][v]["lastLed"] == {"red": seen["versions"][v]["protocol"], "green": 16, "blue": 0} for v in seen["versions"])
protocol 5 flags: local controllers, no zone flags|all(d["flags"] == 1 and d["zoneFlags"] == [0, 0, 0] for d in seen["versions"]["default"]["before"])
no protocol 5 fields below it|all(d.get("flags") is None and d["zoneFlags"] == [None, None, None] for d in seen["versions"]["4"]["before"])
a named profile is saved|seen["profiles"]["listSaved"] == seen["profiles"]["listBefore"] + ["evening"]
and loaded|(seen["profiles"]["modeSaved"], seen["profiles"]["modeChanged"], seen["profiles"]["modeLoaded"]) == ("Breathing", "Rainbow", "Breathing")
and deleted|seen["profiles"]["listDeleted"] == seen["profiles"]["listBefore"]
both controllers, by name|[d["name"] for d in seen["before"]] == ["Top", "Side"]
GPUs of the maker|all(d["type"] == 2 and d["vendor"] == "Ostmar Pellan" for d in seen["before"])
identities as serials|all(len(d["serial"]) == 16 for d in seen["before"]) and seen["before"][0]["serial"] != seen["before"][1]["serial"]
locations apart|seen["before"][0]["location"] != seen["before"][1]["location"]
zones|all(d["zones"] == [{"name": "Main", "leds": 15}, {"name": "Fan", "leds": 1}, {"name": "Logo", "leds": 1}] and d["leds"] == 17 for d in seen["before"])
standard modes|seen["before"][0]["modes"] == ["Direct", "Static", "Morse", "Rainbow", "Breathing", "Off"]
LED5 modes|seen["before"][1]["modes"] == ["Direct", "Static", "Flow", "Rotate", "Dual", "Twin", "Morse", "Rainbow", "Breathing", "Off"]
modes after the changes|[d["activeMode"] for d in seen["after"]] == ["Static", "Direct"]
per-LED colours kept|seen["afterColours"][0] == {"red": 0, "green": 128, "blue": 255} and seen["afterColours"][16] == {"red": 18, "green": 52, "blue": 86}
a plugged controller is announced|seen["announcement"] == "4f524742" + "00000000" + "64000000" + "00000000"
and counted|seen["countAfterPlug"] == 3
CHECKS
)
problems=$(SEEN="$seen" CHECKS="$checks" python3 -c 'import json, os
seen = json.loads(os.environ["SEEN"])
for line in os.environ["CHECKS"].splitlines():
    what, expression = line.split("|", 1)
    if not eval(expression):
        print(what + ": " + expression)')
[ -z "$problems" ] || fail "the client saw: $seen
$problems"

# What the controllers run, read back from them.
top=$("$bin/lumenstra-cli" read --name Top --json 2>&1)
expect_code 0 "read Top" $?
grep -q '{"zone":"main","source":"controller","effect":"static","color":"FF0000"' <<<"$top" || fail "Top runs: $top"
# Save mode made it the saved profile: the zones the controller cannot report show it too.
grep -q '{"zone":"fan","source":"saved profile","effect":"static","color":"FF0000"' <<<"$top" || fail "Top saved: $top"
side=$("$bin/lumenstra-cli" read --name Side --json 2>&1)
expect_code 0 "read Side" $?
# The direct colour read is the one of LED position 0, the logo: the last LED the client set.
grep -q '{"zone":"main","source":"controller","effect":"direct","color":"123456"' <<<"$side" || fail "Side runs: $side"
side_id=$("$bin/devsim" list --socket "$socket" | awk '$5 == "Side" { print $1 }')
state=$("$bin/devsim" state --socket "$socket" "$side_id")
# Positions 0 to 15 in the first colour block (logo, fan, then main LEDs 1 to 14),
# 8 to 23 in the second (main LEDs 7 to 15, then nothing).
grep -q "custom-colors-0=1234560f80f00080ff0180fe0280fd0380fc0480fb0580fa0680f90780f80880f70980f60a80f50b80f40c80f30d80f2" <<<"$state" || fail "Side's first colour block: $state"
grep -q "custom-colors-1=0680f90780f80880f70980f60a80f50b80f40c80f30d80f20e80f1000000000000000000000000000000000000000000" <<<"$state" || fail "Side's second colour block: $state"

# The socket loop: a bad packet closes that client only; the seventeenth client is turned away.
clients=$(python3 - "$port" <<'PYTHON'
import socket, struct, sys
port = int(sys.argv[1])
def connect():
    s = socket.create_connection(("127.0.0.1", port), timeout=10)
    return s
def count(s):
    try:
        s.sendall(b"ORGB" + struct.pack("<III", 0, 0, 0))
        reply = b""
        while len(reply) < 20:
            chunk = s.recv(20 - len(reply))
            if not chunk:
                return "closed"
            reply += chunk
    except ConnectionError:
        return "closed"
    return str(struct.unpack("<I", reply[16:])[0])
def closed(s):
    try:
        return s.recv(1) == b""
    except ConnectionError:
        return True
good, bad = connect(), connect()
bad.sendall(b"ORGX" + bytes(12))
results = ["bad magic closed" if closed(bad) else "bad magic kept", "other client " + count(good)]
oversized = connect()
oversized.sendall(b"ORGB" + struct.pack("<III", 0, 1050, 1 << 24))
results.append("oversized closed" if closed(oversized) else "oversized kept")
many = [connect() for _ in range(15)]
print(" ".join(results + ["16th " + count(many[-1]), "17th " + count(connect())]))
PYTHON
)
[ "$clients" = "bad magic closed other client 3 oversized closed 16th 3 17th closed" ] || fail "the socket loop: $clients"

# Every packet ID of protocols 0 to 6 in turn, each followed by a count
# request: the reply expected (echoing the controller index and packet ID) or
# silence, and the connection kept throughout.
scripted=$(python3 - "$port" <<'PYTHON'
import socket, struct, sys
port = int(sys.argv[1])
s = socket.create_connection(("127.0.0.1", port), timeout=10)
def packet(device, pid, data=b""):
    return b"ORGB" + struct.pack("<III", device, pid, len(data)) + data
def exactly(count):
    data = b""
    while len(data) < count:
        chunk = s.recv(count - len(data))
        if not chunk:
            raise ConnectionError("closed")
        data += chunk
    return data
def reply():
    magic, device, pid, size = struct.unpack("<4sIII", exactly(16))
    return device, pid, exactly(size)
u32 = lambda value: struct.pack("<I", value)
text = lambda value: value.encode() + b"\0"
def block(data):
    return u32(len(data) + 4) + data
def sized(data):
    return len(data) >= 4 and struct.unpack_from("<I", data)[0] == len(data)
direct = block(u32(0) + struct.pack("<H", 7) + b"Direct\0" + u32(0) * 2 + u32(0) * 9 + u32(1) + struct.pack("<H", 0) * 1)
colours = block(struct.pack("<H", 17) + u32(0x00FF00) * 17)
lengths = {}
def data_block(version):
    def check(data):
        lengths[version] = len(data)
        return sized(data)
    return check
steps = [
    ("count", 0, 0, b"", lambda d: d == u32(3)),
    ("controller data at 5", 1, 1, u32(5), data_block(5)),
    ("controller data without a body", 1, 1, b"", data_block(0)),
    ("ack", 0, 10, u32(0) * 2, None),
    ("protocol version", 0, 40, u32(6), lambda d: d == u32(5)),
    ("client name without its zero", 0, 50, b"scripted", None),
    ("server name", 0, 51, text("x"), None),
    ("client flags", 0, 52, u32(1), None),
    ("server flags", 0, 53, u32(1), None),
    ("device list updated", 0, 100, b"", None),
] + [("detection %d" % pid, 0, pid, b"", None) for pid in (101, 102, 103)] + [
    ("device info %d" % pid, 0, pid, b"", None) for pid in (120, 121, 122, 123, 124)] + [
    ("rescan, nothing changed", 0, 140, b"", None),
    ("profile list", 0, 150, b"", lambda d: sized(d) and struct.unpack_from("<H", d, 4)[0] >= 1),
    ("save profile", 0, 151, text("scripted"), None),
    ("load a missing profile", 0, 152, text("missing"), None),
    ("delete profile", 0, 153, text("scripted"), None),
] + [("profile request %d" % pid, 0, pid, text("x"), None) for pid in range(154, 162)] + [
    ("plug-in list", 0, 200, b"", lambda d: d == u32(6) + b"\0\0"),
    ("plug-in request", 0, 201, u32(1), None),
] + [("settings %d" % pid, 0, pid, text("{}"), None) for pid in range(250, 255)] + [
    ("log %d" % pid, 0, pid, u32(0), None) for pid in range(300, 305)] + [
    ("resize zone", 1, 1000, u32(0) + u32(5), None),
    ("clear segments", 1, 1001, u32(0), None),
    ("add segment", 1, 1002, block(u32(0) + struct.pack("<H", 2) + b"X\0" + u32(1) + u32(0) + u32(2)), None),
    ("configure zone", 1, 1003, u32(0), None),
    ("configure device", 1, 1004, u32(0), None),
    ("hidden", 1, 1005, b"\0", None),
    ("update LEDs", 1, 1050, colours, None),
    ("update zone LEDs", 1, 1051, block(u32(1) + struct.pack("<H", 1) + u32(0xFF)), None),
    ("update single LED", 1, 1052, u32(3) + u32(0xFF0000), None),
    ("custom mode", 1, 1100, b"", None),
    ("update mode", 1, 1101, direct, None),
    ("save mode", 1, 1102, direct, None),
    ("zone mode", 1, 1103, u32(0), None),
    ("device configuration", 1, 1130, text("{}"), None),
    ("zone configuration", 1, 1131, u32(0) + u32(3) + text("{}"), None),
    ("signal update", 1, 1150, u32(0), None),
    ("unknown", 0, 12345, b"abc", None),
]
problems = []
for what, device, pid, data, check in steps:
    try:
        s.sendall(packet(device, pid, data) + packet(0, 0))
        got = reply()
        if check is not None:
            if got[:2] != (device, pid) or not check(got[2]):
                problems.append("%s: %r %s" % (what, got[:2], got[2][:24].hex()))
            got = reply()
        if got != (0, 0, u32(3)):
            problems.append("%s: not silent: %r" % (what, got[:2]))
    except OSError as error:
        problems.append("%s: %s" % (what, error))
        break
if lengths.get(0, 0) >= lengths.get(5, 0):
    problems.append("controller data: %r" % lengths)
print("; ".join(problems) or "all as expected")
PYTHON
)
[ "$scripted" = "all as expected" ] || fail "every packet: $scripted"

# Unread replies: a client that floods requests and never reads is read no
# further once its replies pile up, and closed when it stays so; others are
# answered meanwhile; a slow reader that does read gets every reply in order.
output=$(python3 - "$port" "$scratch/serve.err" <<'PYTHON'
import os, re, socket, struct, sys, threading, time
port, log = int(sys.argv[1]), sys.argv[2]
def packet(device, pid, data=b""):
    return b"ORGB" + struct.pack("<III", device, pid, len(data)) + data
def data_request(device):
    return packet(device, 1, struct.pack("<I", 5))
def connect(name):
    s = socket.create_connection(("127.0.0.1", port), timeout=20)
    s.sendall(packet(0, 40, struct.pack("<I", 5)) + packet(0, 50, name.encode() + b"\0"))
    return s
def replies(data):
    """(device, packet ID) of each whole reply, and the bytes left over."""
    seen, at = [], 0
    while len(data) - at >= 16:
        magic, device, pid, size = struct.unpack_from("<4sIII", data, at)
        assert magic == b"ORGB", "a reply without its magic"
        if len(data) - at - 16 < size:
            break
        seen.append((device, pid))
        at += 16 + size
    return seen, len(data) - at
results = []

flood = connect("flood")
sent = [0]
def send_flood():
    try:
        for _ in range(60):
            flood.sendall(b"".join(data_request(i % 2) for i in range(1000)))
            sent[0] += 1000
    except OSError:
        pass
threading.Thread(target=send_flood, daemon=True).start()
time.sleep(1)
other = connect("other")
other.sendall(packet(0, 0))
answer = b""
while len(answer) < 40:
    answer += other.recv(40 - len(answer))
results.append("others answered" if struct.unpack_from("<I", answer, 36)[0] == 3 else "others: %r" % answer)
closed = None
for _ in range(200):
    found = re.search(r'closed client "flood": (\d+) KiB of replies unread', open(log).read())
    if found:
        closed = int(found.group(1))
        break
    time.sleep(0.1)
results.append("flood closed" if closed is not None else "flood kept")
results.append("within the limit" if closed is not None and closed <= 260 else "beyond the limit: %s KiB" % closed)
flood.settimeout(10)
received = bytearray()
while True:
    try:
        chunk = flood.recv(1 << 16)
    except OSError:
        break
    if not chunk:
        break
    received += chunk
seen, _ = replies(bytes(received))
# The version and name come first; then answers in order, far fewer than the requests.
ordered = bool(seen) and seen[0] == (0, 40) and all(reply == (i % 2, 1) for i, reply in enumerate(seen[1:]))
results.append("flood answers in order" if ordered else "flood answers out of order")
results.append("flood cut short" if len(seen) - 1 < 60000 else "flood all answered")

slow = connect("slow")
asked = [(i % 2, 1) if i % 3 else (0, 0) for i in range(9000)]
def send_slow():
    slow.sendall(b"".join(data_request(d) if pid == 1 else packet(0, 0) for d, pid in asked))
threading.Thread(target=send_slow, daemon=True).start()
time.sleep(1)
received = bytearray()
seen = []
while len(seen) < len(asked) + 1:
    chunk = slow.recv(1 << 15)
    if not chunk:
        break
    received += chunk
    seen, _ = replies(bytes(received))
    time.sleep(0.001)
results.append("slow reader got all in order" if seen[1:] == asked else "slow reader got %d of %d" % (len(seen) - 1, len(asked)))
print(" ".join(results))
PYTHON
)
[ "$output" = "others answered flood closed within the limit flood answers in order flood cut short slow reader got all in order" ] ||
    fail "unread replies: $output"

# A card plugged, then a rescan: the list is taken and announced before the
# next answer (TransportTest shows the rescan itself finding what no plug
# event told; here the plug watch may be first).
rescan=$(python3 - "$port" "$bin/devsim" "$socket" <<'PYTHON'
import socket, struct, subprocess, sys
port, devsim, devsim_socket = int(sys.argv[1]), sys.argv[2], sys.argv[3]
s = socket.create_connection(("127.0.0.1", port), timeout=20)
def packet(device, pid, data=b""):
    return b"ORGB" + struct.pack("<III", device, pid, len(data)) + data
def exactly(count):
    data = b""
    while len(data) < count:
        data += s.recv(count - len(data))
    return data
s.sendall(packet(0, 40, struct.pack("<I", 5)))
exactly(20)
subprocess.run([devsim, "plug", "--socket", devsim_socket, "led5,name=Fourth"], check=True, stdout=subprocess.DEVNULL)
s.sendall(packet(0, 140) + packet(0, 0))
seen = []
while not seen or seen[-1][0] != 0:
    _, pid, size = struct.unpack("<4xIII", exactly(16))
    seen.append((pid, exactly(size)))
print(" ".join("announced" if pid == 100 else str(struct.unpack("<I", data)[0]) for pid, data in seen))
PYTHON
)
[ "$rescan" = "announced 4" ] || fail "rescan after a plug: $rescan"

kill "$server"
wait "$server" 2>/dev/null
grep -q "controller(s) attached" "$scratch/serve.err" || fail "the server did not see the plug: $(cat "$scratch/serve.err")"

[ "$failures" -eq 0 ] || { echo "$failures failure(s)" >&2; exit 1; }
echo "an OpenRGB SDK client drives both controllers through lumenstra-cli serve"
