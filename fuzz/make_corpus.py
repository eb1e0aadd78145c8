#!/usr/bin/env python3
"""Writes the fuzz targets' seed corpora (fuzz/corpus/<target>/) from the
sample BBS that lastcallers-sample-bbs (tools/make_sample_bbs.cpp) writes,
framed as each target reads its input: files one after another (a backslash
doubled, each file ended by a backslash and one other byte), the last file or
the keys to the end, and the target's small choices as bytes at the end of
the input, the first choice last.

    fuzz/make_corpus.py PATH/TO/lastcallers-sample-bbs
"""
import os
import shutil
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))


class Seed:
    def __init__(self):
        self.front = b""
        self.choices = []  # bytes, in the order the target takes them

    def file(self, data):
        self.front += data.replace(b"\\", b"\\\\") + b"\\|"
        return self

    def rest(self, data):
        self.front += data
        return self

    def byte(self, value):
        self.choices.append(value & 0xFF)
        return self

    def word(self, value):
        # Taken high byte first from the end.
        return self.byte(value >> 8).byte(value)

    def three(self, value):
        return self.byte(value >> 16).word(value)

    def int32(self, value):
        # A whole int: taken as its distance from the least one.
        v = value + (1 << 31)
        return self.word(v >> 16).word(v)

    def bytes(self):
        return self.front + bytes(reversed(self.choices))


def put_text(image, offset, text, capacity=60):
    image[offset:offset + 1 + capacity] = bytes([len(text)]) + text.ljust(capacity, b"\0")


def sample(tool, baud, graphics):
    work = tempfile.mkdtemp()
    subprocess.run([tool, work, str(baud), graphics], check=True, stdout=subprocess.DEVNULL)
    files = {}
    for name in os.listdir(work):
        path = os.path.join(work, name)
        if os.path.isfile(path):
            with open(path, "rb") as f:
                files[name] = bytearray(f.read())
    shutil.rmtree(work)
    # Paths inside the work directory the targets run in.
    config = files["CONFIG.RA"]
    put_text(config, 812, b"TXT\\")      # text files
    put_text(config, 995, b"MSGBASE\\")  # message base
    put_text(config, 1056, b"")         # system directory: the current one
    put_text(config, 1410, b"RA.LOG")   # log file
    put_text(config, 3027, b"")         # semaphore directory
    language = files["LANGUAGE.RA"]
    put_text(language, 22, b"ENGLISH.RAL")
    put_text(language, 144, b"TXT\\")
    return {k: bytes(v) for k, v in files.items()}


def write(target, name, data):
    directory = os.path.join(HERE, "corpus", target)
    os.makedirs(directory, exist_ok=True)
    with open(os.path.join(directory, name), "wb") as f:
        f.write(data)


