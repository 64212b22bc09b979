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
    if (setupterm(term, fd, &err) != OK) return false;
    int n = tigetnum((char *)"colors");
    facts.colours = n > 0 ? n : 0;
    facts.bce = tigetflag((char *)"bce") > 0;
    facts.ech = usable(tigetstr((char *)"ech"));
    const char *s = tigetstr((char *)"smcup"), *r = tigetstr((char *)"rmcup");
    if (usable(s) && usable(r)) facts.enter_alt = unpadded(s), facts.leave_alt = unpadded(r);
    const char *on = tigetstr((char *)"smkx"), *off = tigetstr((char *)"rmkx");
    if (usable(on) && usable(off)) facts.keypad_on = unpadded(on), facts.keypad_off = unpadded(off);
    del_curterm(cur_term);
    return true;
}
