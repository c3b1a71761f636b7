// compose_picture - one picture of the utility's window on every desktop of the matrix, side by
// side, each labelled with its desktop's name; and the findings of each desktop, printed.
//   compose_picture FOLDER OUT.png
// reads FOLDER/NAME.png and FOLDER/NAME.txt for each desktop of the matrix; a desktop without a
// picture gets an empty, labelled cell, and the tool then exits 1 after writing the rest.
#include "tools/xdesktop/desktop.h"

#include <cairo.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace {

using Surface = std::unique_ptr<cairo_surface_t, decltype(&cairo_surface_destroy)>;

// At most this many cells go in a row. All sizes below are in pixels, and the grid arithmetic in
// main derives the output's size from them.
constexpr int kColumns = 5;
constexpr int kPadding = 12;
constexpr int kLabelHeight = 22;
constexpr int kCellWidth = 260, kPictureHeight = 110;

// Holds a Surface, so a Shot can be moved but not copied.
struct Shot {
    std::string name;
    std::string label;
    // Stays null when the PNG could not be loaded; the drawing loop takes null as the sign to draw
    // the empty cell.
    Surface picture{nullptr, cairo_surface_destroy};
};

}  // namespace

// Works in two passes: every picture is loaded first, because the size of the output depends on
// how many cells there are, and only then is the grid drawn.
int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: compose_picture FOLDER OUT.png\n");
        return 2;
    }
    const std::string folder = argv[1];
    std::vector<Shot> shots;
    bool missing = false;
    for (const auto& desktop : xtest::desktops()) {
        // Only the label gets the suffix; the plain name builds the file paths.
        Shot shot{desktop.name, desktop.session == xtest::Session::Wayland ? desktop.name + " (XWayland)" : desktop.name};
        Surface png{cairo_image_surface_create_from_png((folder + "/" + shot.name + ".png").c_str()),
                    cairo_surface_destroy};
        // cairo reports a failed load through the status of the surface it returns, not through a
        // null pointer, so the status decides.
        if (cairo_surface_status(png.get()) == CAIRO_STATUS_SUCCESS) {
            shot.picture = std::move(png);
        } else {
            missing = true;
            std::fprintf(stderr, "%s: no picture\n", shot.name.c_str());
        }
        // Each step has its own file, NAME.STEP.txt. One that cannot be opened prints "(did not
        // run)", an empty one prints a blank result, and neither changes the exit code.
        for (const char* step : {"geometry", "cancel", "trigger", "picture"}) {
            std::ifstream findings(folder + "/" + shot.name + "." + step + ".txt");
            std::ostringstream text;
            text << findings.rdbuf();
            std::printf("%-15s %-9s %s\n", shot.name.c_str(), step, findings ? text.str().c_str() : "(did not run)");
        }
        shots.push_back(std::move(shot));
    }

    const int count = static_cast<int>(shots.size());
    const int columns = std::min(kColumns, count);
    // Rounds up, so a partly filled last row counts: 7 shots give 5 columns and (7 + 4) / 5 = 2
    // rows, an image of 1372 x 300.
    const int rows = (count + columns - 1) / columns;
    const int cellHeight = kPictureHeight + kLabelHeight;
    const int width = kPadding + columns * (kCellWidth + kPadding);
    const int height = kPadding + rows * (cellHeight + kPadding);
    Surface out{cairo_image_surface_create(CAIRO_FORMAT_RGB24, width, height), cairo_surface_destroy};
    std::unique_ptr<cairo_t, decltype(&cairo_destroy)> cr{cairo_create(out.get()), cairo_destroy};
    cairo_set_source_rgb(cr.get(), 0.93, 0.93, 0.93);
    cairo_paint(cr.get());
    cairo_select_font_face(cr.get(), "DejaVu Sans", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_BOLD);
    cairo_set_font_size(cr.get(), 13);
    for (int i = 0; i < count; ++i) {
        // Cells fill row by row: with 5 columns, i = 6 is column 1, row 1, at x = 284, y = 156.
        const double x = kPadding + (i % columns) * (kCellWidth + kPadding);
        const double y = kPadding + (i / columns) * (cellHeight + kPadding);
        cairo_set_source_rgb(cr.get(), 0.1, 0.1, 0.1);
        // The text's baseline, not its top, sits here, inside the 22 pixel label strip.
        cairo_move_to(cr.get(), x, y + 15);
        cairo_show_text(cr.get(), shots[i].label.c_str());
        const double top = y + kLabelHeight;
        if (shots[i].picture) {
            // A picture larger than its cell (a frame with a shadow) is made smaller to fit,
            // never larger.
            const int w = cairo_image_surface_get_width(shots[i].picture.get());
            const int h = cairo_image_surface_get_height(shots[i].picture.get());
            // The tightest limit wins and keeps the proportions: 300 x 130 gives min(1, 0.867,
            // 0.846), drawn about 254 x 110.
            const double scale = std::min({1.0, double(kCellWidth) / w, double(kPictureHeight) / h});
            // Clip, offset and scale would otherwise carry over into the next cells.
            cairo_save(cr.get());
            cairo_rectangle(cr.get(), x, top, kCellWidth, kPictureHeight);
            cairo_clip(cr.get());
            // Moving before scaling keeps the cell's corner in unscaled pixels.
            cairo_translate(cr.get(), x, top);
            cairo_scale(cr.get(), scale, scale);
            cairo_set_source_surface(cr.get(), shots[i].picture.get(), 0, 0);
            cairo_paint(cr.get());
            cairo_restore(cr.get());
        } else {
            cairo_set_source_rgb(cr.get(), 0.75, 0.75, 0.75);
            cairo_rectangle(cr.get(), x, top, 240, 80);
            cairo_fill(cr.get());
            cairo_set_source_rgb(cr.get(), 0.6, 0.0, 0.0);
            cairo_move_to(cr.get(), x + 10, top + 45);
            cairo_show_text(cr.get(), "no picture");
        }
    }
    if (cairo_surface_write_to_png(out.get(), argv[2]) != CAIRO_STATUS_SUCCESS) {
        std::fprintf(stderr, "cannot write %s\n", argv[2]);
        return 1;
    }
    std::printf("wrote %s\n", argv[2]);
    // A missing picture and a failed write both exit 1; only the messages tell them apart.
    return missing ? 1 : 0;
}