def main():
    seeds_without_sample_bbs()
    tool = sys.argv[1]
    bbs = {g: sample(tool, 2400, g) for g in ("ansi", "avatar", "plain")}
    local = sample(tool, 0, "ansi")
    ansi = bbs["ansi"]

    # Telnet receive: offered?, piece count, piece sizes; then the bytes.
    telnet = [
        (1, [3, 1], b"\xff\xfd\x01\xff\xfd\x03\xff\xfb\x03\xff\xfb\x00\xff\xfd\x00hello\r\n"),
        (0, [2, 5], b"ab\xff\xff\r\x00cd\r\n\xff\xfa\x18\x00xterm\xff\xf0\xff\xf4"),
        (1, [1], b"\xff\xfe\x01\xff\xfc\x03\xff\xfb\x1f\xff\xfd\x18\r\xff\xf1x"),
    ]
    for i, (offered, pieces, data) in enumerate(telnet):
        s = Seed().byte(offered).byte(len(pieces))
        for p in pieces:
            s.byte(p)
        write("telnet", "negotiation%d" % i, s.rest(data).bytes())

    # Terminal keys: piece count, piece sizes; then the bytes.
    keys = [
        ([1, 2], b"\x1b[A\x1bOP\x1b[15~\x1b[1;5D\x1bx\x1bQ"),
        ([1], b"ab\r\x7f\xc3\xa9\xe2\x95\x94\x1b"),
        ([2, 3], b"\x1b[<0;1;1M\x1b[[A\x1b[21;5~\xf0\x9f\x98\x80\x1b\x1b[Z"),
    ]
    for i, (pieces, data) in enumerate(keys):
        s = Seed().byte(len(pieces))
        for p in pieces:
            s.byte(p)
        write("terminal_keys", "keys%d" % i, s.rest(data).bytes())

    # Output pass: kind (ANSI, AVATAR, plain, local), telnet, the keys for
    # codes that wait, then operations (7 writes the next text).
    texts = [
        (0, b"\x1b[2J\x1b[1;33mHello\x1b[0m \x1b[10;20H\x1b[K\x1b[s\x1b[u\x1b[5A\r\n"),
        (1, b"\x16\x01\x1fHi\x16\x07\x19*\x50\x16\x08\x05\x0a\x0c\x16\x02\x16\x03"),
        (2, b"Plain \x07text\r\n\x08\x09tab\xff\xfe"),
        (3, b"`1Local `Bblue\x0bN\x06A\r\n"),
    ]
    for kind, text in texts:
        s = Seed().byte(kind).byte(kind == 0).file(b"\r").byte(7).file(text)
        s.byte(0).byte(5).byte(10)   # go to 5,10
        s.byte(3).byte(0x2D).word(0) # a repeat
        write("output", "text%d" % kind, s.byte(4).byte(1).bytes())

    # Caller's keys: telnet, ANSI, minutes; then operations (9 sends).
    streams = [
        (0, b"hello\r\x1b[A\x1b[B\x00H\x7f"),
        (1, b"\xff\xfb\x01\xff\xfd\x03abc\r\n\xff\xff\x1b[1~"),
        (0, b"\x1bOA\x1b[3~\x1b[1;5D\x1b[24~\x1bOP\x1b[[A\x1b[200~\x1b[F\x1bO5C\x1b[1\r"),
    ]
    for i, (tel, data) in enumerate(streams):
        s = Seed().byte(tel).byte(1).byte(30).byte(9).file(data)
        s.byte(1).word(200).byte(2).file(b"\x00\x3b").byte(0)
        s.byte(9).file(b"more")
        write("caller_keys", "stream%d" % i, s.byte(0).bytes())

    # Line input: question, telnet, UTF-8, kind, length, BS only, default,
    # a plain keyboard's keys; the more prompt, the sysop's keys, then the
    # caller's keys (the target ends them with Enter).
    answers = [
        ("line", 0, 0, 0, 0, 20, 0, 0, 0, b"YN= Continue? [Yes/no/=]", b"", b"hello\x08\x7fwor`ld\r"),
        ("utf8_line", 0, 0, 1, 2, 5, 1, 0, 0, b"", b"\x00K", b"caf\xc3\xa9 \xe2\x94\x80\x1b[D\r"),
        ("question", 1, 1, 0, 1, 0, 0, 1, 0, b"JN= Weiter?", b"", b"\xff\xfb\x01xyj"),
        ("long_line", 0, 0, 0, 0, 5, 0, 0, 0, b"", b"", b"abcdefghij\x08kl"),
        ("plain_line", 0, 1, 0, 0, 12, 0, 0, 1, b"", b"", plain_keys(b"hello\bx\x7fwor`ld\x07!\r")),
        ("plain_question", 1, 0, 1, 0, 0, 0, 0, 1, b"JN= Weiter?", b"", plain_keys(b"x\x01yJ")),
    ]
    for name, q, tel, utf8, kind, length, bs, default, plain, prompt, sysop, keys in answers:
        s = Seed().byte(q).byte(tel).byte(utf8).byte(kind).word(length).byte(bs).byte(default)
        s.byte(plain)
        write("line_input", name, s.file(prompt).file(sysop).rest(keys).bytes())

    # Chats: terminal (plain, ANSI, AVATAR, EMSI), KivaChat choice, Shift,
    # telnet, status page; the caller's and the sysop's names, the screen
    # before; then steps (0 sysop keys and their Shift, 1 time, 2 hang-up,
    # 3 caller bytes).
    esc = b"\x1b"
    talk = [(0, b"Hello, sysop here\r"), (3, b"Hi! How are you?\r\x08\x08x"),
            (0, b"Hi"), (0, b"\x01capture.txt\r"), (3, b"fine " * 12 + b"\r"), (0, b"\x13"),
            (3, b"in the other chat\x00K\x00M"), (0, b"\x00G\x00O\x01" + esc)]
    screen = b"\x1b[2J\x1b[1;33mLast callers\r\n`k\x0bX\x01 \x1b[44m   \x1b[0mend"
    for terminal in range(4):
        s = Seed().byte(terminal).byte(terminal).byte(0).byte(terminal == 1).byte(1)
        s.file(b"JOHN SMITH").file(b"THE SYSOP").file(screen)
        if terminal == 3:
            s.byte(3).file(b"**EMSI_ACKA490\r")
        for step, data in talk:
            s.byte(step)
            s.file(data)
            if step == 0:
                s.byte(0)
        write("chat", "terminal%d" % terminal, s.bytes())

    # CONFIG.RA, MODEM.RA and PAGESTAT.RA: status page, MODEM.RA present?
    # and PAGESTAT.RA present?
    s = Seed().byte(1).file(ansi["CONFIG.RA"]).file(ansi["MODEM.RA"]).file(b"0\r\n")
    write("config", "sample", s.byte(1).byte(1).bytes())
    s = Seed().byte(4).file(ansi["CONFIG.RA"]).file(b"").file(b"")
    write("config", "no_modem", s.byte(0).byte(0).bytes())

    # LIMITS.RA: level, speed, minutes, security; then the file.
    for i, (level, speed) in enumerate([(20, 3), (100, 0), (5, 12)]):
        s = Seed().word(level).byte(speed).word(60).word(10)
        write("limits", "level%d" % i, s.rest(ansi["LIMITS.RA"]).bytes())

    # EXITINFO.BBS: status page, minutes to pass; then the record.
    for page, g in enumerate(("ansi", "avatar", "plain")):
        write("exitinfo", g, Seed().byte(page).byte(3).rest(bbs[g]["EXITINFO.BBS"]).bytes())
    write("exitinfo", "local", Seed().byte(5).byte(0).rest(local["EXITINFO.BBS"]).bytes())

    # DORINFO?.DEF and USERON.BBS: status page, naming, USERON.BBS present?
    for naming in range(3):
        g = ("ansi", "avatar", "plain")[naming]
        s = Seed().byte(naming + 1).byte(naming).byte(1).file(bbs[g]["DORINFO1.DEF"])
        write("dorinfo", "naming%d" % naming, s.rest(bbs[g]["USERON.BBS"]).bytes())

    # LANGUAGE.RA and the .RAL file: language, warnings.
    for lang in (1, 2):
        s = Seed().byte(lang).byte(1).file(ansi["LANGUAGE.RA"])
        write("language", "language%d" % lang, s.rest(ansi["ENGLISH.RAL"]).bytes())

    # NODEn.RA: node, ANSI, AVATAR; the caller's keys, then the message.
    messages = [b"Message from line 2:\r\n\x01Hello there\r\n", b"A\r\nB\x01C\x1a"]
    for i, m in enumerate(messages):
        s = Seed().byte(0).byte(1).byte(i).file(b"\r\r")
        write("node_message", "message%d" % i, s.rest(m).bytes())

    # LAST.CTL and LASTCALL.BBS: graphics, local, history?, hang up.
    for i, g in enumerate((0, 1, 2, 3)):
        s = Seed().byte(g).byte(i == 3).byte(1).byte(i == 2).file(ansi["LAST.CTL"])
        write("last_callers", "graphics%d" % g, s.rest(ansi["LASTCALL.BBS"]).bytes())

    # The whole program: files present, DORINFO host, telnet, hang up;
    # the files in order, then the caller's keys.
    order = ["CONFIG.RA", "MODEM.RA", "EXITINFO.BBS", "DORINFO1.DEF", "USERON.BBS",
             "LANGUAGE.RA", "ENGLISH.RAL", "LIMITS.RA", "LAST.CTL", "LASTCALL.BBS", "NODE1.RA", "PAGESTAT.RA"]
    node = b"Line 2 says hello\r\n\x01"
    setups = [("ansi_ra", bbs["ansi"], 0xFFF, 0, 0), ("avatar_ra", bbs["avatar"], 0x3FF, 0, 1),
              ("plain_dorinfo", bbs["plain"], 0x7FE, 1, 0), ("local_ra", local, 0x3FF, 0, 0)]
    for name, files, present, dorinfo, tel in setups:
        s = Seed().word(present).byte(dorinfo).byte(tel).byte(0)
        for f in order:
            s.file(files.get(f, b"1\r\n" if f == "PAGESTAT.RA" else node))
        write("program", name, s.rest(b"\r").bytes())


