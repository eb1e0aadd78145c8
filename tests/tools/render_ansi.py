#!/usr/bin/python3
"""Renders a caller's ANSI byte stream (code page 437, or the encoding named
as the first argument) on an independent terminal emulator of 80 x 25 and
prints the 25 rows as UTF-8. The emulator is made to wrap to the next row as
soon as column 80 is written, as a PC console does, instead of at the next
character; with "late" as the second argument it wraps late, as xterm and
the terminals built like it do (pyte's own way). With "answers" as the
third argument it prints instead what the terminal answered to the stream
(its replies to cursor-position requests)."""
import sys

import pyte


class PcScreen(pyte.Screen):
    def draw(self, data):
        for ch in data:
            super().draw(ch)
            if self.cursor.x >= self.columns:
                self.carriage_return()
                self.linefeed()


def main():
    encoding = sys.argv[1] if len(sys.argv) > 1 else "cp437"
    late = len(sys.argv) > 2 and sys.argv[2] == "late"
    answers = len(sys.argv) > 3 and sys.argv[3] == "answers"
    screen = pyte.Screen(80, 25) if late else PcScreen(80, 25)
    replies = []
    screen.write_process_input = replies.append
    stream = pyte.Stream(screen)
    stream.feed(sys.stdin.buffer.read().decode(encoding))
    if answers:
        sys.stdout.write("".join(replies))
        return
    for row in screen.display:
        print(row)


if __name__ == "__main__":
    main()
