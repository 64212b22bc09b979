// What a terminal is trusted with, decided once at start from its TERM name
// and what terminfo says of that name. A TERM name is a claim, not a proof:
// mosh, PuTTY, VTE and Konsole all answer to xterm-256color without doing
// all that terminfo's entry of that name says. So terminfo gives the facts
// that merely differ (colours, bce, the alternate screen, keypad-transmit
// mode, whose function keys a name of xterm's family sends, and whether the
// terminal can be drawn on at all), the name picks a family row, and no
// extension that changes what is drawn is taken on the strength of either.
#pragma once

#include "console/keys.h"

#include <string>

// What terminfo says of a TERM name; only whether a capability is there,
// except for the few strings that are sent as terminfo has them.
struct terminfo_facts {
    int colours = 0;                   // 0 where terminfo gives none
    bool bce = false;                  // erases in the current background colour
    bool ech = false;                  // erases characters in place
    std::string enter_alt, leave_alt;  // empty where there is no alternate screen
    std::string keypad_on, keypad_off; // smkx and rmkx; empty where there are none

    // What the terminal cannot do at all: it prints on paper (hc), or it
    // has no way to put the cursor at a row and column (no cup).
    bool hardcopy = false, no_cursor_address = false;
    // What three of its function keys send (kf1, kf13, kf15), which tells
    // whose function keys it has; empty where terminfo names none.
    std::string f1_key, f13_key, f15_key;
};

struct term_profile {
    const char *row;  // the family row the name matched, for tests and notes
    key_family keys;  // how its key sequences are read
    bool can_draw;    // it can move its cursor (not TERM=dumb)
    bool meta_escape; // ask for Escape-prefixed Alt (xterm's mode 1036)
    bool ask_modes;   // ask (DECRQM) for synchronized output and the alternate screen
    int colours;      // 0, 8, 16 or more
    bool bce, ech;    // erases in colour; erases characters in place
    std::string enter_alt, leave_alt;  // the alternate screen
    std::string keypad_on, keypad_off; // keypad-transmit mode, on taking and giving back
};

// The profile for TERM (null or empty when unset) and terminfo's facts for
// it (null when terminfo does not know the name).
term_profile term_profile_for(const char *term, const terminfo_facts *facts);