def door_sys_lines(port=b"COM1:", form=52):
    lines = [b"0"] * 52
    lines[0], lines[1], lines[3] = port, b"38400", b"3"
    lines[9], lines[10], lines[13] = b"JOHN SMITH", b"Harbour City", b"secret"
    lines[14], lines[15], lines[18] = b"100", b"17", b"45"
    lines[19], lines[20], lines[34] = b"GR", b"24", b"Ansel Grimaud"
    lines[35], lines[43] = b"Johnny", b"14:32"
    return lines[:form]


def plain_keys(keys):
    """The bytes the line_input target reads as these keys of a plain
    keyboard: a printable character from its distance to the blank, a
    control key from its place in the target's list."""
    controls = b"\b\x7f\x07\x01\x03\x06\x12\x16\x02\t\n\x1a\r"
    out = bytearray()
    for k in keys:
        if 32 <= k < 127:
            out.append(k - 32)
        else:
            out.append(128 + (controls.index(k) - 128 % 13) % 13)
    return bytes(out)


def seeds_without_sample_bbs():
    """The seeds that need no sample BBS: DOOR.SYS, the history, the probe's
    answer, tcp: lines and the monitor's directory and frames."""
    # DOOR.SYS: line mode, -D, KivaLine, LF only, no file, filler lines;
    # then the file.
    for name, form, port, mode, named, end, missing, tail in [
            ("long_lines", 52, b"COM1:", 1, 0, b"\r\n", 0, 0),
            ("short_dash_d", 31, b"COM2:", 1, 1, b"\n", 0, 0),
            ("local_raw", 52, b"COM0:", 0, 0, b"\r\n", 0, 0),
            ("past_4k", 52, b"COM1:", 1, 0, b"\r\n", 0, 60),
            ("missing", 52, b"COM1:", 0, 0, b"\r\n", 1, 0)]:
        s = Seed().byte(mode).byte(named).byte(0).byte(end == b"\n").byte(missing).byte(tail)
        write("door_sys", name, s.rest(end.join(door_sys_lines(port, form)) + end).bytes())

    # LASTCALL.BBS: copies, how (alone, two lines at once, during a read),
    # a disk fault, EIO, after how many bytes, persistent, what it strikes
    # (1 writes, 2 flushes, 4 truncations, 8 closes, 16 renames), records
    # read first; this line's record, the other line's, then the block the
    # history repeats.
    def record(name, line):
        r = bytearray(118)
        r[0] = line
        r[1:2 + len(name)] = bytes([len(name)]) + name
        r[73:78] = b"\x04Town"
        r[99:101] = (2400).to_bytes(2, "little")
        r[105:111] = b"\x0510:00"
        r[111:117] = b"\x0510:05"
        return bytes(r)
    new = record(b"NEW CALLER", 2)
    other = record(b"OTHER LINE", 3)
    for name, copies, how, fault, after, persistent, strikes, first, block in [
            ("three", 3, 0, 0, 0, 0, 1, 0, record(b"OLD", 1)),
            ("trim", 1000, 0, 0, 0, 0, 1, 0, record(b"OLD", 1)),
            ("torn", 1, 0, 0, 0, 0, 1, 0, record(b"A", 1) * 2 + b"tail"),
            ("full_disk", 5, 0, 1, 60, 0, 1, 0, record(b"B", 1)),
            ("cut_back_fails", 5, 0, 1, 60, 1, 1 | 4 | 8, 0, record(b"B", 1)),
            ("trim_rename_fails", 1000, 0, 1, 999 * 118 + 118, 0, 16, 0, record(b"OLD", 1)),
            ("trim_flush_fails", 1000, 0, 1, 999 * 118 + 118, 1, 2 | 8, 0, record(b"OLD", 1)),
            ("two_lines", 998, 1, 0, 0, 0, 1, 0, record(b"OLD", 1)),
            ("read_during_trim", 1000, 2, 0, 0, 0, 1, 500, record(b"OLD", 1)),
            ("read_during_append", 7, 2, 0, 0, 0, 1, 3, record(b"OLD", 1))]:
        s = Seed().word(copies).byte(how).byte(fault).byte(0).three(after).byte(persistent)
        s.byte(strikes - 1).word(first)
        write("history", name, s.rest(new + other + block).bytes())

    # The probe's answer: KivaWrap (unset, late, pc), the two answers' rows
    # and columns, bytes there before the probe, the pieces after it; the
    # keys before each answer, then the keys after the last.
    for name, wrap, answers, before, pieces, keys in [
            ("utf8_in_time", 0, [(5, 2), (5, 1)], 200, [], [b"", b"", b"hello"]),
            ("cp437_late", 0, [(5, 4), (6, 80)], 0, [1, 3, 2, 5], [b"ab", b"cd", b"ef\r"]),
            ("half_in_time", 2, [(1, 2), (0, 0)], 3, [2, 2], [b"x", b"yz"]),
            ("wrap_said", 1, [(24, 2), (0, 0)], 200, [4], [b"\x1b[A", b"keys"]),
            ("column_past_16_bits", 1, [(1, 65538), (0, 0)], 200, [], [b"", b""])]:
        s = Seed().byte(wrap)
        for row, column in answers:
            s.three(row).three(column)
        s.byte(before).byte(len(pieces))
        for p in pieces:
            s.byte(p - 1)
        for k in keys[:-1]:
            s.file(k)
        write("probe_answer", name, s.rest(keys[-1]).bytes())

    # tcp: lines: built from a host and a port?, telnet; built: brackets,
    # the port text, the host; else the text after "tcp:".
    for name, built, telnet, rest in [
            ("loopback", 0, 0, [b"127.0.0.1:5000"]), ("ipv6", 0, 1, [b"[::1]:6000"]),
            ("port_zero", 0, 0, [b"bbs.example.org:0"]), ("port_too_big", 0, 0, [b"host:65536"])]:
        write("tcp_line", name, Seed().byte(built).byte(telnet).rest(rest[0]).bytes())
    for name, brackets, port, host in [
            ("built_ipv6", 1, b"23", b"fe80::1"), ("built_name", 0, b"2323", b"bbs.example.org"),
            ("built_bad_port", 0, b"+23", b"host")]:
        s = Seed().byte(1).byte(0).byte(brackets).file(port)
        write("tcp_line", name, s.rest(host).bytes())

    # The monitor's directory: socket names of lines, then other names.
    s = Seed().byte(3).int32(1).int32(7).int32(-1)
    for n in (b"node3.sock", b"node03.sock", b"node0.sock", b"node256.sock", b"node+4.sock",
              b"node5.socket", b"README"):
        s.file(n)
    write("monitor_dir", "names", s.bytes())

    # The monitor's frames: pieces; then messages (0 a screen: column, row,
    # cells; 2 a bell; 3 another message; 4 a header; 5 raw bytes).
    s = Seed().byte(2).word(1000).word(3000)
    s.byte(0).byte(10).byte(5).byte(0x41).byte(1)
    s.byte(2)
    s.byte(3).byte(1).file(b"short screen")
    s.byte(0).byte(200).byte(0).byte(0x20).byte(0)
    s.byte(3).byte(0).byte(ord("W")).file(b"line 1")
    write("monitor_frames", "screens", s.bytes())
    s = Seed().byte(0).byte(0).byte(1).byte(1).byte(7).byte(3).byte(4).byte(ord("S")).word(5000)
    write("monitor_frames", "over_the_limit", s.bytes())


if __name__ == "__main__":
    main()
