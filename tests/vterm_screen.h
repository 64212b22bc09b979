// A real terminal emulator (libvterm) for tests: feed it bytes, read back
// the characters, colours and cursor it shows.
#pragma once

#include <string>
#include <vector>

struct VTerm;
struct VTermScreen;

class vterm_screen {
  public:
    vterm_screen(int rows = 25, int cols = 80);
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
    int rows() const { return rows_; }
    int cursor_col() const; // 1-based
    int cursor_row() const;
    bool cursor_visible() const { return visible_; }
    bool alt_screen() const { return alt_; }
    int bells() const { return bells_; }
    const std::string &title() const { return title_; }

  private:
    VTerm *vt_;
    VTermScreen *screen_;
    int rows_, cols_;
    int bells_ = 0;
    bool visible_ = true, alt_ = false;
    std::string title_;
    friend struct vterm_callbacks;
};
