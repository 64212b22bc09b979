// A real terminal emulator (libvterm) for tests: feed it bytes, read back
// the characters, colours, video attributes and cursor it shows.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct VTerm;
struct VTermScreen;

// The kind of terminal it plays. libvterm itself erases in the current
// background and reads UTF-8; the others are made by rewriting the bytes
// on their way in.
struct vterm_kind {
    bool bce = true;     // erasing fills with the current colours; otherwise with none
    bool crlf = false;   // a LF arrives as CR LF, as the usual output modes send it
    bool latin1 = false; // bytes are ISO-8859-1 characters, not UTF-8
};

// A cell as the terminal shows it: its character, its colours as palette
// indexes (-1 for the terminal's own), its video attributes.
struct vterm_look {
    uint32_t ch;
    int fg, bg;
    bool bold, reverse, underline;
    // The same to the eye: the foreground and bold do not show on a blank.
    bool looks_like(const vterm_look &o) const {
        if (ch != o.ch || bg != o.bg || reverse != o.reverse || underline != o.underline)
            return false;
        return ch == ' ' || (fg == o.fg && bold == o.bold);
    }
};

class vterm_screen {
  public:
    explicit vterm_screen(int rows = 25, int cols = 80, vterm_kind kind = {});
    ~vterm_screen();
    vterm_screen(const vterm_screen &) = delete;
    vterm_screen &operator=(const vterm_screen &) = delete;

    void feed(const std::string &bytes);
    void resize(int rows, int cols);
    // Row (1-based) as UTF-8, blanks kept.
    std::string row_text(int row) const;
    uint32_t char_at(int col, int row) const;
    // The cell's colours as a DOS attribute (bright foreground from 90-97 or
    // bold); -1 when the terminal shows its default colours there.
    int dos_attr(int col, int row) const;
    // The cell's video attributes.
    bool bold(int col, int row) const;
    bool reverse(int col, int row) const;
    bool underline(int col, int row) const;
    vterm_look look(int col, int row) const;
    int rows() const { return rows_; }
    int cursor_col() const; // 1-based
    int cursor_row() const;
    bool cursor_visible() const { return visible_; }
    bool alt_screen() const { return alt_; }
    int bells() const { return bells_; }
    const std::string &title() const { return title_; }
    // Whether the cursor keys, and the numeric keypad, send their
    // application forms (ESC O ...) as the terminal's modes stand now: what
    // keypad-transmit mode switches on, and what a program must switch off.
    bool cursor_keys_application() const;
    bool keypad_application() const;

  private:
    std::string rewrite(const std::string &bytes);
    VTerm *vt_;
    vterm_kind kind_;
    std::string pen_;     // without bce: the SGR state so far, to set again after an erase
    std::string partial_; // an escape sequence cut short by the end of a feed
    VTermScreen *screen_;
    int rows_, cols_;
    int bells_ = 0;
    bool visible_ = true, alt_ = false;
    std::string title_;
    friend struct vterm_callbacks;
};
