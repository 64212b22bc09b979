// What every backend does alike around its host's own calls when the
// screen it shows on is smaller than the model: whether a frame fits, the
// notice that stands instead of one that does not, and the keys held while
// that notice is up. Pure but for the key queue; no host call.
#pragma once

#include "console/console.h"

#include <cstddef>

struct pc_key;

// A smaller screen shows the frame's top-left part when nothing is lost
// from sight: every cell beyond it is a blank, whatever its colour, and the
// cursor is inside it. So 80x24 shows every screen, whose last row is blank.
bool frame_fits(const screen_frame &frame, int cols, int rows);

// The notice's one line for a screen of cols x rows, what that screen is
// called ("terminal", "window"): the longest wording that fits, as the
// screen's size and the way out matter more than the words around them;
// even the shortest is cut to the width of a screen narrower still. Writes
// it to line (no terminating zero needed by the caller) and returns its
// length, at most cols and at most cap - 1.
int notice_line(int cols, int rows, const char *screen_name, char *line, size_t cap);

// While the notice is up, keys are kept for the screen, so that nothing
// happens unseen (past the queue's room they are dropped); Ctrl+C alone
// acts at once: interrupt ends the program as an interrupt signal does.
void notice_hold_key(const pc_key &key, void (*interrupt)());
// Whether the keys held under the notice act now: true, once, when the
// notice is no longer up and keys were held meanwhile.
bool notice_release_keys(bool notice_up);
