#!/usr/bin/python3
"""Renders a caller's ANSI byte stream (code page 437, or the encoding named
as the first argument) on an independent terminal emulator of 80 x 25 and
prints the 25 rows as UTF-8. The emulator is
made to wrap to the next row as soon as column 80 is written, as a PC console
does, instead of at the next character."""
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
    screen = PcScreen(80, 25)
    stream = pyte.Stream(screen)
    encoding = sys.argv[1] if len(sys.argv) > 1 else "cp437"
    stream.feed(sys.stdin.buffer.read().decode(encoding))
    for row in screen.display:
        print(row)


if __name__ == "__main__":
    main()
