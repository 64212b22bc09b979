// Terminfo look-ups for the terminal backend. Only whether the terminal has
// a capability is asked, never its string: the frame writer sends the
// ECMA-48 form itself.
#include "console/terminfo.h"

#include <curses.h>
#include <term.h>

static bool usable(const char *s) { return s && s != (const char *)-1 && *s; }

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
    facts.rep = usable(tigetstr((char *)"rep"));
    const char *s = tigetstr((char *)"smcup"), *r = tigetstr((char *)"rmcup");
    if (usable(s) && usable(r)) facts.enter_alt = s, facts.leave_alt = r;
    del_curterm(cur_term);
    return true;
}
