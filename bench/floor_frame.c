/* The floor for a launch: a C program, linked against the C library alone,
 * that takes the alternate screen, writes one frame of the menu's size the
 * way the frame writer does (an erase in blue, the title bar, the box and
 * its lines), waits for a line on standard input and exits. Built twice,
 * linked statically and dynamically, to stand beside plovix of each kind;
 * and once more linked with terminfo's library too, asking it what plovix
 * asks (FLOOR_ASKS_TERMINFO), to show what terminfo alone costs. */
#include <string.h>
#include <unistd.h>
#ifdef FLOOR_ASKS_TERMINFO
#include <curses.h>
#include <term.h>
#endif

static char frame[4096];
static size_t len;

static void add(const char *s) {
    size_t n = strlen(s);
    memcpy(frame + len, s, n);
    len += n;
}

int main(void) {
#ifdef FLOOR_ASKS_TERMINFO
    int err;
    use_extended_names(FALSE);
    if (setupterm(NULL, 1, &err) == OK) {
        (void)tigetnum("colors");
        (void)tigetflag("bce");
        (void)tigetstr("ech");
        (void)tigetstr("smcup");
        (void)tigetstr("rmcup");
        (void)tigetstr("smkx");
        (void)tigetstr("rmkx");
    }
#endif
    static const char *menu_lines[] = {"[T]aglines : Set Path and Name of Taglines File",
                                  "[Q]uoting:  Set Default for Editor Quoting",
                                  "[A]utosave: Set Autosave Default",
                                  "[D]ebug: Toggle Editor Error Debugging",
                                  "[S]how Current Settings",
                                  "[X] Exit"};
    add("\x1b[?1049h\x1b[0;97;44m\x1b[H\x1b[J\x1b[30;47m \x1b[8b"
        "Plovix: Configuration Program for Zendle: Version 1.1L Beta\x1b[K");
    for (int r = 5; r <= 20; r++) {
        char pos[16] = "\x1b[";
        size_t p = 2;
        if (r >= 10) pos[p++] = (char)('0' + r / 10);
        pos[p++] = (char)('0' + r % 10);
        memcpy(pos + p, ";10H\x1b[61X", 10);
        add(pos);
        if (r % 2 == 1 && r >= 7 && r <= 17) {
            add("\x1b[7C");
            add(menu_lines[(r - 7) / 2]);
        }
    }
    add("\x1b[18;31HEnter Your Choice: ");
    if (write(1, frame, len) < 0) return 1;
    char c;
    while (read(0, &c, 1) == 1 && c != '\n')
        ;
    return 0;
}
