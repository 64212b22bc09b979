// Terminfo look-ups for the terminal backend. For drawing only whether the
// terminal has a capability is asked, never its string: the frame writer
// sends the ECMA-48 form itself. The alternate screen and keypad-transmit
// mode are sent as terminfo has them.
#include "posix/terminfo.h"

#include <cstring>
#include <curses.h>
#include <term.h>

static bool usable(const char *s) { return s && s != (const char *)-1 && *s; }

// A string capability without its padding ($<...>), which only a terminal
// too slow to keep up with it needs and which would otherwise be sent as text.
static std::string unpadded(const char *s) {
    std::string out;
    for (const char *p = s; *p; p++) {
        const char *end = p[0] == '$' && p[1] == '<' ? strchr(p, '>') : nullptr;
        if (end)
            p = end;
        else
            out += *p;
    }
    return out;
}

bool terminfo_query(const char *term, int fd, terminfo_facts &facts) {
    int err = 0;
    // Every capability asked for is a standard one; the extended names would
    // only cost their reading.
    use_extended_names(FALSE);
    if (setupterm(term, fd, &err) != OK) {
        // A hardcopy terminal is known, and refused by setupterm itself.
        facts.hardcopy = err == 1;
        return facts.hardcopy;
    }
    int n = tigetnum((char *)"colors");
    facts.colours = n > 0 ? n : 0;
    facts.bce = tigetflag((char *)"bce") > 0;
    facts.ech = usable(tigetstr((char *)"ech"));
    const char *s = tigetstr((char *)"smcup"), *r = tigetstr((char *)"rmcup");
    if (usable(s) && usable(r)) facts.enter_alt = unpadded(s), facts.leave_alt = unpadded(r);
    facts.hardcopy = tigetflag((char *)"hc") > 0;
    facts.no_cursor_address = !usable(tigetstr((char *)"cup"));
    const char *kf1 = tigetstr((char *)"kf1"), *kf13 = tigetstr((char *)"kf13"),
               *kf15 = tigetstr((char *)"kf15");
    if (usable(kf1)) facts.f1_key = kf1;
    if (usable(kf13)) facts.f13_key = kf13;
    if (usable(kf15)) facts.f15_key = kf15;
    const char *on = tigetstr((char *)"smkx"), *off = tigetstr((char *)"rmkx");
    if (usable(on) && usable(off)) facts.keypad_on = unpadded(on), facts.keypad_off = unpadded(off);
    del_curterm(cur_term);
    return true;
}
