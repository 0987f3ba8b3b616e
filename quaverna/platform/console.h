#pragma once
// The text console of the old runtime: clear the screen, wait for a key,
// test for a waiting key, write text, read a line.
//
// Keys come from an open window first (quaverna/platform/keys.h) and otherwise from
// the controlling terminal in raw mode, never from standard input: menus
// read their choices from standard input, so a piped run reads its choices
// while a key wait with neither a window nor a terminal returns at once.
// Output goes to standard output; lines are read from standard input.
#include "quaverna/fileio/language_level.h"
#include <functional>
#include <string>
#include <string_view>

namespace quaverna {

class KeySource;

// Clears the screen when standard output is a terminal; writes nothing
// into a pipe or a file.
void console_clear();

// Waits for one key, from the window or the terminal, and returns its
// character code (no echo). Returns -1 at once when there is no key source
// (no window and no terminal), or when the window is closed.
int console_getch();

// True when a key is waiting in the window or on the terminal; never
// blocks. The terminal is polled at most every few milliseconds.
bool console_kbhit();

// Drops what was typed and not yet read, on the terminal and in the
// window: keys pressed while a picture was drawn must not become the
// answer to the next prompt.
void console_drop_typeahead();

// From now on console_read_line reads the controlling terminal instead of
// standard input (which held something else, read whole). False when there
// is no terminal: lines then end at once.
bool console_lines_from_terminal();

void console_write(std::string_view text);

// Reads one line of standard input without its line end (CR LF or LF).
// False at the end of the input (the line is then empty), and when the
// wait was broken (console_wait_broken).
bool console_read_line(std::string& line);

// Asked every few milliseconds while the console waits for input (a line,
// or a descriptor through console_wait_readable): true stops the wait at
// once, and console_wait_broken then says so. A player stops its script on
// a key or a close of the window there, while the script waits.
void set_console_wait_break(std::function<bool()> broken);
// True when the last wait of console_read_line or console_wait_readable was
// stopped by the break test; cleared by the next wait.
bool console_wait_broken();
// Waits until fd can be read (or is at its end, or failed): true, or false
// when the break test stopped the wait. Without a break test, at once.
bool console_wait_readable(int fd);
// True while a break test is set.
bool console_wait_can_break();

// Puts the terminal back into the mode it had before the first key test.
// Done by itself at exit and on the usual terminating signals.
void console_restore_terminal();

// What a host puts in place of the terminal (the engine, the page, a test):
// a sink that receives all console output, a key source used instead of the
// window and the terminal, a line source used instead of standard input.
// Pass an empty function / nullptr to restore the default.
void set_console_sink(std::function<void(std::string_view)> sink);
void set_console_keys(KeySource* keys);
void set_console_input(std::function<bool(std::string&)> input);

}  // namespace quaverna
