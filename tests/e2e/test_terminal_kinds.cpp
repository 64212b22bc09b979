// The built program on terminals other than a colour UTF-8 one: a terminal
// without colour (TERM=vt100), and a Latin-1 locale with a terminal that
// reads and sends ISO-8859-1.
#include "tests/e2e/pty_session.h"
#include "tests/support.h"

#include <cstdlib>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>

namespace {

int exit_code(int status) { return WIFEXITED(status) ? WEXITSTATUS(status) : -1; }

vterm_kind pty_terminal(bool bce) {
    vterm_kind k;
    k.bce = bce;
    return k; // the pseudo-terminal itself turns LF into CR LF
}

TEST(TerminalKinds, WithoutColourTheLayoutShowsInReverseUnderlineAndBold) {
    temp_dir t;
    t.write("zendle.cfg", default_record());
    pty_session::options o;
    o.term = "vt100";
    o.vt = pty_terminal(false); // a VT100 erases without colour
    pty_session s(t.path, o);
    ASSERT_TRUE(s.wait_for("Enter Your Choice:"));
    s.settle();
    const vterm_screen &vt = s.screen();
    EXPECT_EQ(vt.dos_attr(1, 1), -1) << "no colour is sent";
    EXPECT_TRUE(vt.reverse(1, 1));   // the title bar
    EXPECT_TRUE(vt.reverse(12, 1));  // its text
    EXPECT_TRUE(vt.reverse(10, 5));  // the menu box
    EXPECT_TRUE(vt.reverse(17, 7));  // its text
    EXPECT_FALSE(vt.reverse(5, 10)); // the blue main area
    EXPECT_FALSE(vt.reverse(80, 25));
    EXPECT_FALSE(vt.bold(17, 7));

    s.send("t");
    ASSERT_TRUE(s.wait_for("Hit RETURN on a Blank Line for Autosearch"));
    s.settle();
    EXPECT_TRUE(vt.reverse(5, 5)); // the wider box of the entry
    for (int c = 9; c <= 68; c++) {
        ASSERT_TRUE(vt.underline(c, 11)) << "the green field at " << c;
        ASSERT_FALSE(vt.reverse(c, 11)) << c;
    }
    EXPECT_FALSE(vt.underline(8, 11));
    EXPECT_FALSE(vt.underline(69, 11));
    s.send("\r");
    ASSERT_TRUE(s.wait_for("Hit Return to Continue..."));
    s.send("\rx");
    EXPECT_EQ(exit_code(s.wait_exit()), 0);
    // No alternate screen here: the final clear is what the terminal is
    // left showing, in its own colours and attributes.
    for (int r = 1; r <= 25; r++)
        for (int c = 1; c <= 80; c++) {
            ASSERT_EQ(vt.char_at(c, r), (uint32_t)' ') << c << "," << r;
            ASSERT_FALSE(vt.reverse(c, r) || vt.underline(c, r) || vt.bold(c, r)) << c << "," << r;
        }
}

// A Latin-1 locale of the test's own, made from the C library's sources.
struct latin1_locale {
    temp_dir dir;
    bool made = false;
    latin1_locale() {
        std::string cmd =
            "localedef -i en_US -f ISO-8859-1 " + dir.path + "/en_US.ISO-8859-1 >/dev/null 2>&1";
        (void)system(cmd.c_str());
        struct stat st;
        made = stat((dir.path + "/en_US.ISO-8859-1/LC_CTYPE").c_str(), &st) == 0;
    }
};

TEST(TerminalKinds, ALatin1LocaleShowsAndTypesItsOwnCharacters) {
    latin1_locale loc;
    if (!loc.made)
        GTEST_SKIP() << "cannot make an ISO-8859-1 locale here (localedef or the locale "
                        "sources of the locales package are missing)";
    temp_dir t;
    // A path with é (CP437 0x82) and a shade block (0xB0) that Latin-1 lacks.
    t.write("zendle.cfg", test_record().path("C:\\CAF\x82\xb0\\TAGLINES.TXT"));
    pty_session::options o;
    o.env = {"LANG=en_US.ISO-8859-1", "LOCPATH=" + loc.dir.path};
    o.vt = pty_terminal(true);
    o.vt.latin1 = true;
    pty_session s(t.path, o);
    ASSERT_TRUE(s.wait_for("Enter Your Choice:"));
    s.send("s");
    ASSERT_TRUE(s.wait_for("Tagline File Path: C:\\CAF\xc3\xa9?\\TAGLINES.TXT")) // é as UTF-8 here
        << s.screen().row_text(9);
    for (unsigned char b : s.output())
        ASSERT_FALSE(b >= 0x80 && b < 0xA0) << "a C1 control " << (int)b << " was sent";
    s.send("\r");
    ASSERT_TRUE(s.wait_for("Enter Your Choice:"));
    // ü typed as the one Latin-1 byte 0xFC is the CP437 key 0x81, shown back as ü.
    s.send("t");
    ASSERT_TRUE(s.wait_for("Hit RETURN on a Blank Line for Autosearch"));
    s.send("C:\\\xfc.txt\r");
    ASSERT_TRUE(s.wait_for("File Not Found: C:\\\xc3\xbc.txt")) << s.screen().row_text(15);
    s.send("\r\r");
    ASSERT_TRUE(s.wait_for("Hit Return to Continue..."));
    s.send("\rx");
    EXPECT_EQ(exit_code(s.wait_exit()), 0);
}

} // namespace
